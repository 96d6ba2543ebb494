#pragma once
// The caption box of the video treatment drawn with Qt's text layout: the desktop's font at about
// 4.4 % of the frame's smaller side, semibold and white, wrapped at three quarters of the width,
// on a rounded near-black box at 78 % opacity, scaled down as a whole when it would pass 90 % of
// the frame's width or 82 % of its height.
//
// Thread: any. It draws into a QImage of its own, which Qt allows off the GUI thread once the
// application object exists.

#include "CaptureCore/Recording/VideoTreatment.h"

namespace capture::platform {

class QtCaptionTypesetter : public CaptionTypesetter {
public:
    Image typeset(const std::string& caption, double width, double height) const override;
};

}  // namespace capture::platform
