#pragma once
// The screens as the recording chrome sees them: frames and visible frames in global points
// (origin at the bottom-left of the main screen, y up, one continuous space over screens of
// different scales: platform::ScreenGeometry), and the conversion between those points and Qt's
// global coordinates (top-left origin), screen by screen. Every panel of
// the chrome places itself through one of these, so its placement can be tested on made-up
// screens (a FakeScreenLocator) without a display.
//
// Read afresh at each use: screens come and go while a recording is prepared. Thread: main.

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <memory>
#include <optional>
#include <vector>

#include "BriskletCapture/Services/ScreenLocator.h"
#include "CaptureCore/Shared/Geometry.h"

namespace capture::app {

class RecordingScreens {
public:
    struct Screen {
        Rect frame;         // global points, y up
        Rect visibleFrame;  // without the desktop's panels and docks
        QRect qtFrame;      // the same screen in Qt's coordinates
    };

    // Null: the application's real screens.
    explicit RecordingScreens(std::shared_ptr<ScreenLocator> locator = nullptr);
    // The real screens, shared by every panel that is given none.
    static std::shared_ptr<const RecordingScreens> shared();

    // In the system's order.
    std::vector<Screen> screens() const;
    std::vector<Rect> frames() const;
    std::vector<Rect> visibleFrames() const;
    std::optional<Screen> main() const;
    // The union of all screen frames; the null rectangle without screens.
    Rect bounds() const;

    // Global points ↔ Qt's coordinates, through the screen holding the point or the rectangle's
    // centre.
    QRectF toQt(const Rect& global) const;
    // Through the screen holding `on` (Qt's coordinates): for a window on that screen drawing
    // something that reaches onto others.
    QRectF toQt(const Rect& global, QPointF on) const;
    QPointF toQt(Point global, QPointF on) const;
    QPointF toQt(Point global) const;
    Point toGlobal(QPointF qt) const;
    Rect toGlobal(const QRectF& qt) const;

private:
    std::shared_ptr<ScreenLocator> locator_;
};

}  // namespace capture::app
