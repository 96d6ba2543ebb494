// The editor's picture analysis with the real engines on fixtures drawn here (text in the
// interface's font, codes zxing wrote, a drawn face and a drawn figure, a dark object on a light
// ground), and its rules about languages, word splitting and box growth with a fake text engine.
#define ZX_USE_UTF8 1
#include <gtest/gtest.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <QColorSpace>
#include <QPainter>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "CaptureCore/Files/CaptureFileError.h"
#include "Platform/Qt/QtImage.h"
#include "Platform/Recognition/ImageRecognition.h"
#include "Support/DrawnSubjects.h"
#include "Support/TempDir.h"
#include "Support/TextImages.h"

using namespace capture;
using namespace capture::platform;
namespace IR = capture::platform::ImageRecognition;
using TextRecognition::Candidate;
using TextRecognition::Observation;
using TextRecognition::Request;

namespace {

class FakeEngine : public TextRecognition::Recognizer {
public:
    std::vector<std::string> languages{"ko-KR", "en-US", "ja-JP"};
    bool failLanguages = false;
    std::vector<Observation> observations;
    std::vector<Request> requests;

    std::vector<std::string> supportedLanguages() override {
        if (failLanguages) throw std::runtime_error("no languages");
        return languages;
    }
    std::vector<Image> pictures;  // what the engine was handed
    std::vector<Observation> perform(const Image& image, const Request& request, int) override {
        requests.push_back(request);
        pictures.push_back(image);
        return observations;
    }
};

Image blank(int w, int h, QColor colour = Qt::white) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return fromQImage(image);
}

// An observation of `text` whose code points sit side by side, 10 × 20 pixels each, on a
// 1000 × 500 picture (white space has no glyph).
Observation laidOut(const std::string& text, double top, double glyphHeight = 20) {
    Observation o;
    o.candidates.push_back(Candidate{text, 0.9f});
    double x = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;
        o.glyphs.push_back(c == ' ' ? Rect::null() : Rect(x / 1000, top / 500, 10.0 / 1000, glyphHeight / 500));
        x += 10;
    }
    o.box = Rect(0, top / 500, x / 1000, glyphHeight / 500);
    return o;
}

QImage qr(const std::string& payload, int size, ZXing::BarcodeFormat format = ZXing::BarcodeFormat::QRCode) {
    ZXing::MultiFormatWriter writer(format);
    writer.setMargin(10);
    writer.setEncoding(ZXing::CharacterSet::UTF8);
    const ZXing::BitMatrix matrix = writer.encode(payload, size, format == ZXing::BarcodeFormat::QRCode ? size : 120);
    QImage image(matrix.width(), matrix.height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            if (matrix.get(x, y)) image.setPixel(x, y, qRgba(0, 0, 0, 255));
    return image;
}

// Boxes pass through normalised coordinates and back: equal within rounding.
::testing::AssertionResult near(const Rect& a, const Rect& b) {
    const double e = 1e-6;
    if (std::abs(a.minX() - b.minX()) < e && std::abs(a.minY() - b.minY()) < e && std::abs(a.width() - b.width()) < e &&
        std::abs(a.height() - b.height()) < e)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.minX() << ", " << a.minY() << ", " << a.width() << ", "
                                         << a.height() << ") vs (" << b.minX() << ", " << b.minY() << ", "
                                         << b.width() << ", " << b.height() << ")";
}

bool inside(const Rect& inner, const Rect& outer) {
    return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() && inner.maxX() <= outer.maxX() &&
           inner.maxY() <= outer.maxY();
}

}  // namespace

TEST(ImageRecognitionRequest, PreferredLanguagesTheEngineHas) {
    struct Case {
        std::vector<std::string> supported;
        std::vector<std::string> asked;
    } cases[] = {
        {{"en-US", "ja-JP", "ko-KR", "zh-Hans"}, {"ko-KR", "en-US", "ja-JP"}},
        {{"en-US"}, {"en-US"}},
        {{"ja-JP", "fr-FR", "ko-KR"}, {"ko-KR", "ja-JP"}},
        {{"fr-FR", "ko"}, {}},  // none: the engine's default; "ko" is no exact match
    };
    for (const Case& c : cases) {
        FakeEngine engine;
        engine.languages = c.supported;
        const Request request = IR::textRequest(engine);
        EXPECT_EQ(request.languages, c.asked);
        EXPECT_TRUE(request.accurate);
        EXPECT_TRUE(request.usesLanguageCorrection);
    }
    FakeEngine failing;
    failing.failLanguages = true;
    EXPECT_THROW(IR::text(blank(10, 10), &failing), std::runtime_error);
    EXPECT_TRUE(failing.requests.empty()) << "nothing recognised without the language list";
}

