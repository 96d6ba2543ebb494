#include "BriskletCapture/Recording/Chrome/FloatingControls.h"

#include <QEvent>
#include <cmath>

#include "CaptureCore/Capture/SelectionGeometry.h"
#include "CaptureCore/Recording/RecordingGeometry.h"
#include "CaptureCore/Shared/Settings/RectString.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"

namespace capture::app {

namespace {

bool sameOrigin(Point a, Point b) {
    return std::fabs(a.x - b.x) < 0.5 && std::fabs(a.y - b.y) < 0.5;
}

// The size the content asks for: its hint, never below its minimum nor above its maximum.
QSize fittingSize(const QWidget* content) {
    if (!content) return {};
    QSize size =
        content->sizeHint().expandedTo(content->minimumSizeHint()).expandedTo(content->minimumSize());
    return size.boundedTo(content->maximumSize());
}

}  // namespace

FloatingControls::FloatingControls(QWidget* content, std::string defaultsKey, bool takesKey,
                                   UserDefaults* defaults, std::shared_ptr<const RecordingScreens> screens)
    : defaultsKey_(std::move(defaultsKey)), defaults_(defaults ? defaults : &UserDefaults::standard()) {
    const QSize fitting = fittingSize(content);
    auto* panel = new RecordingPanel(Rect(0, 0, std::max(fitting.width(), 1), std::max(fitting.height(), 1)),
                                     RecordingPanel::floatingLevel, std::move(screens));
    panel->setCanTakeKey(takesKey);
    panel->setContent(content);
    panel->installEventFilter(this);
    panel_ = panel;
}

FloatingControls::~FloatingControls() {
    if (panel_) {
        panel_->removeEventFilter(this);
        delete panel_.data();
    }
}

bool FloatingControls::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_ && event->type() == QEvent::Move) userMoved();
    return QObject::eventFilter(watched, event);
}

std::optional<Point> FloatingControls::remembered() const {
    auto text = defaults_->string(defaultsKey_);
    if (!text) return std::nullopt;
    return RectString::decodePoint(*text);
}

void FloatingControls::userMoved() {
    if (placing_ || !panel_ || !panel_->isVisible()) return;
    const Point origin = panel_->frame().origin;
    // The window system reports our own placement later, as a move like any other; only a place
    // the panel was not put at is the user's.
    if (placed_ && sameOrigin(origin, *placed_)) return;
    placed_.reset();
    defaults_->setString(defaultsKey_, RectString::encodePoint(origin));
}

void FloatingControls::place(const Rect& area) {
    if (!panel_) return;
    if (QWidget* content = panel_->content()) {
        const QSize fitting = fittingSize(content);
        if (fitting.width() > 0 && fitting != panel_->size()) panel_->resize(fitting);
    }
    const Size size = panel_->frame().size;
    const RecordingScreens& screens = panel_->screens();
    Point origin;
    if (auto kept = remembered()) {
        origin = RecordingGeometry::clampOrigin(*kept, size, screens.visibleFrames(), screenMargin);
    } else {
        const auto list = screens.screens();
        std::vector<Rect> frames;
        for (const auto& s : list) frames.push_back(s.frame);
        Rect visible = area;
        if (!list.empty()) {
            const size_t index = SelectionGeometry::largestOverlap(area, frames).value_or(0);
            visible = list[index].visibleFrame;
        } else if (auto main = screens.main()) {
            visible = main->visibleFrame;
        }
        origin = RecordingGeometry::toolbarOrigin(size, area, visible);
    }
    placing_ = true;
    placed_ = origin;
    panel_->setFrame(Rect(origin, size));
    placing_ = false;
}

}  // namespace capture::app
