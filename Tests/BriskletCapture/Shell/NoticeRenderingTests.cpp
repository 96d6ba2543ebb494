// Renders notices as they look on screen. With BRISKLET_SNAPSHOT_DIR set, also writes
// notice-panel.png there (the README's picture: BRISKLET_SNAPSHOT_DIR=docs).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <cstdlib>

#include "BriskletCapture/Shell/NoticePanel.h"
#include "BriskletCapture/Widgets/Theme.h"

using namespace capture;
using namespace capture::app;

namespace {

struct OneScreen : ScreenLocator {
    QPoint pointerPosition() const override { return {10, 10}; }
    std::vector<ScreenArea> screens() const override { return {{{0, 0, 1280, 800}, {0, 0, 1280, 800}}}; }
    std::optional<ScreenArea> mainScreen() const override { return screens()[0]; }
};

// Pixels of the symbol's place that are close to `color`.
int inkOf(const QImage& image, const QRect& area, const QColor& color) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) < 24 && std::abs(c.green() - color.green()) < 24 &&
                std::abs(c.blue() - color.blue()) < 24)
                ++n;
        }
    return n;
}

}  // namespace

TEST(NoticeRendering, SymbolInTheLooksColourAndDarkTextOnLightGlass) {
    Theme::setTranslucencyOverride(true);
    auto clock = std::make_shared<ManualClock>();
    auto scheduler = std::make_shared<ManualScheduler>(clock);
    NoticePanel panel{{clock, scheduler, std::make_shared<OneScreen>()}};

    struct Case {
        QString title, detail;
        QColor symbol, other;
    } cases[] = {
        {QStringLiteral("영역 크기를 복사했어요"), QStringLiteral("1280 × 720 pt"), Theme::accent(),
         Theme::orange()},
        {QStringLiteral("캡처 기록을 저장하지 못했어요"),
         QStringLiteral(
             "디스크에 남은 공간이 없어요. 공간을 비운 뒤 다시 시도해 주세요. 그래도 안 되면 진단 기록을 "
             "보내 주세요."),
         Theme::orange(), Theme::accent()},
    };
    // A desktop-like backdrop at twice the size, so the picture stays sharp on scaled screens.
    QImage sheet(2 * 650, 2 * 120, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(2);
    QPainter sheetPainter(&sheet);
    QLinearGradient desktop(0, 0, 650, 120);
    desktop.setColorAt(0, QColor(62, 96, 156));
    desktop.setColorAt(1, QColor(186, 112, 146));
    sheetPainter.fillRect(sheet.rect(), desktop);

    int x = 0;
    for (const auto& c : cases) {
        panel.notify(c.title, c.detail);
        scheduler->advance(NoticePanel::kFadeIn);
        GlassPanel* window = panel.current();
        ASSERT_NE(window, nullptr);
        QImage image(window->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        window->render(&image);
        image.setDevicePixelRatio(1);

        const QRect surface = window->surfaceRect();
        const QRect symbol(2 * (surface.left() + 14), 2 * (surface.top() + 12), 2 * 17, 2 * 17);
        EXPECT_GT(inkOf(image, symbol, c.symbol), 60) << c.title.toStdString();
        EXPECT_EQ(inkOf(image, symbol, c.other), 0) << c.title.toStdString();
        // The glass is light and opaque enough to read on; the title is near black.
        const QColor glass = image.pixelColor(2 * (surface.right() - 6), 2 * (surface.bottom() - 6));
        EXPECT_GT(glass.alpha(), 220);
        EXPECT_GT(glass.lightness(), 220);
        const QRect title(2 * (surface.left() + 41), 2 * (surface.top() + 11), 2 * 100, 2 * 16);
        EXPECT_GT(inkOf(image, title, QColor(0, 0, 0)), 40);
        // Corners outside the rounded surface stay see-through (only the faint shadow).
        EXPECT_LT(image.pixelColor(2 * surface.left(), 2 * surface.top()).alpha(), 60);

        sheetPainter.drawImage(QRectF(x, 0, window->width(), window->height()), image);
        x += window->width();
    }
    sheetPainter.end();
    Theme::setTranslucencyOverride(std::nullopt);

    if (const char* dir = std::getenv("BRISKLET_SNAPSHOT_DIR")) {
        const QImage used = sheet.copy(0, 0, 2 * x, sheet.height());
        EXPECT_TRUE(used.save(QString::fromLocal8Bit(dir) + QStringLiteral("/notice-panel.png")));
    }
}
