#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "BriskletCapture/Editor/Rendering/EditorLayers.h"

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

// A rectangle's blur is made from one blurred row and one blurred column: it must be the blur of the
// rectangle's rasterised mask, for whole and fractional sizes, blurs that reduce the plane (k of 2
// and 8) and rectangles thinner than a block.
TEST(PageShadow, ARectanglesBlurIsTheBlurOfItsMask) {
    struct Case {
        const char* name;
        QSizeF size;
        double sigma;
    };
    const Case cases[] = {
        {"whole pixels", QSizeF(120, 80), 5},
        {"fractional", QSizeF(120.3, 79.6), 5},
        {"reduced by two", QSizeF(97.5, 61.25), 7},
        {"reduced by eight", QSizeF(300, 45.5), 30},
        {"thinner than a block", QSizeF(200, 1.5), 12},
        {"a sliver", QSizeF(0.4, 50), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage mask(int(std::ceil(c.size.width())) + 1, int(std::ceil(c.size.height())) + 1,
                    QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing, true);
            QPainterPath path;
            path.addRect(QRectF(QPointF(0, 0), c.size));
            p.fillPath(path, Qt::black);
        }
        const L::BlurredAlpha expected = L::blurredAlpha(mask, c.sigma, 0.5f);
        const L::BlurredAlpha got = L::blurredRectAlpha(c.size, c.sigma, 0.5f);
        ASSERT_FALSE(got.isNull());
        ASSERT_EQ(got.width, expected.width);
        ASSERT_EQ(got.height, expected.height);
        EXPECT_EQ(got.k, expected.k);
        EXPECT_EQ(got.margin, expected.margin);
        float worst = 0, peak = 0;
        for (size_t i = 0; i < got.plane.size(); ++i) {
            worst = std::max(worst, std::fabs(got.plane[i] - expected.plane[i]));
            peak = std::max(peak, expected.plane[i]);
        }
        // Only the mask's rounding of edge coverage to 8 bits tells them apart.
        EXPECT_LE(worst, 1.5f / 255.f) << "peak " << peak;
        EXPECT_GT(peak, 0.f);
    }
}

// Drawn on a canvas, a rectangle's shadow is the one the same outline gives when it is not known to
// be a rectangle (an extra corner on one side makes the general path blur the whole mask).
TEST(PageShadow, ARectanglesShadowLandsWhereTheGeneralShadowDoes) {
    for (const QRectF rect : {QRectF(40, 30, 200, 140), QRectF(40.4, 29.6, 200.3, 140.7)}) {
        SCOPED_TRACE(rect.width());
        QImage fast(320, 220, QImage::Format_ARGB32_Premultiplied), general = fast;
        fast.fill(QColor(197, 197, 197));
        general.fill(QColor(197, 197, 197));
        {
            QPainter p(&fast);
            QPainterPath path;
            path.addRect(rect);
            L::drawPathShadow(p, path, 5, 2, 0.16);
        }
        {
            QPainter p(&general);
            QPainterPath path;
            path.moveTo(rect.topLeft());
            path.lineTo(QPointF(rect.center().x(), rect.top()));
            path.lineTo(rect.topRight());
            path.lineTo(rect.bottomRight());
            path.lineTo(rect.bottomLeft());
            path.closeSubpath();
            L::drawPathShadow(p, path, 5, 2, 0.16);
        }
        int worst = 0;
        for (int y = 0; y < fast.height(); ++y)
            for (int x = 0; x < fast.width(); ++x)
                worst = std::max(worst, std::abs(qRed(fast.pixel(x, y)) - qRed(general.pixel(x, y))));
        EXPECT_LE(worst, 1);
        EXPECT_LT(qRed(fast.pixel(int(rect.center().x()), int(rect.bottom()) + 3)), 197);
    }
}

}  // namespace
