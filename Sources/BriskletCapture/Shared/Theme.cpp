#include "BriskletCapture/Shared/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

#include "Platform/PanelWindowHints.h"

namespace capture::app::Theme {

namespace {

std::optional<bool>& translucencyOverride() {
    static std::optional<bool> value;
    return value;
}

QPalette paletteOf(const QWidget* widget) {
    return widget ? widget->palette() : QApplication::palette();
}

}  // namespace

QColor accent() {
    return QColor::fromRgbF(119 / 255.0f, 100 / 255.0f, 232 / 255.0f, 1);
}

QColor primary(const QWidget* widget) {
    return paletteOf(widget).color(QPalette::WindowText);
}

QColor hairline(const QWidget* widget) {
    QColor c = primary(widget);
    c.setAlphaF(c.alphaF() * 0.1f);
    return c;
}

QColor secondary(const QWidget* widget) {
    QColor c = primary(widget);
    c.setAlphaF(c.alphaF() * (isDark(widget) ? 0.55f : 0.5f));
    return c;
}

QColor orange(const QWidget* widget) {
    return isDark(widget) ? QColor(255, 159, 10) : QColor(255, 149, 0);
}

bool isDark(const QWidget* widget) {
    return paletteOf(widget).color(QPalette::Window).lightness() < 128;
}

QFont systemFont(double points, QFont::Weight weight) {
    // The Korean interface reads best in one CJK family for Latin and Hangul alike, rather than
    // whatever the desktop's default falls back to glyph by glyph.
    static const bool hasNotoCjk = QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK KR"));
    QFont f = QApplication::font();
    if (hasNotoCjk) f.setFamilies({QStringLiteral("Noto Sans CJK KR"), f.family()});
    f.setPixelSize(std::max(1, static_cast<int>(points + 0.5)));
    f.setWeight(weight);
    return f;
}

QFont font(TextStyle style) {
    switch (style) {
        case TextStyle::body:
            return systemFont(13);
        case TextStyle::headline:
            return systemFont(13, QFont::DemiBold);
        case TextStyle::subheadline:
            return systemFont(11);
        case TextStyle::callout:
            return systemFont(12);
        case TextStyle::footnote:
            return systemFont(10);
        case TextStyle::caption:
            return systemFont(10);
        case TextStyle::title3:
            return systemFont(15);
        case TextStyle::title2:
            return systemFont(17);
        case TextStyle::title:
            return systemFont(22);
    }
    return systemFont(13);
}

bool translucencyAvailable() {
    if (translucencyOverride()) return *translucencyOverride();
    return platform::compositingManagerRunning();
}

void setTranslucencyOverride(std::optional<bool> available) {
    translucencyOverride() = available;
}

}  // namespace capture::app::Theme
