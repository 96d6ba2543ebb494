#include "BriskletCapture/Recording/RecordingStream.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Recording/RecordingErrors.h"
#include "CaptureCore/Recording/RecordingGeometry.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Platform/Pulse/PulseSystemAudio.h"
#include "Platform/WindowSystem.h"
#include "Platform/X11/PanelWindowHints.h"

namespace capture::app {

namespace {

double roundedAway(double v) {
    return std::round(v);
}

Size scaled(Size size, double scale) {
    return Size{roundedAway(size.width * scale), roundedAway(size.height * scale)};
}

std::optional<ScreenSource::Display> displayWithId(uint32_t id) {
    for (const ScreenSource::Display& d : ScreenSource::displays())
        if (d.id == id) return d;
    return std::nullopt;
}

// The scale of the display holding the larger part of a window; the first display wins a tie.
double windowScale(const Rect& rect, const std::vector<ScreenSource::Display>& displays) {
    double scale = 1.0, best = -1;
    for (const ScreenSource::Display& d : displays) {
        Rect overlap = d.frame.intersection(rect);
        double area = overlap.isNull() ? 0 : overlap.width() * overlap.height();
        if (area > best) {
            best = area;
            scale = d.scale;
        }
    }
    return scale;
}

std::optional<RecordingSourceArea> regionSource(const Rect& area, const std::vector<ScreenSource::Display>& displays) {
    std::vector<Rect> frames;
    std::vector<double> scales;
    for (const ScreenSource::Display& d : displays) {
        frames.push_back(d.frame);
        scales.push_back(d.scale);
    }
    return RecordingGeometry::sourceArea(area, frames, scales);
}

}  // namespace

namespace RecordingStreamSetup {

StreamFilter displayFilter(uint32_t displayId, bool includeOwnApp,
                           const std::vector<int64_t>& chromeWindowNumbers) {
    StreamFilter filter;
    filter.kind = StreamFilter::Kind::display;
    if (!includeOwnApp) {
        ScreenSource::Content content = ScreenSource::content();
        platform::MonitorInfo monitor = ScreenSource::resolveDisplay(displayId, content, true);
        ScreenSource::Filter own = ScreenSource::filter(monitor, content);
        filter.display = own.display;
        filter.excluded = own.excluded;
        return filter;
    }
    // Fresh content: a panel shown a moment ago must be in it to be left out.
    ScreenSource::Content content = ScreenSource::load(false);
    auto monitor = std::find_if(content->monitors.begin(), content->monitors.end(),
                                [&](const platform::MonitorInfo& m) { return m.id == displayId; });
    if (monitor == content->monitors.end()) throw CaptureFileError(CaptureFileError::noAvailableContent);
    filter.display = *monitor;
    for (const platform::WindowInfo& w : content->windows) {
        const bool chrome =
            std::any_of(chromeWindowNumbers.begin(), chromeWindowNumbers.end(),
                        [&](int64_t n) { return n == int64_t(w.id) || n == int64_t(w.topLevel); });
        if (chrome) filter.excluded.push_back(w.id);
    }
    return filter;
}

ResolvedTarget resolve(const RecordingTarget& target, const RecordingPreferences& preferences,
                       const std::vector<int64_t>& chromeWindowNumbers) {
    const std::vector<ScreenSource::Display> displays = ScreenSource::displays();
    ResolvedTarget resolved;
    switch (target.kind) {
        case RecordingTarget::Kind::window: {
            if (!target.window) throw CaptureFileError(CaptureFileError::noAvailableContent);
            const Rect rect = target.window->rect;
            const double scale = windowScale(rect, displays);
            resolved.filter.kind = StreamFilter::Kind::window;
            resolved.filter.window = target.window->source.id;
            resolved.pixelSize = scaled(rect.size, scale);
            resolved.area = rect;
            resolved.isWindow = true;
            return resolved;
        }
        case RecordingTarget::Kind::display: {
            if (!target.display) throw CaptureFileError(CaptureFileError::noAvailableContent);
            std::optional<ScreenSource::Display> now = displayWithId(target.display->id);
            if (!now) throw CaptureFileError(CaptureFileError::noAvailableContent);
            resolved.filter = displayFilter(now->id, preferences.includeOwnApp, chromeWindowNumbers);
            resolved.pixelSize = scaled(now->frame.size, now->scale);
            resolved.area = now->frame;
            return resolved;
        }
        case RecordingTarget::Kind::region: {
            std::optional<RecordingSourceArea> source = regionSource(target.area, displays);
            if (!source) throw RecordingErrors::Failure(RecordingErrors::Failure::offScreen);
            resolved.filter = displayFilter(displays[source->displayIndex].id, preferences.includeOwnApp,
                                            chromeWindowNumbers);
            resolved.pixelSize = source->pixelSize;
            resolved.sourceRect = source->sourceRect;
            resolved.area = source->globalRect;
            return resolved;
        }
    }
    throw CaptureFileError(CaptureFileError::noAvailableContent);
}

std::optional<Size> sourcePixels(const RecordingTarget& target) {
    const std::vector<ScreenSource::Display> displays = ScreenSource::displays();
    switch (target.kind) {
        case RecordingTarget::Kind::window:
            if (!target.window) return std::nullopt;
            return scaled(target.window->rect.size, windowScale(target.window->rect, displays));
        case RecordingTarget::Kind::display:
            if (!target.display) return std::nullopt;
            for (const ScreenSource::Display& d : displays)
                if (d.id == target.display->id) return scaled(d.frame.size, d.scale);
            return std::nullopt;
        case RecordingTarget::Kind::region:
            if (std::optional<RecordingSourceArea> source = regionSource(target.area, displays))
                return source->pixelSize;
            return std::nullopt;
    }
    return std::nullopt;
}

StreamConfiguration configuration(const ResolvedTarget& resolved, const RecordingPreferences& preferences) {
    StreamConfiguration c;
    auto [width, height] =
        RecordingEncoding::outputSize(resolved.pixelSize, preferences.fps, preferences.maxResolution);
    c.width = int(width);
    c.height = int(height);
    c.scalesToFit = double(c.width) < roundedAway(resolved.pixelSize.width) - 1;
    c.sourceRect = resolved.sourceRect;
    c.fps = std::max(1, preferences.fps);
    c.queueDepth = RecordingEncoding::queueDepth(preferences.fps);
    c.showsCursor = preferences.cursor;
    c.capturesAudio = preferences.systemAudio;
    return c;
}

RecordingWriter::Configuration writerConfiguration(const Url& file, const RecordingPreferences& preferences,
                                                   const StreamConfiguration& stream) {
    RecordingWriter::Configuration w;
    w.url = file;
    w.fileType = preferences.format;
    w.width = stream.width;
    w.height = stream.height;
    w.fps = stream.fps;
    // This machine never counts as one that may use HEVC.
    w.codec = RecordingEncoding::codec(preferences.format, preferences.quality, false);
    w.quality = preferences.quality;
    w.systemAudio = preferences.systemAudio;
    w.microphone = preferences.microphone;
#ifdef BRISKLET_TEST_HOOKS
    // Tests through the real application: a disk that fills up after this many bytes of movie.
    if (const char* limit = std::getenv("BRISKLET_TEST_RECORDING_WRITE_LIMIT")) w.writeLimitBytes = std::atoll(limit);
#endif
    return w;
}

std::string startedLine(const StreamConfiguration& stream, const RecordingPreferences& preferences) {
    const bool hevc = RecordingEncoding::codec(preferences.format, preferences.quality, false).isHEVC();
    return "started " + std::to_string(stream.width) + "x" + std::to_string(stream.height) + " " +
           std::to_string(stream.fps) + "fps " + (hevc ? "hevc" : "h264") + " " +
           std::string(fileExtension(preferences.format));
}

platform::ScreenStreamConfiguration screenConfiguration(const ResolvedTarget& resolved,
                                                        const StreamConfiguration& stream) {
    platform::ScreenStreamConfiguration c;
    c.fps = stream.fps;
    c.showsCursor = stream.showsCursor;
    // A still screen's ticks still reach the writer, which repeats the last picture on them: x264
    // holds a fixed number of frames, so without them the last seconds before a crash would still
    // be inside the encoder.
    c.marksStillTicks = true;
    // The filter names the panels that were up when it was made; one shown since (the bar at its
    // place inside the area, a tool tip) is left out from its first frame on.
    c.ownWindows = [] { return ChromeWindows::shownNow(); };
    if (auto ids = platform::ownWindowIds()) c.ownClient = platform::ScreenStreamConfiguration::ClientIds{ids->first, ids->second};
    if (resolved.filter.kind == StreamFilter::Kind::window) {
        c.kind = platform::ScreenStreamConfiguration::Kind::window;
        c.window = resolved.filter.window;
        return c;
    }
    c.kind = platform::ScreenStreamConfiguration::Kind::area;
    c.excluded = resolved.filter.excluded;
    const Rect monitor = resolved.filter.display.pixels;
    if (!stream.sourceRect) {
        c.pixels = monitor;
        return c;
    }
    double scale = 1;
    if (std::optional<ScreenSource::Display> d = displayWithId(resolved.filter.display.id)) scale = d->scale;
    const Rect& s = *stream.sourceRect;
    c.pixels = Rect(monitor.minX() + s.minX() * scale, monitor.minY() + s.minY() * scale, s.width() * scale,
                    s.height() * scale)
                   .integral();
    return c;
}

std::optional<StreamFilter> refreshedFilter(const ResolvedTarget& resolved, bool includeOwnApp,
                                            const std::vector<int64_t>& chromeWindowNumbers) {
    if (!includeOwnApp || resolved.isWindow) return std::nullopt;
    for (const ScreenSource::Display& d : ScreenSource::displays())
        if (d.frame.intersects(resolved.area)) return displayFilter(d.id, includeOwnApp, chromeWindowNumbers);
    return std::nullopt;
}

std::pair<std::string, std::string> interruptionNotice(const std::exception_ptr& error) {
    return {"녹화가 중단됐어요", "지금까지 녹화한 부분을 저장해요. " + RecordingErrors::describe(error)};
}

std::pair<std::string, std::string> soundNotice(bool system, bool microphone, bool atStart) {
    const std::string source = system && microphone ? "시스템 소리와 마이크" : system ? "시스템 소리" : "마이크";
    const std::string sound = system && microphone ? "시스템 소리와 마이크 소리" : system ? "시스템 소리" : "마이크 소리";
    if (atStart)
        return {sound + "를 녹음할 수 없어요",
                system && microphone ? "녹화는 소리 없이 진행돼요." : "녹화는 " + sound + " 없이 진행돼요."};
    return {source + " 연결이 끊겼어요", "녹화는 " + sound + " 없이 계속돼요."};
}

RecordingSession open(const ResolvedTarget& resolved, const StreamConfiguration& configuration,
                      const platform::ScreenStreamConfiguration& screen,
                      const RecordingPreferences& preferences, std::shared_ptr<FrameEffects> effects,
                      RecordingStream::StopHandler stopped, RecordingStream::Factories factories,
                      std::function<void()> audioLost) {
    RecordingSession session;
    session.resolved = resolved;
    session.configuration = configuration;
    session.outputSize = {configuration.width, configuration.height};
    session.microphone = preferences.microphone;
    const char* extension = preferences.format == RecordingFileFormat::mov ? "mov" : "mp4";
    platform::ScreenStreamConfiguration frames = screen;
    if (effects && !frames.wantsFrame) {
        std::weak_ptr<FrameEffects> weak = effects;
        frames.wantsFrame = [weak] {
            auto drawn = weak.lock();
            return drawn && drawn->needsCompositing(MediaTime::now().seconds());
        };
    }
    session.stream = std::make_unique<RecordingStream>(frames, configuration.capturesAudio, std::move(stopped),
                                                       std::move(factories));
    session.stream->setAudioLost(std::move(audioLost));
    // The sound server answers while the encoder is made: neither waits for the other.
    std::future<bool> sound;
    if (configuration.capturesAudio)
        sound = std::async(std::launch::async, [stream = session.stream.get()] { return stream->connectAudio(); });
    auto makeWriter = [&](bool systemAudio) {
        RecordingWriter::Configuration c =
            writerConfiguration(VideoFiles::workingFile(extension), preferences, configuration);
        c.systemAudio = systemAudio;
        return std::make_shared<RecordingWriter>(c, effects);
    };
    try {
        session.writer = makeWriter(configuration.capturesAudio);
        session.systemAudio = sound.valid() && sound.get();
    } catch (...) {
        if (sound.valid()) sound.wait();
        session.stream.reset();
        throw;
    }
    try {
        if (configuration.capturesAudio && !session.systemAudio) {
            // No sound server: the movie goes without that track rather than with an empty one.
            session.writer->discard();
            session.writer = makeWriter(false);
        }
        session.stream->addOutput(session.writer, false);
        if (session.systemAudio) session.stream->addOutput(session.writer, true);
        session.stream->startCapture();
    } catch (...) {
        if (session.stream) session.stream->stopCapture();
        session.stream.reset();
        session.writer->discard();
        throw;
    }
    return session;
}

}  // namespace RecordingStreamSetup

RecordingStream::RecordingStream(platform::ScreenStreamConfiguration screen, bool capturesAudio,
                                 StopHandler stopped, Factories factories)
    : screenConfiguration_(std::move(screen)),
      capturesAudio_(capturesAudio),
      stopped_(std::move(stopped)),
      factories_(std::move(factories)) {
    if (!factories_.screen)
        factories_.screen = [](const platform::ScreenStreamConfiguration& c) {
            return platform::windowSystem::screenStream(c);
        };
    if (!factories_.audio) factories_.audio = [] { return std::make_unique<platform::PulseSystemAudio>(); };
}

RecordingStream::~RecordingStream() {
    stopCapture();
}

void RecordingStream::addOutput(const std::shared_ptr<RecordingWriter>& writer, bool audio) {
    if (audio) {
        std::lock_guard lock(audioOutputMutex_);
        audioOutput_ = writer;
    } else {
        screenOutput_ = writer;
    }
}

void RecordingStream::report(std::exception_ptr error) {
    {
        std::lock_guard lock(reportMutex_);
        if (reported_ || stopping_) return;
        reported_ = true;
    }
    if (stopped_) stopped_(error);
}

bool RecordingStream::connectAudio() {
    if (audioTried_ || !capturesAudio_) return audio_ != nullptr;
    audioTried_ = true;
    try {
        std::unique_ptr<platform::SystemAudioSource> audio = factories_.audio();
        if (!audio) return false;
        audio->start(
            [this](AudioSample sample) {
                std::shared_ptr<RecordingWriter> writer;
                {
                    std::lock_guard lock(audioOutputMutex_);
                    writer = audioOutput_.lock();
                }
                if (writer) writer->enqueueSystemAudio(std::move(sample));
            },
            [this](std::exception_ptr) {
                {
                    std::lock_guard lock(reportMutex_);
                    if (stopping_) return;
                }
                if (audioLost_) audioLost_();
            });
        audio_ = std::move(audio);
    } catch (...) {
        logEvent("recording", "recording without the desktop's sound: " + exceptionText(std::current_exception()),
                 Diagnostics::Level::warning);
    }
    return audio_ != nullptr;
}

void RecordingStream::startCapture() {
    if (screen_) return;
    screen_ = factories_.screen(screenConfiguration_);
    std::weak_ptr<RecordingWriter> video = screenOutput_;
    screen_->start(
        [video](VideoSample sample) {
            if (auto writer = video.lock()) writer->enqueueVideo(std::move(sample.frame), sample.time);
        },
        [this](std::exception_ptr e) { report(e); });
    connectAudio();
}

void RecordingStream::updateContentFilter(const StreamFilter& filter) {
    if (screen_ && filter.kind == StreamFilter::Kind::display) screen_->updateExcluded(filter.excluded);
}

void RecordingStream::stopCapture() {
    {
        std::lock_guard lock(reportMutex_);
        stopping_ = true;
    }
    if (audio_) audio_->stop();
    if (screen_) screen_->stop();
    audio_.reset();
    screen_.reset();
}

}  // namespace capture::app
