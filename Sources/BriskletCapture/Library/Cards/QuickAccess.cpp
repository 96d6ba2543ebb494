#include "BriskletCapture/Library/Cards/QuickAccess.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "BriskletCapture/Capture/ScreenSource.h"
#include "BriskletCapture/Capture/Selection/ScreenSelection.h"
#include "BriskletCapture/Library/MediaClipboard.h"
#include "BriskletCapture/Services/FileRevealer.h"
#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "BriskletCapture/Services/UrlOpener.h"
#include "CaptureCore/Files/ManagedCaptures.h"
#include "CaptureCore/QuickAccess/CardGesture.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"

namespace capture::app {

namespace {

constexpr double kRemoveSeconds = 0.35, kRemoveReducedSeconds = 0.2;
constexpr double kArrangeSeconds = 0.25;
constexpr double kPresentSeconds = 0.4, kFadeSeconds = 0.2;
constexpr double kDismissSeconds = 0.25, kDismissReducedSeconds = 0.2;
constexpr int kRise = 12;
constexpr int kPanelTravel = 40;

// One animation from 0 to 1 on `owner`'s life: `step` gets the eased progress, `done` runs once
// at the end (not when the owner goes first). A zero duration steps to 1 at once.
QVariantAnimation* animate(QObject* owner, double seconds, const QEasingCurve& curve,
                           std::function<void(double)> step, std::function<void()> done = {}) {
    auto* animation = new QVariantAnimation(owner);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(std::max(1, int(std::lround(seconds * 1000))));
    animation->setEasingCurve(curve);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                     [step](const QVariant& v) { step(v.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, owner, [step, done] {
        step(1.0);
        if (done) done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

QEasingCurve presentCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.3, 1.3), QPointF(0.5, 1.0), QPointF(1, 1));
    return curve;
}

QEasingCurve easeOutCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QEasingCurve easeInCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
    return curve;
}

QRect lerp(const QRect& a, const QRect& b, double t) {
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QRect(mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height()));
}

bool sameFile(const Url& a, const Url& b) { return a.standardized() == b.standardized(); }
std::string fileKey(const Url& file) { return file.standardized().path(); }

// Stops a running animation of a widget before another starts on the same property.
void stop(QPointer<QVariantAnimation>& animation) {
    if (animation) animation->stop();
    animation = nullptr;
}

}  // namespace

const std::array<QuickAccess::HoverKey, 8> QuickAccess::hoverKeyTable{{
    {8, CardAction::copy},
    {1, CardAction::save},
    {14, CardAction::edit},
    {35, CardAction::pin},
    {31, CardAction::shrink},
    {32, CardAction::upload},
    {51, CardAction::delete_},
    {13, CardAction::close},
}};

std::shared_ptr<QuickAccess> QuickAccess::create(Services services) {
    return std::shared_ptr<QuickAccess>(new QuickAccess(std::move(services)));
}

QuickAccess::QuickAccess(Services services) : services_(std::move(services)) {
    bus_ = services_.bus ? services_.bus : &AppBus::shared();
    clock_ = services_.clock ? services_.clock : SystemClock::shared();
    scheduler_ = services_.scheduler;
    preferences_ = services_.preferences ? services_.preferences
                                         : std::function<CapturePreferences()>(
                                               [] { return CapturePreferences::box().load(); });
    screens_ = services_.screens ? services_.screens : std::make_shared<QtScreenLocator>();
    shortcuts_ = services_.shortcuts ? services_.shortcuts
                                     : std::function<GlobalShortcuts*()>([] { return GlobalShortcuts::shared(); });
    selectionActive_ = services_.selectionActive ? services_.selectionActive
                                                 : std::function<bool()>([] { return ScreenSelection::active(); });
    AppBus* bus = bus_;
    pins_ = services_.pins ? services_.pins
                           : std::make_shared<UnavailablePins>(
                                 [bus](const std::string& title, const std::optional<std::string>& detail) {
                                     bus->notify(title, detail);
                                 });
    play_ = services_.play ? services_.play : std::function<void(AppSound::Case)>(AppSound::play);
    reduceMotion_ = services_.reduceMotion;
    if (!services_.captureFolder.find)
        services_.captureFolder = CaptureFolderSteps::fixed([] { return AppFolders::defaultCaptures(); });
    if (!services_.recordingsFolder) services_.recordingsFolder = [] { return AppFolders::defaultRecordings(); };
    if (!services_.removeFile)
        services_.removeFile = [](const std::string& path) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        };
    if (!services_.makeContent) services_.makeContent = CardContent::factory();
    if (!services_.windowsChanged) services_.windowsChanged = [] { ScreenSource::invalidate(); };
}