TEST(ImageRecognitionText, LinesInEngineOrderWithBoundsFromTheBottom) {
    FakeEngine engine;
    Observation first = laidOut("첫 줄", 100), none, second = laidOut("second", 300);
    none.box = Rect(0, 0.5, 1, 0.1);
    engine.observations = {first, none, second};
    const std::vector<IR::Line> lines = IR::text(blank(1000, 500), &engine);
    ASSERT_EQ(lines.size(), 2u) << "an observation without a reading gives no line";
    EXPECT_EQ(lines[0].text, "첫 줄");
    EXPECT_EQ(lines[1].text, "second");
    EXPECT_NEAR(lines[0].bounds.minY(), 1 - 0.24, 1e-9) << "top 100 px of 500, 20 high: bottom-left origin";
    EXPECT_GT(lines[0].bounds.minY(), lines[1].bounds.minY());
}

TEST(ImageRecognitionText, KoreanAndEnglishComeBackAsTheirLines) {
    const test::TextPage page{900, 220, 30, true, {"브리스클릿 캡처 글자 인식", "Recognise the text of a capture 2026"}};
    const std::vector<IR::Line> lines = IR::text(platform::fromQImage(test::renderTextPage(page)));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, page.lines[0]);
    EXPECT_EQ(lines[1].text, page.lines[1]);
}

TEST(ImageRecognitionWords, SplitOnWhiteSpaceAndCountEveryObservation) {
    FakeEngine engine;
    Observation none;  // no reading: still counts for the line index of later words
    engine.observations = {none, laidOut("  ab  cd ", 0), laidOut("x", 100)};
    const std::vector<IR::WordBox> words = IR::wordBoxes(blank(1000, 500), &engine);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_TRUE(near(words[0].rect, Rect(20, 0, 20, 20)));
    EXPECT_TRUE(near(words[1].rect, Rect(60, 0, 20, 20)));
    EXPECT_TRUE(near(words[2].rect, Rect(0, 100, 10, 20)));
    EXPECT_EQ(words[0].line, 1);
    EXPECT_EQ(words[1].line, 1);
    EXPECT_EQ(words[2].line, 2);
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_FALSE(engine.requests[0].usesLanguageCorrection);
}

TEST(ImageRecognitionWords, RealEngineGivesEachWordItsOwnBox) {
    const test::TextPage page{900, 120, 30, true, {"Recognise the text of a capture"}};
    const Image image = platform::fromQImage(test::renderTextPage(page));
    const std::vector<IR::WordBox> words = IR::wordBoxes(image);
    ASSERT_EQ(words.size(), 6u);
    for (size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(words[i].line, 0);
        EXPECT_TRUE(inside(words[i].rect, Rect(0, 0, 900, 120))) << i;
        EXPECT_GT(words[i].rect.height(), 10) << i;
        if (i > 0) {
            EXPECT_GT(words[i].rect.minX(), words[i - 1].rect.maxX()) << "left to right, apart";
        }
    }
}

TEST(ImageRecognitionSensitive, MatchBoxesGrowByTwelvePercentAtLeastTwoPixels) {
    FakeEngine engine;
    // A mail address on a line of 10-pixel glyphs, and one on a line of 50-pixel glyphs.
    const std::string mail = std::string("me") + "@" + "example.com";
    engine.observations = {laidOut("mail " + mail, 0, 10), laidOut(mail, 200, 50)};
    const std::vector<Rect> regions = IR::sensitiveTextRegions(blank(1000, 500), &engine);
    ASSERT_EQ(regions.size(), 2u);
    const double width = 10.0 * double(mail.size());
    EXPECT_TRUE(near(regions[0], Rect(50 - 2, 0 - 2, width + 4, 10 + 4)));
    EXPECT_TRUE(near(regions[1], Rect(0 - 6, 200 - 6, width + 12, 50 + 12)));
}

