#pragma once
// Symbol names (the dotted names the interface uses: "checkmark.circle.fill", "doc.on.doc", …)
// drawn from the pictures bundled with the application where one ships (BundledSymbols.h), else
// mapped to icons of the Breeze theme through QIcon::fromTheme, with a drawn fallback so that no
// control is ever blank: a name missing from the table or from the installed theme is drawn
// (a few common shapes faithfully, anything else as a lettered key).
//
// Symbols are template images: pixmap() paints the icon in one colour, as the label it sits in.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <functional>
#include <string_view>
#include <vector>

class QAbstractButton;
class QLabel;
class QPainter;
class QPalette;
class QRectF;

namespace capture::app::SymbolIcons {

// The Breeze icon name of a symbol; empty for a symbol the table does not know and for the few
// badges that are always drawn.
QString themeName(std::string_view symbol);
// Every symbol of the table, in alphabetical order.
const std::vector<std::string_view>& names();
// Whether the installed theme has the symbol's icon (false: it is drawn).
bool hasThemeIcon(std::string_view symbol);

// The symbol in `color`, `size` logical pixels square, for a screen of `devicePixelRatio`.
QPixmap pixmap(std::string_view symbol, int size, const QColor& color, qreal devicePixelRatio = 1);
// An icon for places that draw QIcons themselves (menus, tray): the theme's icon when installed,
// else the drawn fallback in the application's text colour, read each time it is painted so the
// icon follows the light or dark look.
QIcon icon(std::string_view symbol);
// A label's picture or a button's icon: the symbol in `colour` of the palette the widget inherits,
// redrawn whenever the look changes.
void setPixmap(QLabel* label, std::string_view symbol, int size, std::function<QColor(const QPalette&)> colour);
void setIcon(QAbstractButton* button, std::string_view symbol, int size,
             std::function<QColor(const QPalette&)> colour);
// The drawn fallback of a symbol, filling `box`.
void drawFallback(QPainter& painter, std::string_view symbol, const QRectF& box, const QColor& color);

// Reads the shapes of `symbols` at `size` for `devicePixelRatio` ahead of need: the SVG and theme
// work of a picture is done once per shape (the colour is given afterwards), and the shapes are
// kept in a bounded cache of their own, so a first window showing them only colours them in.
// Thread: main (the theme's icons are read through QIcon).
void prepareShapes(const std::vector<std::string_view>& symbols, int size, qreal devicePixelRatio);

}  // namespace capture::app::SymbolIcons