QuickAccess::~QuickAccess() {
    if (ticker_) ticker_->cancel();
    if (hoverRelease_) hoverRelease_->cancel();
    if (GlobalShortcuts* keys = shortcuts_ ? shortcuts_() : nullptr)
        for (uint32_t id : hoverKeys_) keys->removeTemporary(id);
    delete panel_.data();
}

// MARK: geometry

CardStackLayout QuickAccess::layout() const {
    const CapturePreferences p = prefs();
    return CardStackLayout(p.cardScale, p.cardOnLeft);
}

std::optional<ScreenArea> QuickAccess::pointerScreen() const { return screens_->screenUnderPointer(); }

std::optional<ScreenArea> QuickAccess::panelScreen() const {
    if (panel_ && panel_->isVisible()) {
        const QPoint centre = panel_->geometry().center();
        for (const ScreenArea& area : screens_->screens())
            if (area.frame.contains(centre)) return area;
    }
    return pointerScreen();
}

// Layout rectangles are global points (y up from the bottom of the main screen), as the stack
// rules expect; each screen converts through its own place in that space.
QRect QuickAccess::toQt(const Rect& r) const {
    const Rect q = screens_->space().fromGlobal(r.standardized());
    return QRect(int(std::lround(q.minX())), int(std::lround(q.minY())), int(std::lround(q.width())),
                 int(std::lround(q.height())));
}

Rect QuickAccess::fromQt(const QRect& r) const {
    return screens_->space().toGlobal(Rect(r.x(), r.y(), r.width(), r.height()));
}

CardModel* QuickAccess::card(const Uuid& id) const {
    for (const auto& c : cards_)
        if (c->id == id) return c.get();
    return nullptr;
}

CardHost* QuickAccess::host(const Uuid& id) const {
    auto it = hosts_.find(id);
    return it == hosts_.end() ? nullptr : it->second.data();
}

void QuickAccess::notify(const std::string& title, const std::optional<std::string>& detail) {
    bus_->notify(title, detail);
}

platform::Pasteboard& pasteboardOf(platform::Pasteboard* given) {
    return given ? *given : platform::SystemPasteboard::general();
}

void QuickAccess::copyText(const std::string& text) {
    auto content = std::make_unique<QMimeData>();
    content->setText(QString::fromStdString(text));
    pasteboardOf(services_.pasteboard).setContent(std::move(content));
}

void QuickAccess::reveal(const Url& file) {
    if (services_.revealer) services_.revealer->reveal(file);
}

// MARK: showing

void QuickAccess::show(const MediaItem& item) {
    for (const auto& c : cards_) {
        if ((c->item && c->item->id == item.id) || c->id == item.id) {
            c->item = item;
            c->progress.reset();
            c->publish();
            loadThumbnail(c, 0);
            return;
        }
    }
    auto c = std::make_shared<CardModel>(item.id, item, CardModel::titleFor(item.kind),
                                         double(prefs().cardLifetime), now());
    insert(c);
    loadThumbnail(c, 0);
}

void QuickAccess::showProcessing(const Uuid& job, const std::string& title, double progress) {
    const double value = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    if (CardModel* c = card(job)) {
        c->progress = value;
        c->title = title;
        c->publish();
        return;
    }
    auto c = std::make_shared<CardModel>(job, std::nullopt, title, double(prefs().cardLifetime), now());
    c->progress = value;
    c->countdown.hold(CardCountdown::Hold::busy, now());
    insert(c);
}

void QuickAccess::endProcessing(const Uuid& job, const std::optional<MediaItem>& item) {
    for (const auto& c : cards_) {
        if (c->id != job) continue;
        if (!item) {
            remove(*c, true, Reason::evicted);
            return;
        }
        auto keep = c;
        keep->item = item;
        keep->title = CardModel::titleFor(item->kind);
        keep->progress.reset();
        keep->countdown.release(CardCountdown::Hold::busy, now(), true);
        keep->publish();
        loadThumbnail(keep, 0);
        return;
    }
    if (item) show(*item);
}

void QuickAccess::pin(const MediaItem& item, const std::optional<Rect>& from) { pins_->pin(item, from); }

