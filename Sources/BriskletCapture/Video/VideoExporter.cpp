#include "BriskletCapture/Video/VideoExporter.h"

#include "CaptureCore/Recording/GIFPlan.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/CancellationError.h"

namespace capture::app {

VideoExportAudioError::VideoExportAudioError(const std::string& detail) : std::runtime_error(kMessage), detail_(detail) {}

RecordingCodec VideoExporter::codec(const VideoExportSettings& settings) {
    // No processor of this platform takes the HEVC branch.
    return RecordingEncoding::codec(settings.recordingFormat(), settings.quality, false);
}

Size VideoExporter::outputSize(const platform::VideoSource& source, const VideoExportSettings& settings) {
    if (settings.format == VideoExportFormat::gif) return GIFPlan::outputSize(source.pixelSize, double(settings.gifMaxWidth));
    return VideoEditorSupport::exportSize(source.pixelSize, settings.size, source.fps, !codec(settings).isHEVC());
}

EncoderSettings VideoExporter::encoderSettings(const platform::VideoSource& source, const VideoExportSettings& settings) {
    return capture::encoderSettings(codec(settings), outputSize(source, settings), int(source.fps), settings.quality);
}

VideoExportResult VideoExporter::run(const VideoExportPlan& plan, const Progress&, const CancellationToken& cancel) {
    // The stages arrive in the next change; until then an export is refused as unsupported.
    if (plan.settings.format == VideoExportFormat::gif) throw VideoFileError(VideoFileError::unsupported);
    if (cancel.isCancelled()) throw CancellationError();
    throw VideoFileError(VideoFileError::unsupported);
}

std::shared_ptr<VideoExporter> VideoExporter::start(VideoExportPlan plan, Progress progress, Completion completion) {
    std::shared_ptr<VideoExporter> job(new VideoExporter());
    TaskPool::shared().run([job, plan = std::move(plan), progress = std::move(progress),
                            completion = std::move(completion)]() mutable {
        Progress onMain;
        if (progress) {
            auto shared = std::make_shared<Progress>(std::move(progress));
            onMain = [shared](double f) { MainActor::post([shared, f] { (*shared)(f); }); };
        }
        std::optional<VideoExportResult> result;
        std::exception_ptr error;
        try {
            result = run(plan, onMain, job->cancel_);
        } catch (...) {
            error = std::current_exception();
        }
        MainActor::post([job, completion = std::move(completion), result = std::move(result), error]() mutable {
            job->running_.store(false);
            if (completion) completion(std::move(result), error);
        });
    });
    return job;
}

void VideoExporter::cancel() { cancel_.cancel(); }

}  // namespace capture::app
