#include "BriskletCapture/Video/GIF/GIFMaker.h"

#include <unistd.h>

#include "CaptureCore/Files/Codecs/ExifMetadata.h"
#include "CaptureCore/Files/Codecs/GifWriter.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Imaging/ImageResampler.h"
#include "Platform/FFmpeg/FFmpegFrameGenerator.h"
#include "Platform/FFmpeg/FFmpegMovieWriter.h"

namespace capture::app::GIFMaker {

Url make(const Request& request, const std::function<void(double)>& progress, const std::atomic<bool>* cancel) {
    std::unique_ptr<platform::FFmpegFrameGenerator> generator;
    try {
        generator = std::make_unique<platform::FFmpegFrameGenerator>(request.movie.path());
    } catch (const platform::MovieWriterError& e) {
        logEvent("recording", std::string("gif source: ") + e.what(), Diagnostics::Level::warning);
        throw VideoFileError(VideoFileError::unsupported);
    }
    const bool turned = request.rotation == 90 || request.rotation == 270;
    const Size stored = generator->sourceSize();
    const Size shown = turned ? Size{stored.height, stored.width} : stored;
    const Size output = GIFPlan::outputSize(shown, request.maximumWidth);
    if (!(output.width > 0)) throw VideoFileError(VideoFileError::empty);
    const bool treated = request.treatment && request.treatment->hasEffect();
    // A treated frame is drawn at the movie's size (corner radius and caption are in its pixels)
    // and scaled afterwards; a plain one is scaled while it is converted, in its stored turn.
    if (!treated) generator->setOutputSize(turned ? Size{output.height, output.width} : output);
    const int orientation = request.rotation == 90 ? 6 : request.rotation == 180 ? 3 : request.rotation == 270 ? 8 : 1;
    const GIFPlan plan(request.start, request.end, request.speed, request.fps);

    const Url file = VideoFiles::workingFile("gif");
    const std::string path = file.path();
    try {
        GifWriter gif(path, int(output.width), int(output.height), 0);
        // Each frame goes to the writer as the part where it differs from the one before, so a
        // recording of a still screen with a moving pointer holds and compares the pointer, not
        // the screen, on its way to the file.
        Image shown;
        OrderedFrameSink<Image> sink(plan.interval, [&](Image frame, double delay) {
            if (shown.isNull()) {
                gif.addFrame(frame, delay);
            } else {
                const auto area = GifWriter::changedArea(shown, frame).value_or(GifWriter::Area{0, 0, 1, 1});
                gif.addFrame(frame.cropped(Rect(area.left, area.top, area.width, area.height)), delay, area.left,
                             area.top);
            }
            shown = std::move(frame);
        });
        const int total = int(plan.times.size());
        double lastReport = 0;
        for (int index = 0; index < total; ++index) {
            if (cancel && cancel->load()) throw CancellationError();
            std::optional<Image> frame;
            try {
                frame = generator->frame(plan.times[size_t(index)], GIFPlan::tolerance);
                if (frame && orientation != 1)
                    frame = Image(ExifMetadata::oriented(frame->copyPixels(), orientation));
                if (frame && treated) {
                    const Image drawn = request.treatment->apply(*frame, plan.times[size_t(index)]);
                    frame = Image(ImageResampler::resized(drawn, int(output.width), int(output.height),
                                                          ImageResampler::Filter::bilinear));
                }
            } catch (const platform::MovieWriterError&) {
                frame.reset();  // a frame that cannot be decoded lends its time to its neighbour
            }
            sink.receive(std::move(frame), index);
            const double fraction = double(index + 1) / total;
            if (progress && (index + 1 == total || fraction - lastReport >= 0.02)) {
                lastReport = fraction;
                progress(fraction);
            }
        }
        // Every index is handed in, in order, by this loop, so no frame can be left waiting for one
        // that never comes.
        if (!sink.finish()) throw VideoFileError(VideoFileError::empty);
        gif.finish();
    } catch (const GifWriteError& e) {
        ::unlink(path.c_str());
        logEvent("recording", std::string("gif failed: ") + e.what(), Diagnostics::Level::error);
        throw VideoFileError(VideoFileError::writerFailed);
    } catch (...) {
        ::unlink(path.c_str());
        throw;
    }
    return file;
}

}  // namespace capture::app::GIFMaker