void QuickAccess::insert(std::shared_ptr<CardModel> c) {
    const CapturePreferences p = prefs();
    if (!p.cardAutoClose) c->countdown.hold(CardCountdown::Hold::disabled, now());
    if (c->item && moving_.count(fileKey(c->item->url))) setBusy(*c, true);
    cards_.insert(cards_.begin(), c);
    while (cards_.size() >= size_t(CardStackLayout::maximum) + 1) remove(*cards_.back(), false, Reason::evicted);

    const bool wasVisible = panel_ && panel_->isVisible();
    if (!panel_) panel_ = new CardPanel();
    if (std::optional<ScreenArea> screen = pointerScreen()) {
        const QRect frame = toQt(layout().panelFrame(fromQt(screen->visibleFrame), CardStackLayout::maximum));
        if (frame != panel_->geometry()) panel_->setGeometry(frame);
    }
    auto* h = new CardHost(weak_from_this(), c->id, panel_->contentView());
    h->setRootView(content(*c, h));
    hosts_[c->id] = h;
    h->show();
    arrange(wasVisible, c->id);
    play_(AppSound::cardShown);
    startTicker();
}

QWidget* QuickAccess::content(CardModel& c, QWidget* parent) {
    std::weak_ptr<QuickAccess> weak = weak_from_this();
    QPointer<CardModel> model(&c);
    CardContentActions actions;
    actions.enabled = [weak, model](CardAction action) {
        auto self = weak.lock();
        return self && model && self->isEnabled(action, *model);
    };
    actions.perform = [weak, model](CardAction action) {
        if (auto self = weak.lock(); self && model) self->perform(action, *model);
    };
    actions.togglePinOpen = [weak, model] {
        if (auto self = weak.lock(); self && model) self->togglePinOpen(*model);
    };
    actions.revealFile = [weak, model] {
        if (auto self = weak.lock(); self && model && model->item) self->reveal(model->item->url);
    };
    const Size size = layout().cardSize();
    return services_.makeContent(c, prefs().cardSlots,
                                 QSize(int(std::lround(size.width)), int(std::lround(size.height))),
                                 std::move(actions), parent);
}

void QuickAccess::loadThumbnail(std::shared_ptr<CardModel> c, int attempt) {
    if (!c->item || !services_.thumbnail) return;
    std::weak_ptr<QuickAccess> weak = weak_from_this();
    const MediaItem item = *c->item;
    services_.thumbnail(item, thumbnailPixels, [weak, c, attempt, item](std::optional<Image> image) {
        auto self = weak.lock();
        if (!self) return;
        // A newer file replaced this one meanwhile: its own load answers for it.
        if (!c->item || c->item->url != item.url) return;
        if (image) {
            c->thumbnail = std::move(image);
            c->publish();
            return;
        }
        if (attempt >= 2) return;
        self->scheduler_->schedule(1.0, [weak, c, attempt] {
            if (auto again = weak.lock()) again->loadThumbnail(c, attempt + 1);
        });
    });
}

// MARK: removing and arranging

void QuickAccess::close(const Uuid& id) {
    CardModel* c = card(id);
    if (!c) return;
    play_(AppSound::dismiss);
    remove(*c, true, Reason::dismissed);
}

void QuickAccess::remove(CardModel& target, bool animated, Reason reason) {
    auto it = std::find_if(cards_.begin(), cards_.end(), [&](const auto& c) { return c.get() == &target; });
    if (it == cards_.end()) return;
    std::shared_ptr<CardModel> c = *it;
    cards_.erase(it);
    if (hoverCard_ == c->id) clearHoverKeys();
    // Its radial menu goes with it, running nothing: its items name the card's file.
    if (radial_ && radialCard_ == c->id) radial_->finish(radial_->center());
    if (reason == Reason::deleted) {
        if (c->item) applyTemporaryFileRule(*c->item);
    } else if (c->item) {
        recordClosed(*c->item);
    }
    QPointer<CardHost> h;
    if (auto found = hosts_.find(c->id); found != hosts_.end()) {
        h = found->second;
        hosts_.erase(found);
    }
    if (h) {
        stop(h->motion);
        if (!animated) {
            h->hide();
            h->deleteLater();
        } else {
            const bool reduced = reduceMotion();
            const int shift = prefs().cardOnLeft ? -h->width() : h->width();
            const QRect from = h->geometry();
            const QRect to = reduced ? from : from.translated(shift, 0);
            QPointer<CardPanel> panel = panel_;
            h->motion = animate(
                h, reduced ? kRemoveReducedSeconds : kRemoveSeconds, easeOutCurve(),
                [h, from, to, panel](double t) {
                    if (!h) return;
                    h->setGeometry(lerp(from, to, t));
                    h->setAlpha(1 - t);
                    if (panel) panel->updateShape();
                },
                [h, panel] {
                    if (!h) return;
                    h->hide();
                    h->deleteLater();
                    if (panel) panel->updateShape();
                });
        }
    }
    arrange(true, std::nullopt);
    if (cards_.empty() && ticker_) {
        ticker_->cancel();
        ticker_.reset();
    }
}

