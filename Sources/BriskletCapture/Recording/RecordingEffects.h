#pragma once
// Burns the visible extras of one recording into its frames: rings where the user clicks, a dot
// while a mouse button is held, a label of the key combination pressed and the camera bubble. It
// watches the buttons and keys of the whole display (only those the options ask for, and only
// between start and stop), samples the pointer for the mouse path, and draws into the frames the
// writer asks it to.
//
// Key strokes become their label at once (KeyStrokeLabel, which shows nothing a user types without
// Ctrl, Alt or Super); only the label and its time are kept, and no key is ever logged.
//
// When the captured frame is letterboxed into the output, every overlay is placed on the fitted
// picture, where the recorded area really is, not on the whole frame.
//
// Usage: one per recording. effects->start(); writer built with it as FrameEffects;
// setCameraRect(...); setRecordingPath(true); ... effects->stop(); takePathSamples().
//
// Thread: start and stop on one thread (the main one); the monitor's events arrive on its own
// thread; needsCompositing and render on the writer's queue; the setters from anywhere. All shared
// state sits behind one mutex, held only to copy or change a few values, never while drawing; the
// camera's frame is read without holding it.

#include <QColor>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Recording/RecordingWriter.h"
#include "CaptureCore/Recording/MousePath.h"
#include "CaptureCore/Recording/RecordingOverlayModels.h"
#include "CaptureCore/Recording/RecordingPreferences.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "Platform/ScreenGeometry.h"

namespace capture::platform {
class InputMonitor;
}

namespace capture::app {

class RecordingEffects : public FrameEffects {
public:
    struct Options {
        bool clicks = false;
        bool keys = false;
        ClickEffectStyle style{3, 0.7, 50, 0.5};
        RecordingColor color = RecordingColor::clickBlue();  // Display P3
        double keyFontSize = 16;                             // points
        KeyDisplayPosition keyPosition = KeyDisplayPosition::bottomCenter;
        double keyDuration = 1.5;  // seconds
        CameraShape cameraShape = CameraShape::rectangle;
        bool cameraMirror = false;
        int fps = 30;

        Options() = default;
        explicit Options(const RecordingPreferences& preferences);
    };

    struct Services {
        // The media clock, seconds (MediaTime::now()).
        std::function<double()> now;
        // The camera's newest frame, null when there is none. Thread: any.
        std::function<Image()> cameraFrame;
        // Window-system pixels and global points of the monitors, for the monitor's readings.
        platform::ScreenGeometry screens{{}};
        // The display the monitor connects to; empty: $DISPLAY.
        std::string display;
        // The real clock and nothing else.
        static Services production(platform::ScreenGeometry screens);
    };

    // `area`: the recorded area, global points (y up).
    RecordingEffects(Options options, Rect area, Services services);
    ~RecordingEffects() override;  // stops
    RecordingEffects(const RecordingEffects&) = delete;
    RecordingEffects& operator=(const RecordingEffects&) = delete;

    // Subscribes the monitor: buttons with clicks on, keys with keys on, and the pointer sampler
    // at 1 / max(fps, 30) s. False when the display offers no monitoring (the recording goes on
    // without rings and labels). Thread: main.
    bool start();
    void stop();

    const Options& options() const { return options_; }

    // The owner's changes. Thread: any.
    void setArea(const Rect& area);
    void setCameraRect(std::optional<Rect> rect);
    void setRecordingPath(bool on);
    // The pointer readings since the last take; empties them.
    std::vector<MousePath::RawSample> takePathSamples();

    // What the monitor reports, in global points. Thread: any.
    void pressed(Point location);
    void released(bool anyHeld);
    void keyPressed(uint16_t keyCode, const std::optional<std::string>& characters, KeyModifiers modifiers,
                    bool isRepeat);
    void pointerSampled(Point location, bool down, MediaTime hostTime);

    // The label being shown and when it was pressed, if any.
    std::optional<std::string> keyLabel() const;

    // FrameEffects. Thread: the writer's queue.
    bool needsCompositing(double now) override;
    Image render(Image source, Size output, double now) override;

private:
    struct Press {
        Point location;
        double time = 0;
    };
    struct Snapshot;

    QImage labelImage(const std::string& text, double scale);
    QImage shapeMask(QSize size, double scale);
    void blendRound(ImageBuffer& buffer, double cx, double cy, double radius, double halfWidth, double alpha) const;
    void blendCamera(ImageBuffer& out, const Image& frame, const QRectF& bubble, double scale);

    const Options options_;
    Services services_;
    double red_ = 0, green_ = 0, blue_ = 0;  // options_.color in sRGB, 0…255
    QString fontFamily_;  // the system's interface font, read once on the main thread

    mutable std::mutex lock_;
    Rect area_;
    std::optional<Rect> cameraRect_;
    std::vector<Press> presses_;
    bool holding_ = false;
    Point pointer_;
    std::optional<std::pair<std::string, double>> key_;
    std::optional<std::pair<std::string, QImage>> keyImage_;  // the last label drawn, with its scale's text
    std::optional<std::pair<std::string, QImage>> mask_;      // the last bubble mask
    std::vector<MousePath::RawSample> pathSamples_;
    bool recordingPath_ = false;

    std::unique_ptr<platform::InputMonitor> monitor_;  // start/stop thread only
};

}  // namespace capture::app
