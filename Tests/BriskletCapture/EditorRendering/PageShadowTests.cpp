#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "BriskletCapture/Editor/EditorLayers.h"

namespace {

namespace L = capture::EditorLayers;

// The canvas's page: its shadow, then the page filled opaque over it.
QImage page(QImage::Format format, const QRectF& rect, const QRect& clip, bool aroundOnly) {
    QImage out(320, 220, format);
    out.fill(QColor(197, 197, 197));
    QPainter p(&out);
    if (!clip.isNull()) p.setClipRect(clip);
    if (aroundOnly) {
        L::drawShadowAroundOpaqueRect(p, rect, 5, 2, 0.16);
    } else {
        QPainterPath path;
        path.addRect(rect);
        L::drawPathShadow(p, path, 5, 2, 0.16);
    }
    p.fillRect(rect, QColor(236, 236, 236));
    return out;
}

// Only the band the page leaves uncovered is blended: after the fill the picture must be the one
// the whole shadow gives, on the bitmap the fast blend takes and on one it does not, with and
// without a paint event's clip, for whole and fractional pages, pages reaching past the edge and
// pages too thin to have an inside.
TEST(PageShadow, TheBandAroundAnOpaquePageLooksLikeTheWholeShadow) {
    struct Case {
        const char* name;
        QRectF rect;
        QRect clip;
    };
    const Case cases[] = {
        {"whole pixels", QRectF(40, 30, 200, 140), {}},
        {"fractional edges", QRectF(40.4, 29.6, 200.3, 140.7), {}},
        {"past the edges", QRectF(-20, -10, 360, 150), {}},
        {"a paint event's clip", QRectF(40, 30, 200, 140), QRect(0, 0, 120, 220)},
        {"one pixel high", QRectF(40, 100, 200, 1), {}},
    };
    for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (format == QImage::Format_RGB32 ? " (RGB32)" : " (premultiplied)"));
            const QImage whole = page(format, c.rect, c.clip, false);
            const QImage band = page(format, c.rect, c.clip, true);
            EXPECT_EQ(band, whole);
            // The shadow is there at all: below the page, past its bottom edge, it darkens the grey.
            if (c.rect.bottom() < 210 && c.clip.isNull()) {
                EXPECT_LT(qRed(band.pixel(int(c.rect.center().x()), int(c.rect.bottom()) + 3)), 197);
            }
        }
    }
}

}  // namespace
