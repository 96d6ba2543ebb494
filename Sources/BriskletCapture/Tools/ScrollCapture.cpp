#include "BriskletCapture/Tools/ScrollCapture.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "BriskletCapture/Tools/ScrollCapturePanels.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Capture/CaptureSurface.h"
#include "CaptureCore/Files/CaptureImageFormat.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Imaging/ImageResampler.h"
#include "CaptureCore/Shared/MediaItem.h"
#include "Platform/WindowSystem.h"

namespace capture::app {

namespace {

// Roughly what one wheel notch moves a page in the usual toolkits (three lines of text): a step
// of automatic scrolling is turned into whole notches of this size, at least one.
constexpr int kPixelsPerNotch = 60;

const char* answerName(ScrollStitcher::Update answer) {
    switch (answer) {
        case ScrollStitcher::Update::accepted:
            return "accepted";
        case ScrollStitcher::Update::unchanged:
            return "unchanged";
        case ScrollStitcher::Update::insufficientOverlap:
            return "no overlap";
        case ScrollStitcher::Update::limit:
            return "limit";
    }
    return "?";
}

std::string describe(const std::exception_ptr& error) { return exceptionText(error, "알 수 없는 오류"); }

// The visible pixels of `image` reduced by `factor` (at most 1), or null when that fails.
Image scaledForPreview(const Image& image, double factor) {
    if (image.isNull()) return Image();
    if (factor >= 1) return Image(image.copyPixels(), image.colorSpace(), 1);
    const int w = std::max(1, int(std::lround(image.width() * factor)));
    const int h = std::max(1, int(std::lround(image.height() * factor)));
    try {
        return Image(ImageResampler::resized(image, w, h, ImageResampler::Filter::bilinear),
                     image.colorSpace(), 1);
    } catch (...) {
        return Image();
    }
}

}  // namespace

struct ScrollCapture::Reader {
    Uuid session;
    bool automatic = false;
    bool cancelled = false;
    bool done = false;
    std::shared_ptr<TimerHandle> wait;
};

std::shared_ptr<ScrollCapture> ScrollCapture::create(Services services) {
    return std::shared_ptr<ScrollCapture>(new ScrollCapture(std::move(services)));
}

ScrollCapture::Services ScrollCapture::standardServices(AppBus& bus, CaptureService* capture,
                                                        std::shared_ptr<Executor> background,
                                                        std::shared_ptr<Scheduler> scheduler) {
    Services s;
    s.bus = &bus;
    s.capture = capture;
    s.background = std::move(background);
    s.scheduler = std::move(scheduler);
    s.wheel = platform::windowSystem::scrollWheel();
    return s;
}

ScrollCapture::ScrollCapture(Services services) : s_(std::move(services)), session_(Uuid::random()) {
    if (!s_.clock) s_.clock = SystemClock::shared();
    if (s_.ownPid == 0) s_.ownPid = ::getpid();
    if (!s_.displays) s_.displays = [] { return ScreenSource::displays(); };
    if (!s_.grab)
        s_.grab = [](const ScreenSource::Display& display) {
            return ScreenSource::captureDisplays({display}, false);
        };
    if (!s_.toPixels)
        s_.toPixels = [](Point topLeft) {
            const platform::ScreenGeometry geometry = ScreenSource::geometry();
            const Point global = geometry.toGlobal(topLeft);
            return geometry.pixelsFromGlobal(Rect(global.x, global.y, 0, 0)).origin;
        };
}

ScrollCapture::~ScrollCapture() {
    if (reader_ && reader_->wait) reader_->wait->cancel();
}

void ScrollCapture::changed() {
    if (panels_) panels_->refresh();
    if (onChange) onChange();
}

std::optional<Rect> ScrollCapture::region() const {
    if (!target_) return std::nullopt;
    return target_->first;
}

int ScrollCapture::stepFor(double height) {
    return int(std::clamp(height * 0.15, 1.0, 120.0));
}

std::optional<ScrollCapture::ScrollTarget> ScrollCapture::windowAt(
    const std::vector<platform::WindowInfo>& frontToBack, Point pixel, Point point, int64_t ownPid,
    const std::set<int64_t>& passThrough) {
    for (const platform::WindowInfo& w : frontToBack) {
        if (!w.onScreen) continue;
        if (w.opacity && *w.opacity <= 0) continue;
        if (!w.pixels.contains(pixel)) continue;
        if (!w.pid || w.id == 0) continue;
        // Our own frame lets the wheel through to the window below it, so it is looked through.
        if (passThrough.count(w.id) || passThrough.count(w.topLevel)) continue;
        if (*w.pid == ownPid || *w.pid <= 0 || *w.pid > INT32_MAX) return std::nullopt;
        // Only an ordinary application window: not a panel, menu, dock, desktop or popup.
        if (!w.managed || (w.kind != platform::WindowKind::normal && w.kind != platform::WindowKind::dialog))
            return std::nullopt;
        return ScrollTarget{w.id, int32_t(*w.pid), point};
    }
    return std::nullopt;
}

Point ScrollCapture::centrePoint() const {
    const Rect region = target_ ? target_->first : Rect();
    double height = 0;
    if (s_.mainHeight) {
        height = s_.mainHeight();
    } else {
        const std::vector<ScreenSource::Display> displays = s_.displays();
        // The main display is the one at the origin of the global space.
        for (const ScreenSource::Display& d : displays)
            if (d.frame.minX() == 0 && d.frame.minY() == 0) height = d.frame.height();
        if (height == 0 && !displays.empty()) height = displays.front().frame.height();
    }
    return Point{region.midX(), height - region.midY()};
}

std::optional<ScrollCapture::ScrollTarget> ScrollCapture::lookUp(Point point) const {
    if (!s_.wheel) return std::nullopt;
    std::set<int64_t> passThrough;
    if (panels_)
        if (int64_t frame = panels_->frameWindow()) passThrough.insert(frame);
    return windowAt(s_.wheel->windows(), s_.toPixels(point), point, s_.ownPid, passThrough);
}

// MARK: sessions

void ScrollCapture::begin() {
    if (open()) {
        if (panels_) panels_->raise();
        return;
    }
    if (!s_.capture) return;
    std::weak_ptr<ScrollCapture> weak = weak_from_this();
    s_.capture->chooseRegion(false, [weak](std::optional<Rect> region) {
        auto self = weak.lock();
        if (self && region) self->begin(*region);
    });
}

bool ScrollCapture::begin(const Rect& region) {
    if (open()) {
        if (panels_) panels_->raise();
        return false;
    }
    std::optional<ScreenSource::Display> display;
    for (const ScreenSource::Display& d : s_.displays())
        if (d.frame.contains(region)) {
            display = d;
            break;
        }
    if (!display || region.isEmpty()) {
        if (s_.bus && s_.bus->notify) s_.bus->notify(kOtherDisplays, std::nullopt);
        return false;
    }
    session_ = Uuid::random();
    target_ = std::make_pair(region, *display);
    if (s_.panels) {
        std::weak_ptr<ScrollCapture> weak = weak_from_this();
        panels_ = std::make_unique<ScrollCapturePanels>(weak, region);
        panels_->show();
    }
    // Looked up with the frame already there, as every later lookup will be.
    scrollTarget_ = lookUp(centrePoint());
    logEvent("scroll", "session started, " +
                           std::string(scrollTarget_ ? "a window to scroll" : "no window to scroll") +
                           " at the centre");
    changed();
    if (!busy_) startReader(false);
    return true;
}

void ScrollCapture::startAutomatic() {
    if (busy_ || count_ < 1) return;
    if (!s_.wheel || !s_.wheel->available()) {
        logEvent("scroll", "automatic scrolling refused: no wheel input");
        status_ = kNoPermission;
        changed();
        return;
    }
    if (!scrollTarget_ && target_) scrollTarget_ = lookUp(centrePoint());
    if (!target_ || !scrollTarget_ || lookUp(scrollTarget_->point) != scrollTarget_) {
        logEvent("scroll", "automatic scrolling refused: no window to scroll at the centre");
        status_ = kNoTarget;
        changed();
        return;
    }
    logEvent("scroll", "automatic scrolling started");
    startReader(true);
}

void ScrollCapture::captureNext() {
    if (busy_ || !target_) return;
    startReader(false);
}

void ScrollCapture::stopAutomatic() {
    std::shared_ptr<Reader> reader = reader_;
    if (!reader) return;
    reader->cancelled = true;
    // A reader waiting on a timer has nothing in flight that would notice: it stops here.
    if (reader->wait) {
        reader->wait->cancel();
        finish(reader, std::string(kStopped));
    }
}

void ScrollCapture::clear() {
    if (saving_) return;
    session_ = Uuid::random();
    if (reader_) {
        reader_->cancelled = true;
        if (reader_->wait) reader_->wait->cancel();
        reader_.reset();
    }
    busy_ = false;
    automatic_ = false;
    scrollTarget_.reset();
    if (panels_) {
        panels_->close();
        panels_.reset();
    }
    previewBands_.clear();
    previewTail_ = Image();
    previewPending_.clear();
    previewSequence_ = previewApplied_ = 0;
    target_.reset();
    stitcher_.reset();
    count_ = 0;
    status_.clear();
    changed();
}

// MARK: the reader

void ScrollCapture::startReader(bool automaticMode) {
    auto reader = std::make_shared<Reader>();
    reader->session = session_;
    reader->automatic = automaticMode;
    reader_ = reader;
    busy_ = true;
    automatic_ = automaticMode;
    changed();
    std::weak_ptr<ScrollCapture> weak = weak_from_this();
    MainActor::post([weak, reader] {
        if (auto self = weak.lock()) self->step(reader);
    });
}

void ScrollCapture::step(const std::shared_ptr<Reader>& reader) {
    if (reader->done) return;
    if (reader->cancelled || !sessionIs(reader->session)) return finish(reader, std::string(kStopped));
    if (!reader->automatic) return readAndJudge(reader, false);

    if (!target_ || !scrollTarget_ || lookUp(scrollTarget_->point) != scrollTarget_)
        return finish(reader, std::string(kTargetChanged));
    const int notches = std::max(1, stepFor(target_->first.height()) / kPixelsPerNotch);
    if (!s_.wheel->scrollDown(s_.toPixels(scrollTarget_->point), notches))
        return finish(reader, std::string(kTargetChanged));
    std::weak_ptr<ScrollCapture> weak = weak_from_this();
    reader->wait = s_.scheduler->schedule(kNotchWait, [weak, reader] {
        auto self = weak.lock();
        if (!self || reader->done) return;
        reader->wait.reset();
        if (reader->cancelled) return self->finish(reader, std::string(kStopped));
        if (!self->scrollTarget_ || self->lookUp(self->scrollTarget_->point) != self->scrollTarget_)
            return self->finish(reader, std::string(kTargetCovered));
        self->readAndJudge(reader, false);
    });
}

void ScrollCapture::readAndJudge(const std::shared_ptr<Reader>& reader, bool secondLook) {
    std::weak_ptr<ScrollCapture> weak = weak_from_this();
    readFrame(reader, [weak, reader, secondLook](std::optional<Answer> answer) {
        auto self = weak.lock();
        if (!self || !answer || reader->done) return;
        // At the end of a page the application may still be drawing: one more look before stopping.
        if (reader->automatic && *answer == Answer::unchanged && !secondLook) {
            reader->wait = self->s_.scheduler->schedule(kStillWait, [weak, reader] {
                auto self = weak.lock();
                if (!self || reader->done) return;
                reader->wait.reset();
                if (reader->cancelled) return self->finish(reader, std::string(kStopped));
                self->readAndJudge(reader, true);
            });
            return;
        }
        self->judged(reader, *answer);
    });
}

void ScrollCapture::readFrame(const std::shared_ptr<Reader>& reader,
                              std::function<void(std::optional<Answer>)> done) {
    if (!target_) {
        finish(reader, std::string(kStopped));
        return done(std::nullopt);
    }
    const Rect region = target_->first;
    std::vector<CaptureSlice> slices;
    try {
        slices = s_.grab(target_->second);
    } catch (...) {
        finish(reader, describe(std::current_exception()));
        return done(std::nullopt);
    }
    std::weak_ptr<ScrollCapture> weak = weak_from_this();
    // Returns to the main actor; nothing there once the session has gone.
    auto back = [weak, reader, done](std::function<void(ScrollCapture&)> body) {
        MainActor::post([weak, reader, done, body = std::move(body)] {
            auto self = weak.lock();
            if (!self) return;
            if (reader->done) return done(std::nullopt);
            if (reader->cancelled || !self->sessionIs(reader->session)) {
                self->finish(reader, std::string(kStopped));
                return done(std::nullopt);
            }
            body(*self);
        });
    };
    std::optional<ScrollStitcher> copy = stitcher_;
    s_.background->post([region, slices = std::move(slices), copy, back, reader, done]() mutable {
        CaptureComposition composed;
        try {
            composed = CaptureSurface::composition(region, slices, true);
        } catch (...) {
            std::string description = describe(std::current_exception());
            return back([reader, description, done](ScrollCapture& self) {
                self.finish(reader, description);
                done(std::nullopt);
            });
        }
        std::optional<Answer> answer;
        if (copy) answer = copy->append(composed.image);
        back([composed, copy = std::move(copy), answer, done](ScrollCapture& self) mutable {
            self.scale_ = composed.scale;
            if (!copy) {
                self.stitcher_.emplace(composed.image);
                self.count_ = 1;
                self.updatePreview();
                self.changed();
                return done(Answer::accepted);
            }
            self.stitcher_ = std::move(copy);
            self.count_ = self.stitcher_->frames();
            if (answer == Answer::accepted) self.updatePreview();
            self.changed();
            done(answer.value_or(Answer::insufficientOverlap));
        });
    });
}

void ScrollCapture::judged(const std::shared_ptr<Reader>& reader, Answer answer) {
    const bool automaticMode = reader->automatic;
    if (answer != Answer::accepted || !automaticMode)
        logEvent("scroll", std::string(automaticMode ? "automatic" : "manual") + " reading ended: " +
                               answerName(answer) + ", " + std::to_string(count_) + " frames");
    switch (answer) {
        case Answer::accepted:
            if (!automaticMode) return finish(reader, std::string(kAcceptedManual));
            status_ = kAcceptedAuto;
            changed();
            return step(reader);
        case Answer::unchanged:
            return finish(reader, std::string(automaticMode ? kUnchangedAuto : kUnchangedManual));
        case Answer::insufficientOverlap:
            return finish(reader, std::string(kNoOverlap));
        case Answer::limit:
            return finish(reader, std::string(kLimit));
    }
}

void ScrollCapture::finish(const std::shared_ptr<Reader>& reader, const std::optional<std::string>& status) {
    if (reader->done) return;
    reader->done = true;
    if (reader->automatic && status &&
        (*status == kTargetChanged || *status == kTargetCovered || *status == kStopped))
        logEvent("scroll",
                 std::string("automatic reading ended: ") + (*status == kStopped         ? "stopped"
                                                             : *status == kTargetCovered ? "window covered"
                                                                                         : "window changed"));
    if (reader->wait) {
        reader->wait->cancel();
        reader->wait.reset();
    }
    if (!sessionIs(reader->session)) return;
    if (status) status_ = *status;
    busy_ = false;
    automatic_ = false;
    if (reader_ == reader) reader_.reset();
    changed();
}

// MARK: preview

void ScrollCapture::updatePreview() {
    if (!stitcher_) return;
    const ScrollStitcher& st = *stitcher_;
    const uint64_t sequence = ++previewSequence_;
    const Uuid session = session_;
    // Each band is scaled once; only the last frame's part below its seam is scaled every time.
    const size_t known = previewBands_.size() + previewPending_.size();
    std::vector<std::pair<size_t, Image>> fresh;
    for (size_t i = known; i < st.sections().size(); ++i) fresh.emplace_back(i, st.sections()[i]);
    const Image tail =
        st.last().cropped(Rect(0, st.tailStart(), st.width(), st.last().height() - st.tailStart()));
    const double factor = std::min(1.0, double(kPreviewSide) / std::max(1, st.width()));
    // Placeholders keep the indices of bands in flight from being sent twice.
    for (const auto& band : fresh) previewPending_.emplace(band.first, Image());
    std::weak_ptr<ScrollCapture> weak = weak_from_this();
    s_.background->post([weak, session, sequence, fresh = std::move(fresh), tail, factor]() mutable {
        for (auto& band : fresh) band.second = scaledForPreview(band.second, factor);
        Image scaledTail = scaledForPreview(tail, factor);
        MainActor::post([weak, session, sequence, fresh = std::move(fresh), scaledTail] {
            auto self = weak.lock();
            if (!self || !self->sessionIs(session)) return;
            for (const auto& band : fresh) self->previewPending_[band.first] = band.second;
            // Bands join the preview in their order, whatever order their jobs finished in.
            while (true) {
                auto next = self->previewPending_.find(self->previewBands_.size());
                if (next == self->previewPending_.end() || next->second.isNull()) break;
                self->previewBands_.push_back(next->second);
                self->previewPending_.erase(next);
            }
            // An older job's tail never replaces a newer one's.
            if (sequence > self->previewApplied_ && !scaledTail.isNull()) {
                self->previewApplied_ = sequence;
                self->previewTail_ = scaledTail;
            }
            self->changed();
        });
    });
}

// MARK: saving

void ScrollCapture::save() {
    if (busy_ || !stitcher_) return;
    busy_ = true;
    saving_ = true;
    changed();
    const CapturePreferences prefs =
        (s_.defaults ? CapturePreferences::box(*s_.defaults) : CapturePreferences::box()).load();
    const Url folder = prefs.save ? prefs.folder : s_.managedFolder.value_or(AppFolders::managedCaptures());
    CaptureImageFormat format = CaptureImageFormat::png;
    if (auto chosen = CaptureImageFormat::fromRawValue(prefs.format)) {
        const std::vector<CaptureImageFormat> supported = CaptureImageFormat::supported();
        if (std::find(supported.begin(), supported.end(), *chosen) != supported.end()) format = *chosen;
    }
    const double scale = scale_;
    const Date date = s_.clock->now();
    std::weak_ptr<ScrollCapture> weak = weak_from_this();
    s_.background->post([weak, stitcher = *stitcher_, folder, format, scale, date] {
        MediaItem item;
        std::string failure;
        try {
            const Image image = stitcher.render();
            item.id = Uuid::random();
            item.url = CaptureFiles::saveImage(image, folder, format, date, scale, kFilePrefix, std::nullopt,
                                               CaptureImageFormat::defaultQuality);
            item.kind = MediaItem::Kind::image;
            item.source = MediaItem::Source::scrolling;
            item.created = date;
            item.pixelSize = image.pixelSize();
        } catch (...) {
            failure = describe(std::current_exception());
        }
        MainActor::post([weak, item, failure] {
            auto self = weak.lock();
            if (!self) return;
            if (!failure.empty()) {
                logEvent("scroll", "save failed: " + failure, Diagnostics::Level::error);
                self->status_ = failure;
                self->busy_ = false;
                self->saving_ = false;
                self->changed();
                return;
            }
            logEvent(
                "scroll",
                "saved " + std::to_string(int64_t(item.pixelSize ? item.pixelSize->height : 0)) + " rows");
            self->saving_ = false;
            self->clear();
            if (self->s_.bus && self->s_.bus->captured) self->s_.bus->captured(item);
            self->busy_ = false;
            self->saving_ = false;
            self->changed();
        });
    });
}

}  // namespace capture::app
