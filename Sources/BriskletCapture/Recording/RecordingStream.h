#pragma once
// From a prepared recording target to a running stream that feeds the recording writer: the
// target resolved into what is captured (a filter) and its pixel size, the stream's settings, the
// working movie file, the writer, the stream's outputs and its start; then, while it runs, the
// filter kept free of our own chrome and the stream's own end reported. The recording controller
// owns the generation ticket, the microphone, the camera, the alerts and the chrome; it calls this
// for everything between them and the screen.
//
// Rectangles are global points (origin bottom-left of the primary display, y up) unless a field
// says otherwise.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BriskletCapture/Capture/ScreenSource.h"
#include "BriskletCapture/Recording/RecordingWriter.h"
#include "CaptureCore/Recording/RecordingPreferences.h"
#include "Platform/ScreenStream.h"

namespace capture::app {

// What the user chose to record.
struct RecordingTarget {
    enum class Kind { window, display, region };
    Kind kind = Kind::region;
    std::optional<ScreenSource::Window> window;    // for a window
    std::optional<ScreenSource::Display> display;  // for a display (its id is what counts)
    Rect area;                                     // the window's rect, the display's frame, or the region

    static RecordingTarget region(const Rect& area) { return {Kind::region, std::nullopt, std::nullopt, area}; }
    static RecordingTarget ofDisplay(const ScreenSource::Display& display) {
        return {Kind::display, std::nullopt, display, display.frame};
    }
    static RecordingTarget ofWindow(const ScreenSource::Window& window) {
        return {Kind::window, window, std::nullopt, window.rect};
    }
};

// What a stream captures: one display with windows left out, or one window by itself.
struct StreamFilter {
    enum class Kind { display, window };
    Kind kind = Kind::display;
    platform::MonitorInfo display;   // display: its pixels on the window system
    std::vector<uint32_t> excluded;  // display: windows whose pixels never show
    uint32_t window = 0;             // window
};

struct ResolvedTarget {
    StreamFilter filter;
    Size pixelSize;                  // the source in device pixels, before any output limit
    std::optional<Rect> sourceRect;  // display points from its top-left, y down; regions only
    Rect area;                       // what is recorded, in global points
    bool isWindow = false;
};

// The stream's settings.
struct StreamConfiguration {
    int width = 0, height = 0;  // the movie's size
    bool scalesToFit = false;
    std::optional<Rect> sourceRect;
    int fps = 30;  // the minimum frame interval is 1/fps
    int queueDepth = 5;
    bool showsCursor = true;
    bool capturesAudio = true;
    bool excludesCurrentProcessAudio = true;
    int sampleRate = 48000;
    int channelCount = 2;
};

namespace RecordingStreamSetup {

// The target as it is on the screens now. Throws CaptureFileError::noAvailableContent (display
// gone), RecordingErrors::Failure (a region on no display). Thread: main.
ResolvedTarget resolve(const RecordingTarget& target, const RecordingPreferences& preferences,
                       const std::vector<int64_t>& chromeWindowNumbers);
// The display's filter: with `includeOwnApp` off the screen source's own (our windows left out),
// with it on fresh content with only the recording chrome left out. Thread: main.
StreamFilter displayFilter(uint32_t displayId, bool includeOwnApp,
                           const std::vector<int64_t>& chromeWindowNumbers);
// The target's source in device pixels as resolve() will find it on the screens now (a region
// widened to whole, even pixels of its display); none when it lies on no display. Thread: main.
std::optional<Size> sourcePixels(const RecordingTarget& target);
StreamConfiguration configuration(const ResolvedTarget& resolved, const RecordingPreferences& preferences);
RecordingWriter::Configuration writerConfiguration(const Url& file, const RecordingPreferences& preferences,
                                                   const StreamConfiguration& stream);
// "started 1920x1080 30fps h264 mp4"
std::string startedLine(const StreamConfiguration& stream, const RecordingPreferences& preferences);
// What the window-system stream is asked for. Thread: main (reads the screen layout).
platform::ScreenStreamConfiguration screenConfiguration(const ResolvedTarget& resolved,
                                                        const StreamConfiguration& stream);
// The filter a running stream gets once new chrome may have appeared: none when no refresh is
// due (own windows not included, so the screen source's filter already leaves every one of them
// out; a window stream; no display meeting the area). Thread: main.
std::optional<StreamFilter> refreshedFilter(const ResolvedTarget& resolved, bool includeOwnApp,
                                            const std::vector<int64_t>& chromeWindowNumbers);
// How long after chrome appeared the filter is refreshed.
inline constexpr double kFilterRefreshDelay = 0.3;

// The notice of a stream that stopped by itself: its title and detail.
std::pair<std::string, std::string> interruptionNotice(const std::exception_ptr& error);

enum class Sound { system, microphone };
// The one notice of the sounds a take goes without: at its start (they could not be had) or
// later (they went away); title and detail.
std::pair<std::string, std::string> soundNotice(bool system, bool microphone, bool atStart);
// How long after one sound is lost the notice waits for the other.
inline constexpr double kSoundNoticeDelay = 0.5;

}  // namespace RecordingStreamSetup

// The live capture of one recording: the window system's frames and, when asked, the desktop's
// sound, handed to the writer's queue. Stops by itself only through `stopped`, which only the
// screen can call: the sound comes from a server of its own, so a sound that cannot be had or goes
// away ends only its own track (`audioLost`) and the picture goes on.
class RecordingStream {
public:
    using ScreenFactory =
        std::function<std::unique_ptr<platform::ScreenStream>(const platform::ScreenStreamConfiguration&)>;
    using AudioFactory = std::function<std::unique_ptr<platform::SystemAudioSource>()>;
    struct Factories {
        ScreenFactory screen;  // default: X11 on $DISPLAY
        AudioFactory audio;    // default: the sound server's default output
    };
    // Called at most once, on a capture thread, with the error that ended the stream.
    using StopHandler = std::function<void(std::exception_ptr)>;

