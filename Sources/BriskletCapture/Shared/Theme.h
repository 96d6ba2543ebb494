#pragma once
// The shared look of every window, panel, card and toolbar: the accent colour, label colours,
// the system fonts in point sizes, and whether panels may be translucent. The glass surface, the
// button styles, the settings card, the key-cap badge, the sidebar background and the resize
// cursors build on it (LiquidGlass.h, StyledButtons.h, SettingsCard.h, KeycapBadge.h,
// VibrancySidebarBackground.h, ResizeCursors.h); SymbolIcons.h maps symbol names to icons.
//
// Sizes are logical pixels (one point of the original design is one logical pixel); colours
// that depend on light or dark follow the widget's palette, which the application's appearance
// setting chooses.

#include <QColor>
#include <QFont>
#include <optional>

class QWidget;

namespace capture::app::Theme {

// sRGB 7764E8, opaque.
QColor accent();
// The primary label colour at 0.1, for separators.
QColor hairline(const QWidget* widget = nullptr);
// The label colours of the widget's colour scheme (the application palette without a widget).
QColor primary(const QWidget* widget = nullptr);
QColor secondary(const QWidget* widget = nullptr);
// The system orange of warnings.
QColor orange(const QWidget* widget = nullptr);
// A dark colour scheme: the palette's window colour is dark.
bool isDark(const QWidget* widget = nullptr);

// The platform's text styles, at their point sizes: body 13, headline 13 semibold,
// subheadline 11, callout 12, footnote 10, caption 10, title3 15, title2 17, title 22.
enum class TextStyle { body, headline, subheadline, callout, footnote, caption, title3, title2, title };
QFont font(TextStyle style);
// The system font (Noto Sans CJK KR where installed) at `points` logical pixels.
QFont systemFont(double points, QFont::Weight weight = QFont::Normal);

// Whether top-level panels can be see-through: a compositing manager runs. Without one, panels
// are painted opaque (the glass looks of "reduce transparency") with a rounded window shape.
bool translucencyAvailable();
// Tests and screenshots force one answer; nullopt asks the display again.
void setTranslucencyOverride(std::optional<bool> available);

}  // namespace capture::app::Theme
