#include "BriskletCapture/Capture/Selection/QtSelectionToolbar.h"

#include <QAccessible>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Capture/Selection/ScreenSelection.h"
#include "BriskletCapture/Capture/Selection/SelectionToolbarView.h"
#include "CaptureCore/Capture/SelectionGeometry.h"

namespace capture::app {

namespace {

// Qt's logical units per point on a screen.
double unitsPerPoint(const OverlayScreen& screen) {
    return screen.frame.width() > 0 ? screen.geometry.width() / screen.frame.width() : 1;
}

}  // namespace

QtSelectionToolbar::QtSelectionToolbar() : QtSelectionToolbar(Options{}) {}

QtSelectionToolbar::QtSelectionToolbar(Options options) : options_(std::move(options)) {
    if (!options_.screens) options_.screens = [] { return OverlayPool::qtScreens(); };
    if (!options_.customSizes)
        options_.customSizes = [] { return CapturePreferences::box().load().customSizes; };
}

QtSelectionToolbar::~QtSelectionToolbar() {
    close();
}

void QtSelectionToolbar::show(ScreenSelection& session) {
    if (!session.toolbar()) return;
    if (!panel_) {
        screens_ = options_.screens();
        std::vector<ToolbarButtonSetting> visible;
        for (const ToolbarButtonSetting& b : session.toolbar()->buttons)
            if (b.visible) visible.push_back(b);
        std::weak_ptr<ScreenSelection> weak = session.weak_from_this();
        SelectionToolbarView::Fields fields;
        fields.buttons = std::move(visible);
        fields.ratio = session.ratio();
        fields.fixed = session.fixedSize();
        fields.customSizes = options_.customSizes();
        fields.perform = [weak](ToolbarButtonSetting::Action action) {
            if (auto s = weak.lock()) s->perform(action);
        };
        fields.choose = [weak](const ScreenSelection::SizeChoice& choice) {
            if (auto s = weak.lock()) s->choose(choice);
        };
        fields.presets.assign(ScreenSelection::fixedSizePresets.begin(),
                              ScreenSelection::fixedSizePresets.end());

        // Override-redirect like the overlays, so it can lie above them; it never takes focus.
        auto* panel =
            new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                                     Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        panel->setAttribute(Qt::WA_ShowWithoutActivating);
        panel->setAttribute(Qt::WA_TranslucentBackground);
        panel->setFocusPolicy(Qt::NoFocus);
        panel->setObjectName(QStringLiteral("SelectionToolbarPanel"));
        panel->setWindowTitle(QString::fromUtf8(kTitle));
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new SelectionToolbarView(std::move(fields), panel);
        layout->addWidget(view);
        panel->resize(view->sizeHint().expandedTo(view->minimumSizeHint()));
        panel_ = panel;
        view_ = view;
        // Known before the panel maps, so no grab can catch it.
        ChromeWindows::insert(static_cast<int64_t>(panel->winId()));
    }
    if (session.selection()) position(*session.selection());
    panel_->show();
    panel_->raise();
    QAccessibleEvent focused(panel_, QAccessible::Focus);
    QAccessible::updateAccessibility(&focused);
}

void QtSelectionToolbar::position(const Rect& selection) {
    if (!panel_ || screens_.empty()) return;
    const Point centre{selection.midX(), selection.midY()};
    const OverlayScreen* screen = nullptr;
    for (const OverlayScreen& s : screens_)
        if (s.frame.contains(centre)) {
            screen = &s;
            break;
        }
    if (!screen)
        for (const OverlayScreen& s : screens_)
            if (s.frame.intersects(selection)) {
                screen = &s;
                break;
            }
    Rect visible = screen ? screen->visibleFrame : Rect::null();
    if (!screen) {
        screen = &screens_.front();
        for (const OverlayScreen& s : screens_) visible = visible.unionWith(s.frame);
    }
    if (visible.isEmpty()) visible = screen->frame;
    const double k = unitsPerPoint(*screen);
    const Size size{panel_->width() / k, panel_->height() / k};
    const Point origin = SelectionGeometry::toolbarOrigin(size, selection, visible, kGap, kInset, kMargin);
    frame_ = Rect(origin.x, origin.y, size.width, size.height);
    const QPointF topLeft = screen->toQt(Point{origin.x, origin.y + size.height});
    panel_->move(int(std::lround(topLeft.x())), int(std::lround(topLeft.y())));
}

void QtSelectionToolbar::orderOut() {
    if (!panel_ || !panel_->isVisible()) return;
    ChromeWindows::leaving(static_cast<int64_t>(panel_->winId()));
    panel_->hide();
}

void QtSelectionToolbar::close() {
    if (!panel_) return;
    const auto number = static_cast<int64_t>(panel_->winId());
    if (panel_->isVisible()) ChromeWindows::leaving(number);
    ChromeWindows::remove(number);
    panel_->hide();
    // The bar may be inside one of its own signals (a size choice rebuilds it).
    panel_->deleteLater();
    panel_ = nullptr;
    view_ = nullptr;
}

}  // namespace capture::app