void QuickAccess::arrange(bool animated, std::optional<Uuid> inserted) {
    if (!panel_) return;
    std::vector<std::shared_ptr<CardModel>> visible;
    for (const auto& c : cards_)
        if (!c->hidden) visible.push_back(c);
    if (visible.empty()) {
        dismissPanel();
        return;
    }
    if (!panel_->isVisible()) present();
    const std::optional<ScreenArea> screen = panelScreen();
    const CardStackLayout stack = layout();
    const Rect frame = screen ? fromQt(screen->visibleFrame) : Rect();
    const int capacity = stack.capacity(frame);
    if (capacity < int(visible.size())) {
        remove(*visible.back(), false, Reason::evicted);
        return;
    }
    for (const auto& c : cards_)
        if (CardHost* h = host(c->id)) h->setVisible(!c->hidden);
    const int n = int(visible.size());
    const int panelHeight = panel_->height();
    const bool reduced = reduceMotion();
    for (int i = 0; i < n; ++i) {
        CardHost* h = host(visible[size_t(i)]->id);
        if (!h) continue;
        const Rect slot = stack.cardFrame(n - 1 - i);
        const QRect target(int(std::lround(slot.minX())), int(std::lround(panelHeight - slot.maxY())),
                           int(std::lround(slot.width())), int(std::lround(slot.height())));
        stop(h->motion);
        if (!animated) {
            h->setGeometry(target);
            h->setAlpha(1);
            continue;
        }
        if (inserted == visible[size_t(i)]->id) {
            // A new host has no place yet: it rises into its slot, or fades in there.
            h->setGeometry(reduced ? target : target.translated(0, kRise));
            h->setAlpha(0);
        }
        const QRect from = h->geometry();
        const double alpha = h->alpha();
        QPointer<CardHost> weakHost(h);
        QPointer<CardPanel> panel = panel_;
        h->motion = animate(h, kArrangeSeconds, easeOutCurve(), [weakHost, from, target, alpha, panel](double t) {
            if (!weakHost) return;
            weakHost->setGeometry(lerp(from, target, t));
            weakHost->setAlpha(alpha + (1 - alpha) * t);
            if (panel) panel->updateShape();
        });
    }
    panel_->updateShape();
}

void QuickAccess::present() {
    if (!panel_ || panel_->isVisible()) return;
    stop(panel_->motion);
    QPointer<CardPanel> panel = panel_;
    if (reduceMotion()) {
        panel_->setWindowOpacity(0);
        panel_->show();
        panel_->raise();
        services_.windowsChanged();
        panel_->motion = animate(panel_, kFadeSeconds, easeOutCurve(), [panel](double t) {
            if (panel) panel->setWindowOpacity(t);
        });
        return;
    }
    QRect target = panel_->geometry();
    if (std::optional<ScreenArea> screen = pointerScreen())
        target = toQt(layout().panelFrame(fromQt(screen->visibleFrame), CardStackLayout::maximum));
    const int travel = (target.width() + kPanelTravel) * (prefs().cardOnLeft ? -1 : 1);
    const QRect from = target.translated(travel, 0);
    panel_->setWindowOpacity(1);
    panel_->setGeometry(from);
    panel_->show();
    panel_->raise();
    services_.windowsChanged();
    panel_->motion = animate(panel_, kPresentSeconds, presentCurve(), [panel, from, target](double t) {
        if (panel) panel->move(lerp(from, target, t).topLeft());
    });
}

void QuickAccess::dismissPanel() {
    if (!panel_ || !panel_->isVisible()) return;
    stop(panel_->motion);
    const QRect remembered = panel_->geometry();
    const bool reduced = reduceMotion();
    const int travel = (remembered.width() + kPanelTravel) * (prefs().cardOnLeft ? -1 : 1);
    QPointer<CardPanel> panel = panel_;
    std::weak_ptr<QuickAccess> weak = weak_from_this();
    panel_->motion = animate(
        panel_, reduced ? kDismissReducedSeconds : kDismissSeconds, easeInCurve(),
        [panel, remembered, travel, reduced](double t) {
            if (!panel) return;
            if (reduced)
                panel->setWindowOpacity(1 - t);
            else
                panel->move(remembered.topLeft() + QPoint(int(std::lround(travel * t)), 0));
        },
        [weak, panel, remembered] {
            auto self = weak.lock();
            if (!panel) return;
            const bool someVisible =
                self && std::any_of(self->cards_.begin(), self->cards_.end(), [](const auto& c) { return !c->hidden; });
            if (!someVisible) {
                panel->hide();
                if (self) self->services_.windowsChanged();
            }
            panel->setWindowOpacity(1);
            panel->setGeometry(remembered);
            panel->updateShape();
        });
}

// MARK: closed cards and files

