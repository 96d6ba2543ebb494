#include "BriskletCapture/Capture/Selection/QtSelectionOverlays.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Capture/Selection/ScreenSelection.h"
#include "BriskletCapture/Widgets/ResizeCursors.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Platform/X11/QtX11Connection.h"

namespace capture::app {

namespace {

const CaptureSlice* backdropFor(const Rect& frame, const std::vector<CaptureSlice>& slices) {
    for (const CaptureSlice& s : slices)
        if (s.bounds == frame) return &s;
    const Point centre{frame.midX(), frame.midY()};
    for (const CaptureSlice& s : slices)
        if (s.bounds.contains(centre)) return &s;
    return nullptr;
}

QCursor cameraCursor() {
    const qreal dpr = std::max<qreal>(1, qGuiApp ? qGuiApp->devicePixelRatio() : 1);
    QPixmap pixmap(int(26 * dpr), int(26 * dpr));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor disc(Qt::black);
    disc.setAlphaF(0.55f);
    p.setBrush(disc);
    p.drawEllipse(QRectF(0, 0, 26, 26));
    const QPixmap camera = SymbolIcons::pixmap("camera.fill", 17, Qt::white, dpr);
    p.drawPixmap(QPointF((26 - 17) / 2.0, (26 - 17) / 2.0), camera);
    p.end();
    return QCursor(pixmap, 13, 13);
}

}  // namespace

QCursor QtSelectionOverlays::qtCursor(SelectionCursor cursor) {
    switch (cursor) {
        case SelectionCursor::arrow:
            return QCursor(Qt::ArrowCursor);
        case SelectionCursor::crosshair:
            return QCursor(Qt::CrossCursor);
        case SelectionCursor::camera: {
            static const QCursor camera = cameraCursor();
            return camera;
        }
        case SelectionCursor::openHand:
            return QCursor(Qt::OpenHandCursor);
        case SelectionCursor::closedHand:
            return QCursor(Qt::ClosedHandCursor);
        case SelectionCursor::resizeUpDown:
            return QCursor(Qt::SizeVerCursor);
        case SelectionCursor::resizeLeftRight:
            return QCursor(Qt::SizeHorCursor);
        case SelectionCursor::resizeNESW:
            return ResizeCursors::resizeNESW();
        case SelectionCursor::resizeNWSE:
            return ResizeCursors::resizeNWSE();
    }
    return QCursor(Qt::ArrowCursor);
}

QtSelectionOverlays::QtSelectionOverlays(OverlayPool& pool) : pool_(pool) {}

QtSelectionOverlays::~QtSelectionOverlays() {
    if (!entries_.empty()) close();
}

bool QtSelectionOverlays::needsBackdrop() const {
    // Decided for each session: the compositing manager may have come or gone since the last.
    return !pool_.decideTranslucency();
}

SelectionOverlays::Screen QtSelectionOverlays::screenOf(const OverlayScreen& s) {
    return Screen{s.displayId.value_or(0), s.frame, s.scale, s.visibleFrame};
}

bool QtSelectionOverlays::showsFrozenScreens() const {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

std::vector<SelectionOverlays::Screen> QtSelectionOverlays::open(
    const std::weak_ptr<ScreenSelection>& owner, const std::vector<CaptureSlice>& backdrops,
    const std::vector<ScreenSource::FrozenDisplay>& frozen) {
    owner_ = owner;
    backdrops_ = backdrops;
    frozen_ = frozen;
    entries_.clear();
    std::vector<Screen> screens;
    // Every screen first: each surface maps the pointer through all of them.
    for (auto& [screen, panel] : pool_.begin()) entries_.push_back(Entry{screen, panel, nullptr});
    for (Entry& entry : entries_) {
        attach(entry);
        screens.push_back(screenOf(entry.screen));
    }
    return screens;
}

void QtSelectionOverlays::attach(Entry& entry) {
    const CaptureSlice* slice = backdropFor(entry.screen.frame, backdrops_);
    std::optional<CaptureSlice> backdrop;
    if (slice) backdrop = *slice;
    auto* surface = new OverlaySurface(screenOf(entry.screen), owner_, backdrop, pool_.translucent());
    surface->setCursor(qtCursor(cursor_));
    std::vector<OverlayScreen> screens;
    for (const Entry& e : entries_) screens.push_back(e.screen);
    surface->setPointerMapping([screens](QPointF at) { return OverlayPool::globalAt(screens, at); });
    entry.surface = surface;
    OverlayPanel* panel = entry.panel;
    panel->setContent(surface);
    if (auto owner = owner_.lock()) panel->keyHandler = owner;
    const ScreenSource::FrozenDisplay* frozen = nullptr;
    for (const ScreenSource::FrozenDisplay& f : frozen_)
        if (f.frame == entry.screen.frame) frozen = &f;
    if (frozen) frozen->screen->prepare(uint64_t(panel->windowNumber()));
    panel->setFrame(entry.screen);
    panel->show();
    panel->raise();
    ChromeWindows::insert(panel->windowNumber());
    if (frozen) {
        // The panel is mapped first: covered from the start, it would get no exposure, and Qt
        // draws nothing in a window it was never told is exposed.
        platform::x11WaitForServer();
        if (!surface->showFrozen(frozen->screen, uint64_t(panel->windowNumber())))
            logEvent("capture", "frozen display could not be shown", Diagnostics::Level::warning);
    }
}

uint64_t QtSelectionOverlays::makeKey(size_t index) {
    OverlayPanel* panel = this->panel(index);
    if (!panel) return 0;
    panel->raise();
    panel->activateWindow();
    return uint64_t(panel->windowNumber());
}

void QtSelectionOverlays::render(size_t index, const OverlayState& state) {
    if (OverlaySurface* s = surface(index)) s->render(state);
}

bool QtSelectionOverlays::isOnScreen(size_t index) {
    OverlayPanel* panel = this->panel(index);
    return panel && OverlayPool::isOnScreen(*panel);
}

void QtSelectionOverlays::orderFront(size_t index) {
    if (OverlayPanel* panel = this->panel(index)) {
        panel->show();
        panel->raise();
    }
}

bool QtSelectionOverlays::replace(size_t index) {
    if (index >= entries_.size()) return false;
    Entry& entry = entries_[index];
    std::optional<OverlayScreen> screen;
    for (const OverlayScreen& s : pool_.screens())
        if (s.frame == entry.screen.frame) screen = s;
    if (!screen || !entry.panel) return false;
    OverlayPanel* fresh = pool_.replace(entry.panel, *screen);
    if (!fresh) return false;
    entry.screen = *screen;
    entry.panel = fresh;
    attach(entry);
    return true;
}

void QtSelectionOverlays::setCursor(SelectionCursor cursor) {
    if (cursor == cursor_) return;
    cursor_ = cursor;
    const QCursor q = qtCursor(cursor);
    for (Entry& e : entries_)
        if (e.surface) e.surface->setCursor(q);
}

void QtSelectionOverlays::close() {
    for (Entry& e : entries_)
        if (e.panel) {
            if (e.panel->isVisible()) ChromeWindows::leaving(e.panel->windowNumber());
            e.panel->hide();
        }
    // Only once the panels are out of sight: without the frozen pixels over them they would show
    // Qt's drawing, never made.
    for (Entry& e : entries_)
        if (e.surface) e.surface->releaseFrozen();
    frozen_.clear();
    entries_.clear();
    pool_.handBack();
}

OverlaySurface* QtSelectionOverlays::surface(size_t index) const {
    return index < entries_.size() ? entries_[index].surface.data() : nullptr;
}

OverlayPanel* QtSelectionOverlays::panel(size_t index) const {
    return index < entries_.size() ? entries_[index].panel.data() : nullptr;
}

}  // namespace capture::app
