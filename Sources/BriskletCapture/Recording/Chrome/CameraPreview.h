#pragma once
// The camera bubble over the area of a recording: a small floating panel painted from the camera
// source's newest frame about 30 times a second (the picture fills the bubble, cropped to its
// shape, optionally mirrored), shaped as the preferences say: a rounded rectangle or square, or a
// circle. The user drags it anywhere; dropped, it snaps to a layout place inside the area. When
// the area changes it is resized and carried along. After every placement (never while dragged)
// it reports its frame through `onMove`, which the owner hands to the recording effects so that
// the bubble drawn into the movie sits where the preview is.
//
//   preview.onMove = [](const Rect& frame) { … };
//   preview.show(camera, area, prefs.cameraShape, prefs.cameraSize, prefs.cameraMirror);
//   preview.update(newArea);
//   preview.close();
//
// Frames are global points (y up). Thread: main.

#include <QImage>
#include <QPointer>
#include <functional>
#include <memory>

#include "BriskletCapture/Recording/Chrome/RecordingPanel.h"
#include "CaptureCore/Recording/RecordingOverlayModels.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::app {

class CameraSource;
class CameraPreviewView;

class CameraPreview {
public:
    // The newest camera frame, or a null image while there is none. Thread: main.
    using FrameSource = std::function<Image()>;

    static constexpr double refreshInterval = 1.0 / 30;
    static constexpr double squareCornerRadius = 12;
    static constexpr int dropAnimationMs = 180;

    // Null: Qt's timers and the real screens.
    explicit CameraPreview(std::shared_ptr<Scheduler> scheduler = nullptr,
                           std::shared_ptr<const RecordingScreens> screens = nullptr);
    ~CameraPreview();
    CameraPreview(const CameraPreview&) = delete;
    CameraPreview& operator=(const CameraPreview&) = delete;

    // The bubble's frame: the owner reads it and may set it.
    Rect frame;
    // Told the new frame after every placement.
    std::function<void(const Rect&)> onMove;

    // Shows the bubble for `area`, or updates a shown one in place, keeping its relative place.
    // The preview holds the source weakly: a source that goes away leaves the last picture.
    void show(const std::shared_ptr<CameraSource>& camera, const Rect& area, CameraShape shape,
              CameraSize size, bool mirror);
    // The same from any source of frames; `source` identifies it (a shown preview given the same
    // source keeps painting from it).
    void show(FrameSource frames, const void* source, const Rect& area, CameraShape shape, CameraSize size,
              bool mirror);
    // Resizes and carries a shown bubble along to `area`; nothing while hidden or for an empty area.
    void update(const Rect& area);
    // Takes the bubble off the screen; the next show starts again from the default place.
    void close();

    RecordingPanel* panel() const { return panel_; }
    QWidget* view() const;
    const Rect& area() const { return area_; }
    CameraShape shape() const { return shape_; }
    CameraSize sizeChoice() const { return sizeChoice_; }
    bool mirrored() const { return mirror_; }
    // Half the smaller side for a circle, else 12 points.
    double cornerRadius() const;
    // How many new frames the view has taken since it was shown.
    int framesTaken() const { return framesTaken_; }

private:
    friend class CameraPreviewView;
    void layout();
    void refreshFrame();
    void dragged(Point origin);
    void dropped();

    std::shared_ptr<Scheduler> scheduler_;
    std::shared_ptr<const RecordingScreens> screens_;
    QPointer<RecordingPanel> panel_;
    CameraPreviewView* view_ = nullptr;
    Rect area_;
    CameraShape shape_ = CameraShape::rectangle;
    CameraSize sizeChoice_ = CameraSize::medium;
    bool mirror_ = false;
    FrameSource frames_;
    const void* source_ = nullptr;
    std::shared_ptr<TimerHandle> ticker_;
    const uint8_t* lastPixels_ = nullptr;
    int framesTaken_ = 0;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace capture::app