void QuickAccess::recordClosed(const MediaItem& item) {
    std::erase_if(closedHistory_, [&](const MediaItem& old) { return sameFile(old.url, item.url); });
    closedHistory_.push_back(item);
    while (closedHistory_.size() > closedHistoryLimit) {
        const MediaItem oldest = closedHistory_.front();
        closedHistory_.erase(closedHistory_.begin());
        applyTemporaryFileRule(oldest);
    }
}

bool QuickAccess::restoreLastClosed() {
    while (!closedHistory_.empty()) {
        const MediaItem item = closedHistory_.back();
        closedHistory_.pop_back();
        if (item.url.isFileURL() && fileExists(item.url.path())) {
            show(item);
            return true;
        }
    }
    return false;
}

void QuickAccess::applyTemporaryFileRule(const MediaItem& item, bool now) {
    if (moving_.count(fileKey(item.url))) return;
    if (!item.isTemporary()) return;
    if (isInHistory(item)) return;
    // The clipboard is read here, on the main thread; resolving its paths' links reads the disk,
    // which the removal does anyway, so both happen on the background.
    auto rule = [url = item.url, held = MediaClipboard::referencedFiles(pasteboardOf(services_.pasteboard)),
                 removeFile = services_.removeFile] {
        if (MediaClipboard::references(url, held)) return;
        try {
            removeFile(url.path());
        } catch (...) {
            // A file that cannot be removed stays; nothing refers to it any more.
        }
    };
    if (now) {
        rule();
        return;
    }
    static const auto pool = std::make_shared<TaskPoolExecutor>();
    (services_.background ? services_.background : pool)->post(std::move(rule));
}

void QuickAccess::cleanupClosedTemporaryFiles() {
    const std::vector<MediaItem> items = std::move(closedHistory_);
    closedHistory_.clear();
    // At quit: work handed to the background would not outlive the process.
    for (const MediaItem& item : items) applyTemporaryFileRule(item, true);
}

void QuickAccess::fileMoved(const Url& from, const Url& to) {
    for (const auto& c : cards_) {
        if (!c->item || !sameFile(c->item->url, from)) continue;
        c->item->url = to;
        c->publish();
    }
    for (MediaItem& item : closedHistory_)
        if (sameFile(item.url, from)) item.url = to;
    pins_->fileMoved(from, to);
}

// MARK: editor

void QuickAccess::editorOpened(const Url& file) {
    const Url target = file.standardized();
    size_t index = cards_.size();
    for (size_t i = 0; i < cards_.size(); ++i)
        if (cards_[i]->item && cards_[i]->item->url.standardized() == target) {
            index = i;
            break;
        }
    if (index == cards_.size()) return;
    const Date at = now();
    std::vector<Uuid> ids;
    for (size_t i = 0; i <= index; ++i) {
        cards_[i]->countdown.hold(CardCountdown::Hold::editing, at);
        ids.push_back(cards_[i]->id);
    }
    editing_[target.path()] = ids;
    if (prefs().cardHideWhileEditing) {
        cards_[index]->hidden = true;
        arrange(true, std::nullopt);
    }
}

void QuickAccess::editorClosed(const Url& file) {
    const Url target = file.standardized();
    auto found = editing_.find(target.path());
    if (found == editing_.end()) return;
    const std::vector<Uuid> ids = found->second;
    editing_.erase(found);
    if (ids.empty()) return;
    const CardModel* matched = card(ids.back());
    const bool restart = matched && matched->item && matched->item->url.standardized() == target;
    const Date at = now();
    for (const auto& c : cards_) {
        if (std::find(ids.begin(), ids.end(), c->id) == ids.end()) continue;
        c->hidden = false;
        c->countdown.release(CardCountdown::Hold::editing, at, restart);
    }
    arrange(true, std::nullopt);
}

void QuickAccess::editNewest() {
    for (const auto& c : cards_)
        if (c->item) {
            perform(CardAction::edit, *c);
            return;
        }
}

void QuickAccess::refreshPreferences() {
    const CapturePreferences p = prefs();
    const Date at = now();
    for (const auto& c : cards_) {
        if (p.cardAutoClose)
            c->countdown.release(CardCountdown::Hold::disabled, at, false);
        else
            c->countdown.hold(CardCountdown::Hold::disabled, at);
        if (CardHost* h = host(c->id)) h->setRootView(content(*c, h));
    }
    if (panel_ && panel_->isVisible())
        if (std::optional<ScreenArea> screen = panelScreen())
            panel_->setGeometry(toQt(layout().panelFrame(fromQt(screen->visibleFrame), CardStackLayout::maximum)));
    arrange(true, std::nullopt);
}

// MARK: timing and hover

