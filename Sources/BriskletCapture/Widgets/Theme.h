#pragma once
// BriskletCapture/Widgets: the shared look and widgets: theme, glass, buttons, symbols, transitions.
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
#include <QPalette>
#include <functional>
#include <optional>

class QWidget;

namespace capture::app::Theme {

// sRGB 7764E8, opaque.
QColor accent();
// The accent as a text over the widget's scheme: on a light ground the accent itself stays under
// 4.5 : 1, so a deeper shade there and a lighter one on a dark ground.
QColor accentText(const QWidget* widget = nullptr);
QColor accentText(const QPalette& palette);
// The accent as a fill under a white label (a chosen pill, a selection, a default button): a
// shade deeper, since white on the accent itself stays under 4.5 : 1.
QColor accentFill();
// The colour for a push button's face role under a white label: the style paints the face
// lighter than the colour it is given, so deeper still.
QColor accentButtonFace();
// The primary label colour at 0.1, for separators.
QColor hairline(const QWidget* widget = nullptr);
// The label colours of the widget's colour scheme (the application palette without a widget).
QColor primary(const QWidget* widget = nullptr);
QColor secondary(const QWidget* widget = nullptr);
// The system orange of warnings.
QColor orange(const QWidget* widget = nullptr);
// A dark colour scheme: the palette's window colour is dark.
bool isDark(const QWidget* widget = nullptr);
// The same colours of one palette.
QColor primary(const QPalette& palette);
QColor secondary(const QPalette& palette);
QColor hairline(const QPalette& palette);
QColor orange(const QPalette& palette);
bool isDark(const QPalette& palette);

// Following the appearance. A colour worked out once at construction stays in the old look after
// the light or dark setting (or the desktop's own scheme) changes; these recompute it from the
// palette each time one reaches the widget, so every open window restyles at once.
//
// The palette `widget` receives from its parent, or the application's for a window: what its own
// tints are computed from.
QPalette inheritedPalette(const QWidget* widget);
// Keeps `role` of `widget` at `colour(inherited palette)`, now and after every palette change.
// The tints of one widget are its whole explicit palette: set them all through here. A null
// `colour` drops the role's tint, which then follows the parent again.
void tint(QWidget* widget, QPalette::ColorRole role, std::function<QColor(const QPalette&)> colour);
// Runs `restyle` now and again after every palette change reaching `widget`: for style sheets,
// pixmaps and other things built from colours. It may set the widget's style sheet, through
// setStyleSheet below, without being called again for that.
// A restyle given again under the same non-empty `tag` replaces the earlier one.
void follow(QWidget* widget, std::function<void()> restyle, const char* tag = nullptr);
// Sets a style sheet only when it differs: an equal sheet would re-polish the widget for nothing.
void setStyleSheet(QWidget* widget, const QString& sheet);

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
