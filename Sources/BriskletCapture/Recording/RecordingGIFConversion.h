#pragma once
// A recording made as a GIF: the saved movie becomes an animated GIF of 15 frames a second, at
// most 960 pixels wide, made on a processing card. On success the GIF replaces the movie (the
// movie and its sidecars are deleted) and arrives through the card; on failure the movie stays and
// arrives as the capture, with a notice saying why. Frames go to the file as they are made, so a
// conversion holds a few frames at a time whatever the length; movies longer than the longest GIF
// the system makes are refused with the video editor's own words and kept as movies.
//
// Thread: start() on the main thread; the conversion runs on the shared task pool and reports
// back on the main thread through the bus.
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "BriskletCapture/Video/GIF/GIFMaker.h"
#include "CaptureCore/Shared/Date.h"
#include "CaptureCore/Shared/MediaItem.h"
#include "CaptureCore/Shared/Url.h"

namespace capture::app {

class AppBus;

namespace RecordingGIFConversion {

struct Services {
    AppBus* bus = nullptr;                // null: AppBus::shared()
    std::function<Date()> now;            // null: the system's date
    std::optional<Url> recordingsFolder;  // none: AppFolders::defaultRecordings()
    // null: GIFMaker::make.
    std::function<Url(const GIFMaker::Request&, const std::function<void(double)>& progress)> make;
};

inline constexpr const char* kTitle = "GIF 만드는 중";
inline constexpr const char* kFailureTitle = "GIF로 바꾸지 못했어요";
inline constexpr const char* kFailurePrefix = "영상은 그대로 저장했어요. ";

// Starts converting the saved movie of `movie`. Thread: main.
void start(const MediaItem& movie, Services services = {});

// Conversions started and not yet ended: while one runs the application does not quit.
// Thread: any.
int running();

// The request for a movie of `duration` seconds: the whole of it at 15 frames a second and at most
// 960 pixels wide. Throws VideoFileError::empty for no positive finite duration and
// VideoFileError::tooLong above GIFPlan::maximumDuration.
GIFMaker::Request request(const Url& movie, std::optional<double> duration);

}  // namespace RecordingGIFConversion

}  // namespace capture::app
