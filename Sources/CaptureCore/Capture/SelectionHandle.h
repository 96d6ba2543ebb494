#pragma once
// The eight grips of a selection rectangle, clockwise from the top-left corner. Rectangles are in
// global points with y up, so "top" is the maximum y.

#include <array>

namespace capture {

enum class SelectionHandle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };

inline constexpr std::array<SelectionHandle, 8> allSelectionHandles{
    SelectionHandle::topLeft,    SelectionHandle::top,         SelectionHandle::topRight,
    SelectionHandle::right,      SelectionHandle::bottomRight, SelectionHandle::bottom,
    SelectionHandle::bottomLeft, SelectionHandle::left};

// Which edges a drag of the handle moves.
struct HandleEdges {
    bool left = false;    // min x
    bool right = false;   // max x
    bool bottom = false;  // min y
    bool top = false;     // max y
};

constexpr HandleEdges movedEdges(SelectionHandle h) {
    switch (h) {
        case SelectionHandle::topLeft:
            return {true, false, false, true};
        case SelectionHandle::top:
            return {false, false, false, true};
        case SelectionHandle::topRight:
            return {false, true, false, true};
        case SelectionHandle::right:
            return {false, true, false, false};
        case SelectionHandle::bottomRight:
            return {false, true, true, false};
        case SelectionHandle::bottom:
            return {false, false, true, false};
        case SelectionHandle::bottomLeft:
            return {true, false, true, false};
        case SelectionHandle::left:
            return {true, false, false, false};
    }
    return {};
}

constexpr bool isCorner(SelectionHandle h) {
    return h == SelectionHandle::topLeft || h == SelectionHandle::topRight ||
           h == SelectionHandle::bottomRight || h == SelectionHandle::bottomLeft;
}

}  // namespace capture
