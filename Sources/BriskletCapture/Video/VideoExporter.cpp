#include "BriskletCapture/Video/VideoExporter.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "CaptureCore/Recording/GIFPlan.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Platform/FFmpeg/FFmpegAudioRange.h"
#include "Platform/FFmpeg/FFmpegMovieWriter.h"
#include "Platform/FFmpeg/FFmpegTempo.h"
#include "Platform/FFmpeg/FFmpegVideoFrames.h"

namespace capture::app {

namespace {

using platform::MovieWriterError;

// Workers that convert and treat frames side by side. A profile of treated exports (a zoom, a
// backdrop and a caption) puts the treatment and both conversions at some 25–30 ms of a 4K frame
// against x264's 65–80 % of all the work, and per-thread times of a treated 4K export show no
// worker busier than a quarter of a processor with three of them: two keep pace at every size,
// and every further one holds two BGRA frames (33 MB at 4K) that x264's look-ahead makes better
// use of on a thread of its own.
constexpr int kTreatmentWorkers = 2;
// x264's frame threads, the export's bottleneck: as many as x264 takes for the machine, as the
// ffmpeg tool runs it (each holds frames of its own, some 20 MB at 1080p: the performance notes
// weigh that against the tool's own peak). 0: no cap.
constexpr int kEncoderThreads = 0;
// Decoded frames waiting for a worker, as the decoder made them (3 MB each at 1080p, 12 MB at 4K):
// the workers convert them, so the decoding thread only decodes.
constexpr size_t kDecodedDepth = 2;
// Pictures waiting ahead of the encoder, by their bytes (a 4:2:0 picture is 3 MB at 1080p, 12 MB
// at 4K), within a few frames either way: enough for the encoder never to wait on a worker that
// happens to be slow with one frame.
constexpr int64_t kAheadBytes = 40 << 20;
int64_t picturesAhead(const EncoderSettings& settings) {
    const int64_t bytes = std::max<int64_t>(int64_t(settings.width) * settings.height * 3 / 2, 1);
    return std::clamp<int64_t>(kAheadBytes / bytes, 2, 6);
}
// Mixed sound in blocks of 100 ms, at most five seconds of it ahead of the encoder.
constexpr int kAudioBlock = 4800;
constexpr size_t kAudioDepth = 50;
constexpr int kRate = platform::FFmpegAudioRange::kSampleRate;
// How often a waiting stage looks at the caller's cancel flag.
constexpr auto kCancelPoll = std::chrono::milliseconds(20);

// The settings' rule (threads by the pixel rate, and no more than some 50 megapixels being encoded
// at once, made for recordings that must keep memory for the screen) leaves x264 at seven threads
// at 1080p and six at 4K: half the speed of the ffmpeg tool, which lets x264 take one and a half
// per processor. No stage of an export but x264 comes near a whole processor, so its frame
// threads set the pace, on a busy machine most of all, where each thread is a share of the
// processors: a thread per processor and one more, short of the tool's count only as far as the
// open window's preview must fit beside x264 within the tool's peak. x264's look-ahead runs on a
// thread of its own, as the tool runs it, treated or not: on the encoding thread it held a
// treated 4K export at a fifth slower for the bframes + 1 frames it saves, which the third worker
// no longer holds. 0: the rule's.
int exportEncoderThreads(int processors) { return processors <= 0 ? 0 : processors + 1; }

int64_t nanoseconds(double seconds) { return int64_t(std::llround(seconds * 1e9)); }

// The writer's failure: a full disk or a folder that refuses the file is the system's reason (told
// as such), anything else the writer's.
[[noreturn]] void throwWriteFailure(const MovieWriterError& e, VideoFileError::Code otherwise) {
    switch (platform::movieErrorReason(e.code)) {
        case platform::MovieErrorReason::diskFull:
        case platform::MovieErrorReason::permission:
            throw std::system_error(-e.code, std::generic_category(), e.what());
        default:
            throw VideoFileError(otherwise);
    }
}

// A stage's failure to read the source: the movie itself is gone or damaged when FFmpeg's reason
// says so, whichever stage noticed first; else the stage's own error.
std::exception_ptr readFailure(const MovieWriterError& e, std::exception_ptr otherwise) {
    switch (platform::movieErrorReason(e.code)) {
        case platform::MovieErrorReason::damaged:
        case platform::MovieErrorReason::missing:
        case platform::MovieErrorReason::permission:
            return std::make_exception_ptr(VideoSourceReadError(e.what(), e.code));
        default:
            return otherwise;
    }
}

struct VideoItem {
    int64_t index = 0;
    double time = 0;                               // seconds of the finished movie
    platform::FFmpegVideoFrames::Decoded decoded;  // as the decoder made it
    // As it is encoded: the decoded picture itself when nothing changes it, else the treated frame
    // converted by the worker, so a frame waiting for the encoder holds its 4:2:0 picture (3 MB at
    // 1080p) rather than its BGRA pixels (8 MB), and the conversion runs beside the encoder
    // instead of before it.
    platform::FFmpegMovieWriter::Picture picture;
};

struct AudioBlock {
    int64_t position = 0;  // frames of the finished movie's sound before it
    std::vector<float> samples;
};

// Everything the stages share, behind one lock.
struct Pipeline {
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    std::exception_ptr error;

