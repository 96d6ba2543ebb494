#pragma once
// What one overlay surface draws after an event of the selection session, in global points
// (origin at the bottom-left of the primary display, y up). The session computes one state for all
// screens; each surface draws the part that falls on its screen, and only the screen under the
// pointer shows the label, the hint line and the magnifier. Free of Qt, so the session's drawing
// rules are tested without a window.

#include <optional>
#include <string>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::app {

// A grey of `white` (0 black … 1 white) at `opacity` laid over the selection.
struct FilmColor {
    double white = 0;
    double opacity = 0;
    friend bool operator==(const FilmColor&, const FilmColor&) = default;
};

// The magnifier: a square of display pixels around the pointer's pixel, and its text panel.
struct OverlayLoupe {
    std::optional<Image> image;  // the pixels of `visible`, a view into the frozen snapshot
    Rect crop;                   // image pixels, top-left origin: the whole square, maybe reaching outside
    Rect visible;                // the part of `crop` inside the image
    int across = 3;              // odd: pixels per side
    double size = 160;           // the magnifier's side in points
    bool grid = false;
    std::optional<std::string> hex;  // the colour under the pointer, "#RRGGBB"
    std::string hint;                // "C로 복사" or "복사됨"
    std::string coordinates;

    // Same pixels, same square and same texts (image views compare by storage and place).
    bool sameAs(const OverlayLoupe& other) const;
};

struct OverlayState {
    bool dim = true;
    std::optional<Rect> hole;
    std::optional<Rect> border;
    bool dashed = false;
    bool handles = false;
    bool windowHighlight = false;
    std::optional<FilmColor> film;
    bool crosshair = false;
    Point pointer;
    std::optional<std::string> label;
    std::string guide;
    std::optional<OverlayLoupe> loupe;
};

// The cursor the overlays show.
enum class SelectionCursor {
    arrow,
    crosshair,
    camera,
    openHand,
    closedHand,
    resizeUpDown,
    resizeLeftRight,
    resizeNESW,  // rising to the right
    resizeNWSE,
};

}  // namespace capture::app