void QuickAccess::startTicker() {
    if (ticker_) return;
    std::weak_ptr<QuickAccess> weak = weak_from_this();
    ticker_ = scheduler_->scheduleRepeating(tickInterval, [weak] {
        if (auto self = weak.lock()) self->tick();
    });
}

void QuickAccess::tick() {
    const Date at = now();
    const bool autoClose = prefs().cardAutoClose;
    const std::vector<std::shared_ptr<CardModel>> stack = cards_;
    for (const auto& c : stack) {
        if (c->hidden) continue;
        const double lifetime = c->countdown.lifetime;
        const double fraction =
            lifetime > 0 && autoClose ? std::clamp(c->countdown.remaining(at) / lifetime, 0.0, 1.0) : 1.0;
        if (fraction != c->remainingFraction) {
            c->remainingFraction = fraction;
            c->publish();
        }
        if (c->countdown.isExpired(at)) remove(*c, true, Reason::dismissed);
    }
}

void QuickAccess::hover(const Uuid& id, bool inside) {
    CardModel* c = card(id);
    if (!c) return;
    c->hovered = inside;
    c->publish();
    if (prefs().cardHoverPause) {
        if (inside)
            c->countdown.hold(CardCountdown::Hold::hover, now());
        else
            c->countdown.release(CardCountdown::Hold::hover, now(), false);
    }
    if (hoverRelease_) {
        hoverRelease_->cancel();
        hoverRelease_.reset();
    }
    if (inside) {
        if (hoverCard_ != id) registerHoverKeys(id);
        return;
    }
    std::weak_ptr<QuickAccess> weak = weak_from_this();
    hoverRelease_ = scheduler_->schedule(hoverReleaseDelay, [weak] {
        if (auto self = weak.lock()) {
            self->hoverRelease_.reset();
            self->clearHoverKeys();
        }
    });
}

void QuickAccess::registerHoverKeys(const Uuid& id) {
    clearHoverKeys();
    if (selectionActive_()) return;
    GlobalShortcuts* keys = shortcuts_();
    if (!keys) return;
    hoverCard_ = id;
    std::weak_ptr<QuickAccess> weak = weak_from_this();
    for (const HoverKey& row : hoverKeyTable) {
        const CardAction action = row.action;
        std::optional<uint32_t> registered = keys->addTemporary(row.keyCode, hoverModifiers, [weak, id, action] {
            auto self = weak.lock();
            if (!self) return;
            CardModel* c = self->card(id);
            if (c && self->isEnabled(action, *c)) self->perform(action, *c);
        });
        if (registered) hoverKeys_.push_back(*registered);
    }
    // One line per card that takes the keys, so a card key that does nothing can be told from one
    // that another program holds (each refusal has its own line).
    logEvent("card", "hover keys held: " + std::to_string(hoverKeys_.size()) + " of " +
                         std::to_string(hoverKeyTable.size()),
             Diagnostics::Level::debug);
}

void QuickAccess::clearHoverKeys() {
    if (GlobalShortcuts* keys = shortcuts_())
        for (uint32_t id : hoverKeys_) keys->removeTemporary(id);
    hoverKeys_.clear();
    hoverCard_.reset();
}

void QuickAccess::togglePinOpen(CardModel& c) {
    c.pinnedOpen = !c.pinnedOpen;
    if (c.pinnedOpen) {
        c.countdown.hold(CardCountdown::Hold::pinned, now());
    } else {
        c.countdown.release(CardCountdown::Hold::pinned, now(), true);
        c.remainingFraction = 1.0;
    }
    c.publish();
}

// MARK: actions

bool QuickAccess::isEnabled(CardAction action, const CardModel& c) const {
    if (!c.item || c.progress) return action == CardAction::close;
    switch (action) {
        case CardAction::close: return true;
        case CardAction::copy:
        case CardAction::save:
        case CardAction::delete_:
        case CardAction::edit: return !c.busy;
        case CardAction::upload: return canUpload() && !c.busy;
        case CardAction::pin:
        case CardAction::shrink:
        case CardAction::copyText: return c.item->kind == MediaItem::Kind::image && !c.busy;
        case CardAction::none: return false;
    }
    return false;
}