// Every analysis of the editor hands the engine the picture drawn on white, and with the real
// engine dark text on transparency reads as it shows.
TEST(ImageRecognitionTransparency, EveryTextAnalysisReadsTheTransparentPictureOnWhite) {
    const std::string mail = std::string("lee.minji") + "@" + "example.com";
    const Image page = test::textPageImage(test::TextPage{900, 120, 32, false, {"메일 " + mail}});
    ASSERT_EQ(page.pixel(2, 2).a, 0) << "the page is transparent where there is no text";
    struct Case {
        const char* name;
        std::function<size_t(TextRecognition::Recognizer*)> run;  // how much was found
    };
    const std::vector<Case> cases{
        {"개인 정보", [&](TextRecognition::Recognizer* e) { return IR::sensitiveTextRegions(page, e).size(); }},
        {"word boxes", [&](TextRecognition::Recognizer* e) { return IR::wordBoxes(page, e).size(); }},
        {"글자 추출", [&](TextRecognition::Recognizer* e) { return IR::text(page, e).size(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEngine engine;
        (void)c.run(&engine);
        ASSERT_EQ(engine.pictures.size(), 1u);
        const Image& handed = engine.pictures[0];
        EXPECT_EQ(handed.pixelSize(), page.pixelSize());
        EXPECT_EQ(handed.pixel(2, 2), (PixelBGRA{255, 255, 255, 255})) << "white where it was clear";
        EXPECT_GT(c.run(nullptr), 0u) << "the real engine finds the text";
    }
    const std::vector<Rect> regions = IR::sensitiveTextRegions(page);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_GT(regions[0].minX(), 80) << "the address, not the word before it";

    // A QR code drawn on transparency is read too.
    test::TempDir dir;
    QImage code = qr("https://example.com/q", 300);
    for (int y = 0; y < code.height(); ++y)
        for (int x = 0; x < code.width(); ++x)
            if (code.pixel(x, y) == qRgba(255, 255, 255, 255)) code.setPixel(x, y, qRgba(0, 0, 0, 0));
    ASSERT_TRUE(code.save(QString::fromStdString(dir.file("clear.png"))));
    EXPECT_EQ(IR::codes(Url::fileURL(dir.file("clear.png"))), std::vector<std::string>{"https://example.com/q"});
}

TEST(ImageRecognitionCodes, QrPayloadsOnlyFromTheFile) {
    test::TempDir dir;
    ASSERT_TRUE(qr("https://example.com/메뉴", 300).save(QString::fromStdString(dir.file("qr.png"))));
    ASSERT_TRUE(qr("CODE128-PAYLOAD", 400, ZXing::BarcodeFormat::Code128).save(QString::fromStdString(dir.file("bar.png"))));
    EXPECT_EQ(IR::codes(Url::fileURL(dir.file("qr.png"))), std::vector<std::string>{"https://example.com/메뉴"});
    EXPECT_TRUE(IR::codes(Url::fileURL(dir.file("bar.png"))).empty()) << "a Code-128 is no QR code";
    EXPECT_THROW(IR::codes(Url::fileURL(dir.file("missing.png"))), CaptureFileError);
}

TEST(ImageRecognitionDetectors, OneFaceAndOneFigureWithTheirMargins) {
    const std::vector<Rect> faces = IR::faceRegions(test::drawnFace());
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_TRUE(faces[0].intersects(Rect(150, 178, 100, 90))) << "over the eyes and mouth";
    EXPECT_TRUE(IR::faceRegions(blank(400, 400)).empty());

    // A figure standing on a screen of text, as a screenshot of a photo on a page shows it.
    QImage screen = test::renderTextPage(test::screenOfText(1920, 1080));
    {
        QPainter p(&screen);
        p.drawImage(1400, 400, test::drawnFigureImage());
    }
    const std::vector<Rect> people = IR::peopleRegions(fromQImage(screen));
    ASSERT_EQ(people.size(), 1u);
    // The detector's windows are 64 × 128 at some scale; with the 4-pixel margin on each side the
    // box is 8 pixels larger than a window.
    EXPECT_TRUE(people[0].contains(Point{1560, 600})) << "the figure's middle";
    EXPECT_NEAR((people[0].width() - 8) / (people[0].height() - 8), 0.5, 0.02);
    EXPECT_TRUE(IR::peopleRegions(blank(320, 480)).empty());
    // Lines of text are no figures (the detector at its own threshold found several here).
    const Image text = platform::fromQImage(test::renderTextPage(test::screenOfText(1920, 1080)));
    EXPECT_TRUE(IR::peopleRegions(text).empty());
    EXPECT_TRUE(IR::faceRegions(text).empty());
    EXPECT_TRUE(IR::peopleRegions(blank(40, 60)).empty()) << "smaller than the detector's window";
}

TEST(ImageRecognitionCutout, DarkObjectKeptLightGroundCleared) {
    QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(240, 240, 236));
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 40, 90));
        p.drawEllipse(QRectF(120, 80, 160, 140));
    }
    const Image picture = fromQImage(img).withScale(2);
    const Image cut = IR::cutout(picture, false);
    ASSERT_EQ(cut.width(), 400);
    ASSERT_EQ(cut.height(), 300);
    EXPECT_EQ(cut.scale(), 2);
    EXPECT_EQ(cut.pixel(200, 150).a, 255) << "the object's middle";
    EXPECT_EQ(cut.pixel(200, 150), picture.pixel(200, 150));
    for (auto [x, y] : {std::pair{5, 5}, {395, 295}, {60, 150}, {340, 150}, {200, 40}})
        EXPECT_EQ(cut.pixel(x, y).a, 0) << x << "," << y;

    const Image tight = IR::cutout(picture, true);
    EXPECT_NEAR(tight.width(), 160, 8);
    EXPECT_NEAR(tight.height(), 140, 8);

    try {
        IR::cutout(blank(300, 200, QColor(240, 240, 236)), false);
        FAIL() << "a plain picture has no subject";
    } catch (const CaptureFileError& error) {
        EXPECT_EQ(error.code(), CaptureFileError::unreadable);
    }
}

