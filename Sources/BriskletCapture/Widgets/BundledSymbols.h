#pragma once
// The symbol pictures that ship inside the application (":/symbols/<name>.svg", the dotted symbol
// names), drawn by the Qt SVG image plugin. They are one-colour artwork: the coverage is kept and
// the caller paints it in the colour it needs. Thread: any.

#include <QImage>
#include <QString>
#include <string_view>

namespace capture::app::BundledSymbols {

// The resource path of the symbol's picture; empty when none ships (or the name could not be one).
QString path(std::string_view symbol);
// The picture filling `side` × `side` pixels in `color` (its alpha kept); null without a picture.
QImage render(std::string_view symbol, int side, const QColor& color);
// The same picture as the SVG draws it (premultiplied), before any colour is given to it.
QImage renderShape(std::string_view symbol, int side);

}  // namespace capture::app::BundledSymbols