void QuickAccess::perform(CardAction action, CardModel& c) {
    if (!c.item) {
        if (action == CardAction::close) close(c.id);
        return;
    }
    const MediaItem item = *c.item;
    switch (action) {
        case CardAction::copy: {
            if (c.link) {
                copyText(c.link->absoluteString());
            } else {
                const CapturePreferences p = prefs();
                if (!MediaClipboard::copy(item, p.copyFileAlongsideImage, pasteboardOf(services_.pasteboard))) {
                    notify("파일을 복사하지 못했어요", item.url.lastPathComponent());
                    return;
                }
            }
            play_(AppSound::copy);
            flashFeedbackAndRemove(c, "복사됨", Reason::copied);
            return;
        }
        case CardAction::save:
            if (item.isTemporary()) {
                save(c.id, item);
            } else {
                if (services_.opener) services_.opener->open(QUrl::fromLocalFile(QString::fromStdString(item.url.path())));
                remove(c, true, Reason::saved);
            }
            return;
        case CardAction::close: close(c.id); return;
        case CardAction::delete_:
            deleteItem(item);
            play_(AppSound::delete_);
            remove(c, true, Reason::deleted);
            return;
        case CardAction::edit:
            if (item.kind == MediaItem::Kind::image)
                bus_->openEditor({item.url});
            else
                bus_->openVideoEditor(item.url);
            return;
        case CardAction::upload: upload(c, item); return;
        case CardAction::pin: {
            std::optional<Rect> from;
            if (CardHost* h = host(c.id); h && h->window() && h->isVisible())
                from = fromQt(QRect(h->mapToGlobal(QPoint(0, 0)), h->size()));
            pins_->pin(item, from);
            return;
        }
        case CardAction::shrink: shrink(c, item); return;
        case CardAction::copyText: {
            setBusy(c, true);
            std::weak_ptr<QuickAccess> weak = weak_from_this();
            std::shared_ptr<CardModel> strong;
            for (const auto& candidate : cards_)
                if (candidate.get() == &c) strong = candidate;
            bus_->recognizeText(item.url, [weak, strong](std::string text) {
                auto self = weak.lock();
                if (!self) return;
                if (strong) {
                    self->setBusy(*strong, false);
                }
                if (text.empty()) return;
                self->copyText(text);
                // The first 80 characters, not bytes: Korean text must not be cut inside a letter.
                const QString whole = QString::fromStdString(text);
                self->notify("글자를 복사했어요", whole.left(80).toStdString());
            });
            return;
        }
        case CardAction::none: return;
    }
}

void QuickAccess::save(const Uuid& id, const MediaItem& item) {
    // The move (a whole copy across file systems) runs on the background. Choosing the folder, when
    // it must be asked, runs a dialog with its own event loop; the card can expire or be closed
    // meanwhile too. Only its id is held across either: it is looked up again at the end. The card
    // is busy until then, so it cannot expire and nothing else (a second save) acts on its file.
    const std::string key = fileKey(item.url);
    if (moving_.count(key)) return;
    if (CardModel* c = card(id)) {
        if (c->busy) return;
        setBusy(*c, true);
    }
    moving_.insert(key);
    const CaptureFolderSteps folder = item.kind == MediaItem::Kind::image
                                          ? services_.captureFolder
                                          : CaptureFolderSteps::fixed(services_.recordingsFolder);
    const Url source = item.url;
    const Url managed = AppFolders::managedCaptures();
    std::weak_ptr<QuickAccess> weak = weak_from_this();
    folder.run(
        services_.background,
        [source, managed](const Url& into) { return ManagedCaptures::exportFile(source, into, std::nullopt, managed); },
        [weak, id, item, key](CaptureFolderSteps::Outcome outcome) {
            auto self = weak.lock();
            if (!self) return;
            self->moving_.erase(key);
            if (const Url* moved = std::get_if<Url>(&outcome)) {
                self->finishSave(id, item, *moved);
                return;
            }
            if (CardModel* c = self->card(id)) self->setBusy(*c, false);
            const std::exception_ptr error = std::get<std::exception_ptr>(outcome);
            if (isCancellation(error)) return;
            self->notify("저장하지 못했어요", exceptionText(error, "알 수 없는 오류예요."));
        });
}

void QuickAccess::finishSave(const Uuid& id, const MediaItem& item, const Url& moved) {
    MediaItem saved = item;
    saved.url = moved;
    bus_->fileMoved(item.url, moved);
    // The bus reaches us only when the shell forwards it; the stack follows the file either way
    // (a card that left meanwhile is in the closed history, which follows it too).
    fileMoved(item.url, moved);
    if (CardModel* c = card(id)) {
        c->item = saved;
        setBusy(*c, false);
    }
    const CapturePreferences p = prefs();
    if (p.copy) MediaClipboard::copy(saved, p.copyFileAlongsideImage, pasteboardOf(services_.pasteboard));
    if (p.revealAfterSave) reveal(moved);
    play_(AppSound::save);
    if (CardModel* c = card(id)) flashFeedbackAndRemove(*c, "저장됨", Reason::saved);
}

