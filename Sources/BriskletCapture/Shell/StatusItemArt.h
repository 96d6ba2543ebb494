#pragma once
// The status item's image, drawn: a tray icon must never be blank, whatever icon theme the
// desktop has. The built-in symbols are the status item's own few (the choices of the menu-bar
// settings and the recording states); the user's own image is drawn as a template like them.
//
// Template images take the desktop's text colour with a thin halo of its window colour, so that
// the shape stays visible on light and dark panels alike; a tinted image (a recording under way)
// is drawn in the system red without a halo.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <optional>
#include <string_view>

#include "BriskletCapture/Shell/MenuBarIcon.h"
#include "BriskletCapture/Shell/StatusMenuModel.h"

namespace capture::app::StatusItemArt {

inline const QColor systemRed{255, 59, 48};

// Whether the symbol is one the status item can draw.
bool hasSymbol(std::string_view symbol);

// The status item's image: the icon's symbol, or `custom` when the icon shows the user's image.
// `foreground` and `halo` are the template colours.
QIcon icon(const StatusIcon& status, const std::optional<MenuBarIcon::Picture>& custom,
           const QColor& foreground, const QColor& halo);

// One rendering at `scale` pixels per point: 18 × 18 points for a symbol, the picture's own size
// for the user's image.
QImage render(const StatusIcon& status, const std::optional<MenuBarIcon::Picture>& custom,
              const QColor& foreground, const QColor& halo, double scale);

}  // namespace capture::app::StatusItemArt