    std::deque<VideoItem> decoded;
    bool decodingDone = false;
    std::map<int64_t, VideoItem> treated;
    int64_t nextToEncode = 0;
    int64_t ahead = 2;            // pictures the workers may have ready past the next to encode
    int64_t framesAsDecoded = 0;  // pictures the encoder took as they were decoded

    std::deque<AudioBlock> audio;
    bool audioDone = false;

    // The first failure wins; every stage then stops.
    void fail(std::exception_ptr e) {
        std::lock_guard lock(mutex);
        if (!error) error = e;
        stop = true;
        changed.notify_all();
    }
    void halt() {
        std::lock_guard lock(mutex);
        stop = true;
        changed.notify_all();
    }
};

// The frames of the finished movie: index n shows at n / fps, for every n whose time lies in the
// composition's video.
struct FrameRange {
    int64_t first = 0, end = 0;
};
FrameRange frameRange(const VideoComposition& c, int64_t fps) {
    const double begin = c.outputStart(c.video), length = c.outputDuration(c.video);
    FrameRange r;
    r.first = int64_t(std::ceil(begin * double(fps) - 1e-6));
    r.end = std::max(r.first + 1, int64_t(std::ceil((begin + length) * double(fps) - 1e-6)));
    return r;
}

// Decodes only: the workers convert, so this thread keeps up with x264 at 4K too.
void decodeStage(Pipeline& p, const VideoComposition& c, FrameRange range, int64_t fps) {
    try {
        const double from = double(c.video.sourceStart) / double(kCompositionTimescale);
        platform::FFmpegVideoFrames frames(c.video.path, c.video.streamIndex, from, c.rotation);
        const double last = from + double(c.video.duration) / double(kCompositionTimescale);
        for (int64_t n = range.first; n < range.end; ++n) {
            const double t = double(n) / double(fps);
            const double source = c.sourceTime(c.video, t).value_or(n == range.first ? from : last);
            platform::FFmpegVideoFrames::Decoded frame = frames.decodedAt(source);
            if (!frame) throw VideoFileError(VideoFileError::empty);
            std::unique_lock lock(p.mutex);
            p.changed.wait(lock, [&] { return p.stop || p.decoded.size() < kDecodedDepth; });
            if (p.stop) return;
            p.decoded.push_back(VideoItem{n, t, std::move(frame), {}});
            p.changed.notify_all();
        }
    } catch (const MovieWriterError& e) {
        logEvent("video", std::string("export decoding: ") + e.what(), Diagnostics::Level::error);
        p.fail(readFailure(e, std::make_exception_ptr(VideoFileError(VideoFileError::unsupported))));
        return;
    } catch (...) {
        p.fail(std::current_exception());
        return;
    }
    std::lock_guard lock(p.mutex);
    p.decodingDone = true;
    p.changed.notify_all();
}

// `asDecoded`: nothing changes the picture (no treatment, an upright movie), so a decoded frame
// that already is what the encoder takes goes to it as it is, without the round trip through BGRA.
void treatmentStage(Pipeline& p, const VideoTreatment& treatment, int rotation, bool asDecoded,
                    const std::shared_ptr<ImageBufferPool>& decodedPool, const std::shared_ptr<ImageBufferPool>& pool,
                    platform::FFmpegMovieWriter& writer) {
    const bool treats = treatment.hasEffect();
    platform::FFmpegVideoFrames::Converter converter(rotation, decodedPool);
    try {
        for (;;) {
            VideoItem item;
            {
                std::unique_lock lock(p.mutex);
                p.changed.wait(lock, [&] { return p.stop || !p.decoded.empty() || p.decodingDone; });
                if (p.stop || p.decoded.empty()) return;
                item = std::move(p.decoded.front());
                p.decoded.pop_front();
                p.changed.notify_all();
            }
            if (asDecoded) item.picture = writer.asDecoded(item.decoded.get());
            const bool direct = bool(item.picture);
            if (!direct) {
                Image frame;
                try {
                    frame = converter.convert(item.decoded.get());
                } catch (const MovieWriterError& e) {
                    logEvent("video", std::string("export decoding: ") + e.what(), Diagnostics::Level::error);
                    p.fail(std::make_exception_ptr(VideoFileError(VideoFileError::unsupported)));
                    return;
                }
                item.decoded.reset();  // the decoder may reuse its planes while this frame is treated
                std::optional<TreatedRows> rows;
                if (treats) rows.emplace(treatment, frame, item.time);
                const bool changed = rows && rows->changes();
                // A treated frame of the movie's size is converted band by band as it is drawn:
                // no whole treated frame is held or read back from memory.
                if (changed)
                    item.picture = writer.convertVideoRows(frame.width(), frame.height(),
                                                           [&](int y, uint32_t* row) { rows->draw(y, row); });
                if (!item.picture) item.picture = writer.convertVideo(changed ? treatment.apply(frame, item.time, pool) : frame);
            }  // both the decoded and the converted pixels go back to their pools here
            item.decoded.reset();
            std::unique_lock lock(p.mutex);
            // The frame the encoder wants next is never held back, so the window always moves.
            p.changed.wait(lock, [&] { return p.stop || item.index < p.nextToEncode + p.ahead; });
            if (p.stop) return;
            if (direct) ++p.framesAsDecoded;
            const int64_t index = item.index;
            p.treated.emplace(index, std::move(item));
            p.changed.notify_all();
        }
    } catch (...) {
        p.fail(std::current_exception());
    }
}

// Each track's part of the sound, laid on the untimed time line at its place with its gain.
struct MixTrack {
    std::unique_ptr<platform::FFmpegAudioRange> range;
    const std::string* path = nullptr;
    int64_t offset = 0;  // frames on the untimed time line before the track begins
    float gain = 0;
};

void audioStage(Pipeline& p, const VideoComposition& c, const AudioMix& mix) {
    // The file being read when a failure comes: the movie's own (it is gone or damaged) or a sound
    // file beside it (the sound cannot be made).
    const std::string* reading = nullptr;
    try {
        std::vector<MixTrack> tracks;
        int64_t total = 0;
        for (size_t i = 0; i < c.audio.size(); ++i) {
            const CompositionTrack& t = c.audio[i].track;
            reading = &t.path;
            MixTrack m;
            m.range = std::make_unique<platform::FFmpegAudioRange>(
                t.path, t.streamIndex, double(t.sourceStart) / double(kCompositionTimescale),
                double(t.duration) / double(kCompositionTimescale));
            m.offset = t.insertAt * kRate / kCompositionTimescale;
            m.gain = i < mix.inputs.size() ? mix.inputs[i].volume : 0.0f;
            m.path = &t.path;
            total = std::max(total, m.offset + m.range->length());
            tracks.push_back(std::move(m));
        }
        reading = nullptr;
        const double speed = c.speed;
        std::unique_ptr<platform::FFmpegTempo> tempo;
        if (!platform::FFmpegTempo::stages(speed).empty()) tempo = std::make_unique<platform::FFmpegTempo>(speed);
        // The finished sound is exactly as long as the retimed stretch, whatever the filter's
        // rounding at its ends.
        const auto wanted = int64_t(std::llround(double(total) / speed));
        int64_t produced = 0;
        auto hand = [&](std::vector<float>&& samples) {
            int64_t frames = int64_t(samples.size() / 2);
            frames = std::min(frames, wanted - produced);
            if (frames <= 0) return true;
            samples.resize(size_t(frames) * 2);
            std::unique_lock lock(p.mutex);
            p.changed.wait(lock, [&] { return p.stop || p.audio.size() < kAudioDepth; });
            if (p.stop) return false;
            p.audio.push_back(AudioBlock{produced, std::move(samples)});
            produced += frames;
            p.changed.notify_all();
            return true;
        };
        std::vector<float> mixed(size_t(kAudioBlock) * 2), part(size_t(kAudioBlock) * 2);
        for (int64_t at = 0; at < total;) {
            {
                std::lock_guard lock(p.mutex);
                if (p.stop) return;
            }
            const int n = int(std::min<int64_t>(kAudioBlock, total - at));
            std::fill(mixed.begin(), mixed.begin() + n * 2, 0.0f);
            for (MixTrack& m : tracks) {
                const int64_t begin = std::max(at, m.offset), end = std::min(at + n, m.offset + m.range->length());
                if (end <= begin) continue;
                reading = m.path;
                const int got = m.range->read(part.data(), int(end - begin));
                float* into = mixed.data() + (begin - at) * 2;
                for (int i = 0; i < got * 2; ++i) into[i] += m.gain * part[size_t(i)];
            }
            reading = nullptr;
            at += n;
            std::vector<float> out;
            if (tempo) {
                tempo->push(mixed.data(), n, out);
            } else {
                out.assign(mixed.begin(), mixed.begin() + n * 2);
            }
            if (!out.empty() && !hand(std::move(out))) return;
        }
        if (tempo) {
            std::vector<float> rest;
            tempo->finish(rest);
            if (!rest.empty() && !hand(std::move(rest))) return;
        }
        // A stretch that came out short is completed with silence, so sound and picture end together.
        while (produced < wanted) {
            const auto n = std::min<int64_t>(kAudioBlock, wanted - produced);
            if (!hand(std::vector<float>(size_t(n) * 2, 0.0f))) return;
        }
    } catch (const MovieWriterError& e) {
        logEvent("video", std::string("export sound: ") + e.what(), Diagnostics::Level::error);
        const std::exception_ptr sound = std::make_exception_ptr(VideoExportAudioError(e.what()));
        p.fail(reading && *reading == c.video.path ? readFailure(e, sound) : sound);
        return;
    } catch (...) {
        p.fail(std::current_exception());
        return;
    }
    std::lock_guard lock(p.mutex);
    p.audioDone = true;
    p.changed.notify_all();
}

// Fractions for the caller, at most one per percent and never 1 before the end.
class ProgressSteps {
public:
    ProgressSteps(const VideoExporter::Progress& progress, double duration) : progress_(progress), duration_(duration) {}
    void report(double seconds) {
        if (!progress_ || !(duration_ > 0) || !std::isfinite(seconds)) return;
        const double fraction = std::clamp(seconds / duration_, 0.0, 0.99);
        if (fraction < last_ + 0.01) return;
        last_ = fraction;
        progress_(fraction);
    }
    void finish() {
        if (progress_) progress_(1.0);
    }

private:
    const VideoExporter::Progress& progress_;
    double duration_;
    double last_ = -1;
};

// The stages' threads: stopped and joined however the export ends.
class Stages {
public:
    explicit Stages(Pipeline& p) : p_(p) {}
    ~Stages() { stop(); }
    template <class F>
    void spawn(F&& f) {
        threads_.emplace_back(std::forward<F>(f));
    }
    void stop() {
        p_.halt();
        for (auto& t : threads_)
            if (t.joinable()) t.join();
        threads_.clear();
    }

private:
    Pipeline& p_;
    std::vector<std::thread> threads_;
};

// The working file goes unless the export hands it over.
struct WorkingFile {
    std::string path;
    bool kept = false;
    ~WorkingFile() {
        if (!kept) ::unlink(path.c_str());
    }
};

}  // namespace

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

VideoExportResult VideoExporter::run(const VideoExportPlan& plan, const Progress& progress, const CancellationToken& cancel) {
    if (!isMovie(plan.settings.format)) throw VideoFileError(VideoFileError::unsupported);
    const platform::VideoComposer::Built built =
        platform::VideoComposer::build(plan.source, plan.map, plan.audio, false);
    const VideoComposition& composition = built.composition;
    const std::optional<AudioMix> mix = built.audioMix(plan.audio);
    const bool hasAudio = mix.has_value();
    const int64_t fps = std::max<int64_t>(plan.source.fps, 1);
    const EncoderSettings settings = encoderSettings(plan.source, plan.settings);
    if (cancel.isCancelled()) throw CancellationError();

    // Whether the decoded pictures may go to the encoder as they are (each frame still has to be
    // 4:2:0 in BT.709's limited range, which the writer checks).
    const bool asDecoded = plan.passDecodedPictures && !plan.treatment.hasEffect() && composition.rotation == 0 &&
                           int(plan.source.pixelSize.width) == settings.width &&
                           int(plan.source.pixelSize.height) == settings.height;
    const int processors = int(std::thread::hardware_concurrency());

    WorkingFile file{VideoFiles::workingFile(fileExtension(plan.settings.format)).path()};
    std::unique_ptr<platform::FFmpegMovieWriter> writer;
    try {
        platform::FFmpegMovieWriter::Configuration configuration{
            file.path, plan.settings.recordingFormat(), settings, hasAudio ? 1 : 0, RecordingEncoding::mixedAudioBitrate,
            kEncoderThreads, false};
        configuration.encoderThreads = exportEncoderThreads(processors);
        // The export asks for the average bit rate only; bounding its peaks as a recording does
        // made x264's threads wait on one another (the tool given the same bounds took a sixth
        // longer).
        configuration.boundedPeakRate = false;
        writer = std::make_unique<platform::FFmpegMovieWriter>(configuration);
    } catch (const MovieWriterError& e) {
        logEvent("video", std::string("export writer: ") + e.what(), Diagnostics::Level::error);
        throwWriteFailure(e, VideoFileError::unsupported);
    }

    Pipeline p;
    const FrameRange range = frameRange(composition, fps);
    p.nextToEncode = range.first;
    p.audioDone = !hasAudio;
    // Frames of one size for the whole movie: the decoder's and the treatment's outputs each come
    // back to a pool once the worker has converted them for the encoder.
    const int workers = kTreatmentWorkers;
    p.ahead = picturesAhead(settings);
    auto decodedPool = std::make_shared<ImageBufferPool>(size_t(workers) + 1);
    auto treatedPool = std::make_shared<ImageBufferPool>(size_t(workers) + 1);
    {
        Stages stages(p);
        stages.spawn([&] { decodeStage(p, composition, range, fps); });
        for (int i = 0; i < workers; ++i)
            stages.spawn([&] {
                treatmentStage(p, plan.treatment, composition.rotation, asDecoded, decodedPool, treatedPool, *writer);
            });
        if (hasAudio) stages.spawn([&] { audioStage(p, composition, *mix); });

        ProgressSteps steps(progress, composition.duration());
        try {
            for (;;) {
                std::optional<VideoItem> video;
                std::optional<AudioBlock> audio;
                {
                    std::unique_lock lock(p.mutex);
                    for (;;) {
                        if (cancel.isCancelled()) {
                            p.stop = true;
                            p.changed.notify_all();
                            throw CancellationError();
                        }
                        if (p.error) std::rethrow_exception(p.error);
                        const bool videoDone = p.nextToEncode >= range.end;
                        if (videoDone && p.audioDone && p.audio.empty()) break;
                        const auto next = p.treated.find(p.nextToEncode);
                        const bool videoReady = next != p.treated.end();
                        const double videoTime = videoReady ? next->second.time : double(p.nextToEncode) / double(fps);
                        // Sound up to the next picture goes first, so the file interleaves as it is written.
                        if (!p.audio.empty() && (videoDone || double(p.audio.front().position) / kRate <= videoTime)) {
                            audio = std::move(p.audio.front());
                            p.audio.pop_front();
                            p.changed.notify_all();
                            break;
                        }
                        if (videoReady && (p.audioDone || !p.audio.empty())) {
                            video = std::move(next->second);
                            p.treated.erase(next);
                            ++p.nextToEncode;
                            p.changed.notify_all();
                            break;
                        }
                        p.changed.wait_for(lock, kCancelPoll);
                    }
                }
                if (audio) {
                    writer->writeAudio(0, audio->samples.data(), int(audio->samples.size() / 2), kRate, 2,
                                       int64_t(std::llround(double(audio->position) * 1e9 / kRate)));
                } else if (video) {
                    writer->writeVideo(video->picture, nanoseconds(video->time));
                    const double shown = video->time + 1.0 / double(fps);
                    video.reset();  // the frame's memory goes back to its pool before the next one is wanted
                    steps.report(shown);
                } else {
                    break;
                }
            }
            stages.stop();
            if (cancel.isCancelled()) throw CancellationError();
            writer->finish();
        } catch (const MovieWriterError& e) {
            logEvent("video", std::string("export encoding: ") + e.what(), Diagnostics::Level::error);
            throwWriteFailure(e, VideoFileError::writerFailed);
        }
        VideoExportResult result;
        result.url = Url::fileURL(file.path);
        result.width = writer->width();
        result.height = writer->height();
        result.codec = settings.codec;
        result.duration = composition.duration();
        result.hasAudio = hasAudio;
        result.framesAsDecoded = p.framesAsDecoded;
        writer.reset();
        file.kept = true;
        steps.finish();
        return result;
    }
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