    RecordingStream(platform::ScreenStreamConfiguration screen, bool capturesAudio, StopHandler stopped,
                    Factories factories = {});
    ~RecordingStream();  // stops
    RecordingStream(const RecordingStream&) = delete;
    RecordingStream& operator=(const RecordingStream&) = delete;

    // The writer receives screen frames, and system audio when `audio` is set. Thread: any; for
    // the frames, before start.
    void addOutput(const std::shared_ptr<RecordingWriter>& writer, bool audio);
    // Called at most once, on the sound server's thread, when the desktop's sound stops coming
    // after it was connected. Thread: before connectAudio().
    void setAudioLost(std::function<void()> lost) { audioLost_ = std::move(lost); }
    // Connects the desktop's sound (when the stream captures it) ahead of the picture, so the two
    // can be made ready side by side; buffers reach the audio output once it is added. False when
    // the server or its output cannot be had (logged). Thread: any, once, before startCapture().
    bool connectAudio();
    // Whether the desktop's sound is being read. Thread: after connectAudio() or startCapture().
    bool capturesAudio() const { return audio_ != nullptr; }
    // Starts the picture, and the sound if connectAudio() was not called; a sound that cannot be
    // had leaves only its track out. Throws RecordingStreamError for the picture. Thread: any, once.
    void startCapture();
    // A new filter for the running stream: only the windows left out change. Thread: any.
    void updateContentFilter(const StreamFilter& filter);
    // Thread: any but a capture thread.
    void stopCapture();

private:
    void report(std::exception_ptr error);

    platform::ScreenStreamConfiguration screenConfiguration_;
    bool capturesAudio_ = false;
    StopHandler stopped_;
    Factories factories_;
    std::weak_ptr<RecordingWriter> screenOutput_;
    std::mutex audioOutputMutex_;  // the sound may arrive before its output is added
    std::weak_ptr<RecordingWriter> audioOutput_;
    std::function<void()> audioLost_;
    bool audioTried_ = false;
    std::unique_ptr<platform::ScreenStream> screen_;
    std::unique_ptr<platform::SystemAudioSource> audio_;
    std::mutex reportMutex_;
    bool reported_ = false;
    bool stopping_ = false;
};

// One started recording: what stream set-up hands the controller.
struct RecordingSession {
    ResolvedTarget resolved;
    StreamConfiguration configuration;
    std::pair<int, int> outputSize;
    // The sound tracks the movie has: asked for, and the desktop's reached.
    bool systemAudio = false;
    bool microphone = false;
    std::shared_ptr<RecordingWriter> writer;
    std::unique_ptr<RecordingStream> stream;
};

namespace RecordingStreamSetup {

// Steps from the configuration to a running stream: the desktop's sound connected while the
// working file and the writer (with the effects, which may be none) are made, then the stream's
// outputs and its start. A sound server that cannot be had leaves the movie without that track
// (`systemAudio` false). On any other failure the writer is discarded (its working file deleted)
// and the error rethrown; nothing is left running. `stopped` is the stream's stop report,
// `audioLost` the desktop's sound going away later. Thread: any; it waits on the disk, the window
// system and the sound server, so the controller calls it off the main thread with what
// resolve(), configuration() and screenConfiguration() gave on it.
RecordingSession open(const ResolvedTarget& resolved, const StreamConfiguration& configuration,
                      const platform::ScreenStreamConfiguration& screen,
                      const RecordingPreferences& preferences, std::shared_ptr<FrameEffects> effects,
                      RecordingStream::StopHandler stopped, RecordingStream::Factories factories = {},
                      std::function<void()> audioLost = {});

}  // namespace RecordingStreamSetup

}  // namespace capture::app
