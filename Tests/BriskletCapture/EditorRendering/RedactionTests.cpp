// A redaction replaces the pixels of its region, colour and alpha: on pictures whose ground is
// opaque, transparent or half-transparent, every blur style leaves in the saved file exactly its
// own tile (or the blackout colour) inside the region, and the recogniser reads none of the text it
// hides while it still reads the words beside it.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cctype>
#include <string>

#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Tools/TextRecognition.h"
#include "Platform/Qt/QtImage.h"
#include "Platform/Recognition/TesseractRecognizer.h"

using namespace capture;
namespace R = capture::EditorRenderer;

namespace {

constexpr int kWidth = 720, kHeight = 90, kPixelSize = 30, kLeft = 20, kBaseline = 55;
const char* const kPrefix = "mail me: ";
const std::string kAddress = std::string("kim.minsu") + "@" + "example.com";

struct Ground {
    const char* name;
    QColor color;
};

struct Page {
    Image picture;
    QRect address;  // pixels, top-left origin, whole
};

QFont pageFont() {
    QFont font(QStringLiteral("Noto Sans CJK KR"));
    font.setPixelSize(kPixelSize);
    return font;
}

// Black text on the ground, and the box of the address with a few pixels around it.
Page page(const QColor& ground) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(pageFont());
    painter.setPen(Qt::black);
    const QString text = QString::fromUtf8(kPrefix) + QString::fromStdString(kAddress);
    painter.drawText(kLeft, kBaseline, text);
    painter.end();
    const QFontMetricsF m(pageFont(), &image);
    const double x0 = kLeft + m.horizontalAdvance(QString::fromUtf8(kPrefix));
    const double x1 = kLeft + m.horizontalAdvance(text);
    const QRect box(int(x0) - 3, int(kBaseline - m.ascent()) - 3, int(x1 - x0) + 8, int(m.ascent() + m.descent()) + 6);
    return {platform::fromQImage(image), box};
}

// The blur item over `box`, with the strength the automatic tool gives text (a quarter of the box).
Annotation redaction(const QRect& box, BlurStyle style) {
    Annotation a;
    a.kind = AnnotationKind::blur;
    a.rect = Rect(box.x(), kHeight - box.y() - box.height(), box.width(), box.height());
    a.style = AnnotationStyle::defaults(AnnotationKind::blur);
    a.style.blurStyle = style;
    a.style.color = RGBA(0.1, 0.2, 0.3, 0.4);
    a.style.strength = std::max(a.style.strength, box.height() / 4.0);
    return a;
}

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string readText(const Image& image) {
    try {
        return lowered(TextRecognition::arrange(
            TextRecognition::recognize(image, {"en-US"}, *platform::TesseractRecognizer::shared())));
    } catch (const TextRecognition::RecognitionError&) {
        return {};
    }
}

// The saved file: the flattened document through the PNG writer and reader.
Image saved(const AnnotationDocument& doc, const Image& picture) {
    const Image flat = R::exportImage(doc, picture, std::nullopt, false);
    if (flat.isNull()) return flat;
    const std::vector<uint8_t> file = PngCodec::encode(flat, PngCodec::Options{});
    const auto decoded = PngCodec::decode(file.data(), file.size());
    return decoded ? decoded->image : Image();
}

const Ground kGrounds[] = {
    {"opaque", QColor(255, 255, 255, 255)},
    {"transparent", QColor(0, 0, 0, 0)},
    {"half-transparent", QColor(255, 255, 255, 128)},
};

const BlurStyle kStyles[] = {BlurStyle::pixelate,    BlurStyle::gaussian, BlurStyle::hexagon, BlurStyle::crystal,
                             BlurStyle::pointillize, BlurStyle::halftone, BlurStyle::blackout};

}  // namespace

TEST(Redaction, EveryStyleReplacesItsRegionOnEveryGround) {
    for (const Ground& ground : kGrounds) {
        const Page p = page(ground.color);
        ASSERT_NE(readText(p.picture).find("example"), std::string::npos)
            << ground.name << ": the address reads before it is hidden";
        for (BlurStyle style : kStyles) {
            SCOPED_TRACE(std::string(ground.name) + " / " + std::string(RawEnumNames<BlurStyle>::names[size_t(style)]));
            AnnotationDocument doc(kWidth, kHeight, 1);
            doc.annotations.push_back(redaction(p.address, style));
            const Image out = saved(doc, p.picture);
            ASSERT_EQ(out.width(), kWidth);
            ASSERT_EQ(out.height(), kHeight);

            // Inside the region: the tile alone, colour and alpha, with nothing of the picture under it.
            const Annotation& item = doc.annotations.front();
            const Image tile = EditorFilters::blurRegion(p.picture, doc.imageSize, item.rect, style, item.style.strength);
            ASSERT_EQ(tile.isNull(), style == BlurStyle::blackout);
            if (!tile.isNull()) {
                ASSERT_EQ(tile.width(), p.address.width());
                ASSERT_EQ(tile.height(), p.address.height());
            }
            int differing = 0;
            for (int y = 0; y < p.address.height(); ++y)
                for (int x = 0; x < p.address.width(); ++x) {
                    const PixelBGRA o = out.pixel(p.address.x() + x, p.address.y() + y);
                    const PixelBGRA e = tile.isNull() ? PixelBGRA{77, 51, 26, 255} : tile.pixel(x, y);
                    if (std::abs(o.r - e.r) > 1 || std::abs(o.g - e.g) > 1 || std::abs(o.b - e.b) > 1 ||
                        std::abs(o.a - e.a) > 1)
                        ++differing;
                }
            EXPECT_EQ(differing, 0) << "pixels of the region that are not the redaction's own";
            // Outside it the picture stands as it was.
            EXPECT_EQ(out.pixel(kLeft / 2, kHeight / 2), p.picture.pixel(kLeft / 2, kHeight / 2));

            const std::string read = readText(out);
            for (const char* hidden : {"kim", "minsu", "example", ".com"})
                EXPECT_EQ(read.find(hidden), std::string::npos) << "\"" << hidden << "\" read in: " << read;
            EXPECT_NE(read.find("mail"), std::string::npos) << "the words beside it still read: " << read;
        }
    }
}

// What was drawn before a redaction is replaced as well, and what comes after it is drawn over it.
TEST(Redaction, ItemsBeforeItAreReplacedAndItemsAfterItStay) {
    const Page p = page(QColor(0, 0, 0, 0));
    AnnotationDocument doc(kWidth, kHeight, 1);
    Annotation under;
    under.kind = AnnotationKind::filledRectangle;
    under.rect = Rect(p.address.x() + 10, kHeight - p.address.bottom() + 5, 20, 10);
    under.style = AnnotationStyle::defaults(AnnotationKind::filledRectangle);
    under.style.color = RGBA(1, 0, 0, 1);
    under.style.fill = RGBA(1, 0, 0, 1);
    doc.annotations.push_back(under);
    doc.annotations.push_back(redaction(p.address, BlurStyle::gaussian));
    Annotation over = under;
    over.id = Uuid::random();
    over.rect = under.rect.offsetBy(60, 0);
    doc.annotations.push_back(over);
    const Image out = saved(doc, p.picture);
    ASSERT_FALSE(out.isNull());
    const auto redAt = [&](const Rect& r) {
        const PixelBGRA px = out.pixel(int(r.midX()), kHeight - int(r.midY()));
        return px.r > 200 && px.g < 40 && px.a > 200;
    };
    EXPECT_FALSE(redAt(under.rect)) << "the red box under the redaction is gone";
    EXPECT_TRUE(redAt(over.rect)) << "the red box drawn after it is there";
}
