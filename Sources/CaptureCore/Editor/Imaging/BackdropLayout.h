#pragma once
// Where the image sits inside its backdrop frame: the output's size and the content's rectangle in
// the output's own coordinates (origin bottom-left, y up). The renderer builds exports from it and
// the editor places its canvas with it.

#include "CaptureCore/Editor/Imaging/Backdrop.h"
#include "CaptureCore/Shared/Geometry.h"

namespace capture::BackdropLayout {

struct Layout {
    Size size;
    Rect content;
};

// Padding and inset (negative counts as 0) on every side; an aspect ratio only ever grows the
// output, and the sign of alignX/alignY puts the content at the start, centre or end of the growth.
Layout layout(Size content, const Backdrop& backdrop);

}  // namespace capture::BackdropLayout