void QuickAccess::setBusy(CardModel& c, bool busy) {
    c.busy = busy;
    if (busy)
        c.countdown.hold(CardCountdown::Hold::busy, now());
    else
        c.countdown.release(CardCountdown::Hold::busy, now(), false);
    c.publish();
}

void QuickAccess::upload(CardModel& c, const MediaItem& item) {
    setBusy(c, true);
    std::weak_ptr<QuickAccess> weak = weak_from_this();
    std::shared_ptr<CardModel> strong;
    for (const auto& candidate : cards_)
        if (candidate.get() == &c) strong = candidate;
    bus_->upload(item.url, [weak, strong](AppBus::UploadResult result) {
        auto self = weak.lock();
        if (!self || !strong) return;
        self->setBusy(*strong, false);
        if (auto* error = std::get_if<std::exception_ptr>(&result)) {
            if (isCancellation(*error)) return;
            self->notify("링크를 만들지 못했어요", exceptionText(*error, "알 수 없는 오류예요."));
            return;
        }
        const Url link = std::get<Url>(result);
        strong->link = link;
        strong->publish();
        self->copyText(link.absoluteString());
        self->notify("공유 링크를 복사했어요", std::nullopt);
    });
}

void QuickAccess::flashFeedbackAndRemove(CardModel& c, const std::string& text, Reason reason) {
    c.feedback = text;
    c.publish();
    std::shared_ptr<CardModel> strong;
    for (const auto& candidate : cards_)
        if (candidate.get() == &c) strong = candidate;
    if (!strong) return;
    std::weak_ptr<QuickAccess> weak = weak_from_this();
    scheduler_->schedule(feedbackDelay, [weak, strong, reason] {
        if (auto self = weak.lock()) self->remove(*strong, true, reason);
    });
}

std::unique_ptr<QMenu> QuickAccess::contextMenu(const Uuid& id) {
    CardModel* c = card(id);
    if (!c || !c->item) return nullptr;
    auto menu = std::make_unique<QMenu>();
    std::weak_ptr<QuickAccess> weak = weak_from_this();
    // The menu runs its own event loop, in which the card may leave: each entry finds it by id.
    auto add = [&](const QString& title, std::function<void(QuickAccess&, CardModel&)> run) {
        QAction* entry = menu->addAction(title);
        QObject::connect(entry, &QAction::triggered, [weak, id, run] {
            auto self = weak.lock();
            if (!self) return;
            if (CardModel* found = self->card(id)) run(*self, *found);
        });
    };
    for (CardAction action : {CardAction::copy, CardAction::save, CardAction::edit, CardAction::pin,
                              CardAction::copyText, CardAction::shrink, CardAction::upload}) {
        const bool listed = isEnabled(action, *c) || (action == CardAction::upload && canUpload());
        if (!listed) continue;
        QString title = QString::fromUtf8(CardActions::title(action).data(), qsizetype(CardActions::title(action).size()));
        if (action == CardAction::save && !c->item->isTemporary()) title = QStringLiteral("열기");
        add(title, [action](QuickAccess& self, CardModel& card) { self.perform(action, card); });
    }
    add(QStringLiteral("파일 관리자에서 보기"), [](QuickAccess& self, CardModel& card) {
        if (card.item) self.reveal(card.item->url);
    });
    if (services_.share)
        add(QStringLiteral("공유"), [](QuickAccess& self, CardModel& card) {
            if (card.item) self.services_.share(card.item->url);
        });
    menu->addSeparator();
    add(QStringLiteral("삭제"), [](QuickAccess& self, CardModel& card) { self.perform(CardAction::delete_, card); });
    add(QStringLiteral("닫기"), [](QuickAccess& self, CardModel& card) { self.close(card.id); });
    return menu;
}

std::optional<MediaItem> QuickAccess::item(const Uuid& id) const {
    const CardModel* c = card(id);
    return c ? c->item : std::nullopt;
}

std::optional<Image> QuickAccess::thumbnail(const Uuid& id) const {
    const CardModel* c = card(id);
    return c ? c->thumbnail : std::nullopt;
}

void QuickAccess::dropped(const Uuid& id) {
    if (CardModel* c = card(id)) remove(*c, true, Reason::dropped);
}

void QuickAccess::edit(const Uuid& id) {
    if (CardModel* c = card(id)) perform(CardAction::edit, *c);
}

void QuickAccess::endSwipe(const Uuid& id, double distance, double velocity) {
    CardModel* c = card(id);
    CardHost* h = host(id);
    if (!c || !h) return;
    if (CardGesture::dismisses(distance, velocity)) {
        play_(AppSound::dismiss);
        remove(*c, true, Reason::dismissed);
        return;
    }
    h->rotation = 0;
    h->update();
    arrange(true, std::nullopt);
}

}  // namespace capture::app
