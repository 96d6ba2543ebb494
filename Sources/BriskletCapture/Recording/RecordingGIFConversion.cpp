#include "BriskletCapture/Recording/RecordingGIFConversion.h"

#include <unistd.h>

#include <cmath>
#include <exception>

#include "BriskletCapture/Recording/RecordingFinisher.h"
#include "BriskletCapture/Services/AppBus.h"
#include "CaptureCore/Recording/GIFPlan.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture::app::RecordingGIFConversion {

namespace {

std::atomic<int> runningCount{0};

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const VideoFileError& e) {
        return std::string(e.errorDescription());
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "알 수 없는 오류가 발생했어요.";
    }
}

struct Outcome {
    std::exception_ptr error;
    Url gif;
};

}  // namespace

int running() { return runningCount.load(); }

GIFMaker::Request request(const Url& movie, std::optional<double> duration) {
    if (!duration || !std::isfinite(*duration) || *duration <= 0) throw VideoFileError(VideoFileError::empty);
    if (*duration > GIFPlan::maximumDuration) throw VideoFileError(VideoFileError::tooLong);
    GIFMaker::Request r;
    r.movie = movie;
    r.start = 0;
    r.end = *duration;
    r.speed = 1;
    r.fps = GIFPlan::defaultFPS;
    r.maximumWidth = GIFPlan::maximumWidth;
    return r;
}

void start(const MediaItem& movie, Services services) {
    AppBus* bus = services.bus ? services.bus : &AppBus::shared();
    const Uuid job = Uuid::random();
    ++runningCount;
    bus->showProcessing(job, kTitle, 0);

    TaskPool::shared().run([movie, services, bus, job] {
        Outcome outcome;
        try {
            const GIFMaker::Request r = request(movie.url, movie.duration);
            auto progress = [bus, job](double fraction) {
                MainActor::post([bus, job, fraction] { bus->showProcessing(job, kTitle, fraction); });
            };
            const Url working = services.make ? services.make(r, progress) : GIFMaker::make(r, progress);
            const Date now = services.now ? services.now() : Date::systemNow();
            const Url folder = services.recordingsFolder ? *services.recordingsFolder : AppFolders::defaultRecordings();
            // A GIF that cannot be kept stays in the working folder, where a later launch sweeps it.
            outcome.gif = VideoFiles::keep(working, folder, RecordingFinisher::kPrefix, now);

            const std::string name = movie.url.lastPathComponent();
            const Url metadata = AppFolders::recordingMetadata();
            ::unlink(movie.url.path().c_str());
            ::unlink(metadata.appending(name + ".mouse.json").path().c_str());
            ::unlink(metadata.appending(name + ".tracks.mov").path().c_str());
        } catch (...) {
            outcome.error = std::current_exception();
        }

        MainActor::post([movie, services, bus, job, outcome] {
            if (outcome.error) {
                const std::string text = describe(outcome.error);
                logEvent("recording", "gif failed: " + text, Diagnostics::Level::error);
                bus->endProcessing(job, std::nullopt);
                bus->notify(kFailureTitle, std::string(kFailurePrefix) + text);
                bus->captured(movie);
            } else {
                MediaItem gif;
                gif.id = Uuid::random();
                gif.url = outcome.gif;
                gif.kind = MediaItem::Kind::gif;
                gif.source = MediaItem::Source::recording;
                gif.created = services.now ? services.now() : Date::systemNow();
                if (movie.pixelSize) gif.pixelSize = GIFPlan::outputSize(*movie.pixelSize, GIFPlan::maximumWidth);
                gif.duration = movie.duration;
                gif.screenRect = movie.screenRect;
                bus->endProcessing(job, gif);
            }
            --runningCount;
        });
    });
}

}  // namespace capture::app::RecordingGIFConversion