TEST(ImageRecognitionColour, SRGBCopyOnlyWhenNeededAndWithinLimits) {
    const Image srgb = blank(4, 4, QColor(250, 10, 10));
    EXPECT_TRUE(IR::sRGB(srgb).sharesStorageWith(srgb));

    const Image p3 = srgb.withColorSpace(ColorSpace::displayP3());
    const Image converted = IR::sRGB(p3);
    EXPECT_EQ(converted.colorSpace(), ColorSpace::sRGB());
    EXPECT_GT(converted.pixel(0, 0).r, 250) << "P3's red lies beyond sRGB's";

    const Image wide = Image(ImageBuffer(40000, 1), ColorSpace::displayP3());
    EXPECT_TRUE(IR::sRGB(wide).sharesStorageWith(wide)) << "analysed in its own colour space";
}

TEST(ImageRecognitionCutout, AWindowNearTheEdgeOfAWallpaperKeepsItsWholeWidth) {
    // A wallpaper whose corners disagree, and a terminal standing well inside the left eighth.
    QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&img);
        QLinearGradient wallpaper(0, 0, 1920, 1080);
        wallpaper.setColorAt(0, QColor(40, 90, 160));
        wallpaper.setColorAt(1, QColor(150, 70, 150));
        p.fillRect(img.rect(), wallpaper);
        p.fillRect(QRect(60, 200, 840, 600), QColor(30, 30, 30));    // the terminal's body
        p.fillRect(QRect(60, 200, 840, 28), QColor(220, 220, 220));  // its title bar
        p.setPen(QColor(200, 230, 200));
        for (int line = 0; line < 20; ++line)
            p.drawText(QPoint(72, 250 + line * 26), QStringLiteral("$ ls -la ~/Pictures"));
    }
    const Image picture = fromQImage(img);
    const Image cut = IR::cutout(picture, false);
    // From two pixels inside its edge on (the mask is found on a smaller copy and eased in).
    for (auto [x, y] : {std::pair{62, 500}, {64, 210}, {70, 790}, {480, 500}, {897, 500}})
        EXPECT_EQ(cut.pixel(x, y).a, 255) << "the terminal at " << x << "," << y;
    for (auto [x, y] : {std::pair{20, 500}, {1500, 500}, {480, 120}, {480, 950}})
        EXPECT_EQ(cut.pixel(x, y).a, 0) << "the wallpaper at " << x << "," << y;

    const Image tight = IR::cutout(picture, true);
    EXPECT_NEAR(tight.width(), 840, 8) << "the cut keeps the terminal's left edge";
    EXPECT_NEAR(tight.height(), 600, 8);
}
