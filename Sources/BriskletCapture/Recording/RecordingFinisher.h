#pragma once
// What happens to a recording once it ends, whether the user stopped it or the stream stopped by
// itself: the sources stopped, the chrome closed, the movie finished, two audio tracks mixed into
// one (both kept apart in the ".tracks.mov" sidecar), the movie kept in the recordings folder under
// its dated name (never replacing a file), the mouse path stored beside it, the controller back to
// idle, and the movie announced, or handed on to become a GIF.
//
// A keep that fails loses nothing: the movie goes to the first fallback folder that takes it
// (the videos folder, then the home folder), where it is announced like any movie (card, history)
// with a notice of the folder; or it stays in the working folder, and the failure's notice says
// which file it is.
//
// Thread: start() and every hook on the main thread. The waits (stream stop, writer finish,
// mixdown) and every file move run on the shared task pool, so the UI thread never waits on disk.
//
// Usage: RecordingFinisher::start(std::move(handover), hooks);
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Services/AppSound.h"
#include "CaptureCore/Recording/MediaTime.h"
#include "CaptureCore/Recording/RecordingEncoding.h"
#include "CaptureCore/Shared/Date.h"
#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/MediaItem.h"
#include "CaptureCore/Shared/Url.h"

namespace capture::app {

class AppBus;
class RecordingEffects;
class RecordingStream;
class RecordingWriter;

namespace RecordingFinisher {

// What the controller gives up when its recording ends; it keeps none of it.
struct Handover {
    std::shared_ptr<RecordingStream> stream;  // may be null
    bool stopStream = true;                   // false: the stream already stopped by itself
    std::shared_ptr<RecordingWriter> writer;
    std::shared_ptr<RecordingEffects> effects;  // may be null: no pointer path then
    MediaTime stopTime;                         // host clock, when stop was pressed
    RecordingFileFormat format = RecordingFileFormat::mp4;
    int fps = 30;
    Size outputSize;
    std::optional<Rect> area;  // global points
    RecordingOutput output = RecordingOutput::video;
};

// The controller's side. Every hook runs on the main thread; a null hook is skipped.
struct Hooks {
    // Clears the microphone's sink under its lock and stops it, before the writer finishes.
    std::function<void()> stopMicrophone;
    std::function<void()> closeChrome;
    // Clock reset, state idle, the state-change callback when the state changed.
    std::function<void()> returnToIdle;
    // The GIF road (output gif): the movie's item, after returnToIdle.
    std::function<void(const MediaItem&)> makeGIF;
};

struct Services {
    AppBus* bus = nullptr;                        // null: AppBus::shared()
    std::function<void(AppSound::Case)> play;     // null: AppSound::play
    std::function<Date()> now;                    // null: the system's date
    std::optional<Url> recordingsFolder;          // none: AppFolders::defaultRecordings()
    std::optional<std::vector<Url>> fallbackFolders;  // none: the videos folder, then the home folder
};

inline constexpr const char* kPrefix = "브리스클릿 녹화";
inline constexpr const char* kFailureTitle = "녹화 저장을 마치지 못했어요";
inline constexpr const char* kKeptAsideTitle = "녹화를 다른 폴더에 저장했어요";
inline constexpr const char* kDroppedTitle = "일부 프레임을 제때 녹화하지 못했어요";

// Starts the finishing work and returns at once. Thread: main.
void start(Handover handover, Hooks hooks, Services services = {});

// The notice detail of a movie that lost frames to a busy machine.
std::string droppedDetail(int frames);

// The notice detail of a movie kept in a fallback folder.
std::string keptAsideDetail(const Url& folder);

// The notice detail of a failed save: the error's words and, when the movie survived, where it is.
std::string failureDetail(const std::string& described, const std::optional<Url>& movie);

}  // namespace RecordingFinisher

}  // namespace capture::app
