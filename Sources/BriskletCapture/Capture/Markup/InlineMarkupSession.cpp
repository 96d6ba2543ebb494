#include "BriskletCapture/Capture/Markup/InlineMarkupSession.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Capture/Markup/InlineMarkupView.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "Platform/Qt/KeyPress.h"
#include "Platform/WindowSystem.h"

namespace capture::app {

namespace {

constexpr uint32_t kEscape = 53;

// The screen the region lies on most: the first, replaced by each later one whose frame overlaps
// the region with a strictly larger area. Null without screens.
const OverlayScreen* screenFor(const Rect& region, const std::vector<OverlayScreen>& screens) {
    const OverlayScreen* best = nullptr;
    double bestArea = -1;
    for (const OverlayScreen& s : screens) {
        const Rect overlap = s.frame.intersection(region);
        const double area = overlap.isNull() ? 0 : overlap.width() * overlap.height();
        if (!best || area > bestArea) {
            best = &s;
            bestArea = area;
        }
    }
    return best;
}

double unitsPerPoint(const OverlayScreen& screen) {
    return screen.frame.width() > 0 ? screen.geometry.width() / screen.frame.width() : 1;
}

QPushButton* makeButton(const char* title, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(title), parent);
    // The surface keeps the keyboard: a click on the bar must not move it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

std::shared_ptr<InlineMarkupSession> InlineMarkupSession::open(std::shared_ptr<InlineMarkup> markup,
                                                               const Rect& bounds, Completion completion,
                                                               Options options) {
    std::shared_ptr<InlineMarkupSession> session(
        new InlineMarkupSession(std::move(markup), bounds, std::move(completion), std::move(options)));
    session->build();
    return session;
}

std::shared_ptr<InlineMarkupSession> InlineMarkupSession::open(std::shared_ptr<InlineMarkup> markup,
                                                               const Rect& bounds, Completion completion) {
    return open(std::move(markup), bounds, std::move(completion), Options{});
}

InlineMarkupSession::InlineMarkupSession(std::shared_ptr<InlineMarkup> markup, const Rect& bounds,
                                         Completion completion, Options options)
    : markup_(std::move(markup)),
      completion_(std::move(completion)),
      bounds_(bounds.standardized()),
      options_(std::move(options)) {
    if (!options_.screens) options_.screens = [] { return OverlayPool::qtScreens(); };
    if (!options_.keyboard && QGuiApplication::platformName() == QStringLiteral("xcb"))
        options_.keyboard = platform::windowSystem::keyboardGrab();
}

InlineMarkupSession::~InlineMarkupSession() {
    completion_ = nullptr;
    teardown();
}

void InlineMarkupSession::build() {
    std::vector<OverlayScreen> screens = options_.screens();
    OverlayScreen where;
    where.frame = bounds_;
    surface_ = new OverlayPanel(where, false);
    surface_->setWindowTitle(QString::fromUtf8(kSurfaceTitle));
    canvas_ = new InlineMarkupView(markup_);
    surface_->setContent(canvas_);
    canvas_->changed = [this] { changed(); };

    bar_ = makeBar();
    toolMenu_ = bar_->findChild<QComboBox*>(QStringLiteral("tools"));
    undoButton_ = bar_->findChild<QPushButton*>(QStringLiteral("undo"));
    copyButton_ = bar_->findChild<QPushButton*>(QStringLiteral("copy"));
    saveButton_ = bar_->findChild<QPushButton*>(QStringLiteral("save"));
    editorButton_ = bar_->findChild<QPushButton*>(QStringLiteral("editor"));
    cancelButton_ = bar_->findChild<QPushButton*>(QStringLiteral("cancel"));

    // Every handler holds the session weakly: a click may be what ends it.
    std::weak_ptr<InlineMarkupSession> weak = weak_from_this();
    auto act = [weak](std::function<void(InlineMarkupSession&)> f) {
        return [weak, f] {
            if (auto self = weak.lock()) f(*self);
        };
    };
    connect(toolMenu_, &QComboBox::activated, this, [weak](int index) {
        if (auto self = weak.lock()) self->pickTool(index);
    });
    connect(undoButton_, &QPushButton::clicked, this, act([](InlineMarkupSession& s) { s.undo(); }));
    connect(copyButton_, &QPushButton::clicked, this,
            act([](InlineMarkupSession& s) { s.finish(Output::copy); }));
    connect(saveButton_, &QPushButton::clicked, this,
            act([](InlineMarkupSession& s) { s.finish(Output::save); }));
    connect(editorButton_, &QPushButton::clicked, this,
            act([](InlineMarkupSession& s) { s.finish(Output::editor); }));
    connect(cancelButton_, &QPushButton::clicked, this,
            act([](InlineMarkupSession& s) { s.finish(std::nullopt); }));

    place();
    // Known before they map, so no grab can catch them.
    ChromeWindows::insert(static_cast<int64_t>(bar_->winId()));
    ChromeWindows::insert(surface_->windowNumber());
    surface_->show();
    bar_->show();
    bar_->raise();
    makeKey();

    qApp->installEventFilter(this);
    monitoring_ = true;
    screenTimer_ = new QTimer(this);
    screenTimer_->setSingleShot(true);
    screenTimer_->setInterval(100);
    connect(screenTimer_, &QTimer::timeout, this, act([](InlineMarkupSession& s) { s.screensChanged(); }));
    if (options_.observeScreens) {
        auto later = [this] { screenTimer_->start(); };
        auto watch = [this, later](QScreen* screen) {
            screenObserver_.push_back(connect(screen, &QScreen::geometryChanged, this, later));
            screenObserver_.push_back(connect(screen, &QScreen::availableGeometryChanged, this, later));
        };
        for (QScreen* screen : QGuiApplication::screens()) watch(screen);
        screenObserver_.push_back(
            connect(qApp, &QGuiApplication::screenAdded, this, [watch, later](QScreen* s) {
                watch(s);
                later();
            }));
        screenObserver_.push_back(connect(qApp, &QGuiApplication::screenRemoved, this, later));
        screenObserver_.push_back(connect(qApp, &QGuiApplication::primaryScreenChanged, this, later));
    }
}

QWidget* InlineMarkupSession::makeBar() {
    auto* bar = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                                         Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                                         Qt::NoDropShadowWindowHint);
    bar->setAttribute(Qt::WA_ShowWithoutActivating);
    bar->setAttribute(Qt::WA_QuitOnClose, false);
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setObjectName(QStringLiteral("InlineMarkupBar"));
    bar->setWindowTitle(QString::fromUtf8(kBarTitle));
    bar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(bar);
    row->setSpacing(5);
    row->setContentsMargins(8, 6, 8, 6);
    auto* tools = new QComboBox(bar);
    tools->setObjectName(QStringLiteral("tools"));
    tools->setFocusPolicy(Qt::NoFocus);
    tools->setAccessibleName(QString::fromUtf8(kToolMenuLabel));
    for (InlineMarkup::Tool tool : InlineMarkup::tools)
        tools->addItem(QString::fromUtf8(InlineMarkup::rawValue(tool)));
    tools->setCurrentIndex(0);
    row->addWidget(tools);
    const std::pair<const char*, const char*> buttons[] = {
        {"undo", kUndo}, {"copy", kCopy}, {"save", kSave}, {"editor", kEditor}, {"cancel", kCancel}};
    for (const auto& [name, title] : buttons) {
        QPushButton* b = makeButton(title, bar);
        b->setObjectName(QString::fromUtf8(name));
        row->addWidget(b);
    }
    bar->findChild<QPushButton*>(QStringLiteral("undo"))->setEnabled(false);
    bar->resize(row->sizeHint());
    return bar;
}

Point InlineMarkupSession::barOrigin(Size size, const Rect& region,
                                     const std::vector<OverlayScreen>& screens) {
    const OverlayScreen* screen = screenFor(region, screens);
    const Rect v = screen ? screen->visibleFrame : region;
    double y = region.maxY() + kBarGap;
    if (y + size.height > v.maxY()) y = region.minY() - kBarGap - size.height;
    double x = region.midX() - size.width / 2;
    x = std::max(v.minX(), std::min(x, v.maxX() - size.width));
    y = std::max(v.minY(), std::min(y, v.maxY() - size.height));
    return {x, y};
}

bool InlineMarkupSession::place() {
    const std::vector<OverlayScreen> screens = options_.screens();
    const OverlayScreen* screen = screenFor(bounds_, screens);
    if (!screen) return true;  // no screens known: the panels stay where they are
    const Rect overlap = screen->frame.intersection(bounds_);
    if (overlap.isNull() || overlap.isEmpty()) return false;
    const double k = unitsPerPoint(*screen);
    const QPointF topLeft = screen->toQt(Point{bounds_.minX(), bounds_.maxY()});
    OverlayScreen where;
    where.frame = bounds_;
    where.geometry = QRect(int(std::lround(topLeft.x())), int(std::lround(topLeft.y())),
                           std::max(1, int(std::lround(bounds_.width() * k))),
                           std::max(1, int(std::lround(bounds_.height() * k))));
    surface_->setFrame(where);
    const Size size{bar_->width() / k, bar_->height() / k};
    const Point origin = barOrigin(size, bounds_, screens);
    const QPointF barTopLeft = screen->toQt(Point{origin.x, origin.y + size.height});
    bar_->move(int(std::lround(barTopLeft.x())), int(std::lround(barTopLeft.y())));
    return true;
}

void InlineMarkupSession::makeKey() {
    if (!surface_) return;
    surface_->raise();
    bar_->raise();
    surface_->activateWindow();
    if (canvas_ && !(canvas_->input() && canvas_->input()->hasFocus()))
        canvas_->setFocus(Qt::OtherFocusReason);
    takeKeyboard(0);
}

void InlineMarkupSession::takeKeyboard(int attempt) {
    if (!options_.keyboard || !surface_ || !isOpen()) return;
    if (options_.keyboard->grab(surface_->winId())) return;
    if (attempt + 1 >= kKeyboardAttempts) {
        logEvent("capture", "markup keyboard grab failed", Diagnostics::Level::warning);
        return;
    }
    std::weak_ptr<InlineMarkupSession> weak = weak_from_this();
    QTimer::singleShot(kKeyboardRetryMs, this, [weak, attempt] {
        if (auto self = weak.lock()) self->takeKeyboard(attempt + 1);
    });
}

void InlineMarkupSession::pickTool(int index) {
    if (!isOpen()) return;
    if (canvas_) canvas_->commitText();
    if (index >= 0 && index < int(InlineMarkup::tools.size()))
        markup_->tool = InlineMarkup::tools[size_t(index)];
    if (toolMenu_ && toolMenu_->currentIndex() != index) toolMenu_->setCurrentIndex(index);
    // The menu's popup took the keyboard while it was open.
    makeKey();
}

void InlineMarkupSession::undo() {
    if (!isOpen()) return;
    if (canvas_) canvas_->commitText();
    markup_->undo();
    if (canvas_) canvas_->update();
    changed();
}

void InlineMarkupSession::changed() {
    if (undoButton_) undoButton_->setEnabled(!markup_->steps.empty());
}

QPushButton* InlineMarkupSession::button(Output output) const {
    switch (output) {
        case Output::copy:
            return copyButton_;
        case Output::save:
            return saveButton_;
        case Output::editor:
            return editorButton_;
        case Output::keep:
            return nullptr;
    }
    return nullptr;
}

void InlineMarkupSession::screensChanged() {
    if (!isOpen()) return;
    if (place()) {
        if (surface_) surface_->raise();
        if (bar_) bar_->raise();
        return;
    }
    // No display shows the region: what was drawn goes to an unsaved capture, never away.
    if (canvas_) canvas_->commitText();
    logEvent("capture", "markup region left the screens", Diagnostics::Level::warning);
    finish(markup_->steps.empty() ? std::nullopt : std::optional<Output>(Output::keep));
}

bool InlineMarkupSession::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !isOpen()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    QWidget* window = widget->window();
    if (window != surface_.data() && window != bar_.data()) return false;
    std::optional<platform::KeyPress> press = platform::KeyPress::from(*static_cast<QKeyEvent*>(event));
    if (!press) return false;
    if (press->keyCode == kEscape) {
        finish(std::nullopt);
        return true;
    }
    std::string lower = press->characters;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (press->modifiers == KeyCodes::command && lower == "z") {
        // An open field undoes its own typing.
        if (canvas_ && canvas_->input()) return false;
        undo();
        return true;
    }
    return false;
}

void InlineMarkupSession::finish(std::optional<Output> output) {
    if (!completion_) return;
    // The completion may release the last owner of this session.
    std::shared_ptr<InlineMarkupSession> keep = shared_from_this();
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    if (canvas_) {
        if (output)
            canvas_->commitText();
        else
            canvas_->dropText();
    }
    teardown();
    completion(output);
}

void InlineMarkupSession::teardown() {
    if (monitoring_) {
        qApp->removeEventFilter(this);
        monitoring_ = false;
    }
    for (const QMetaObject::Connection& c : screenObserver_) disconnect(c);
    screenObserver_.clear();
    if (screenTimer_) screenTimer_->stop();
    if (options_.keyboard) options_.keyboard->release();
    // The canvas outlives this call until its deferred deletion.
    if (canvas_) canvas_->changed = [] {};
    for (QWidget* panel : {static_cast<QWidget*>(bar_.data()), static_cast<QWidget*>(surface_.data())}) {
        if (!panel) continue;
        const auto number = static_cast<int64_t>(panel->winId());
        if (panel->isVisible()) ChromeWindows::leaving(number);
        ChromeWindows::remove(number);
        panel->hide();
        // Possibly inside one of its own buttons' signals.
        panel->deleteLater();
    }
    bar_ = nullptr;
    surface_ = nullptr;
    canvas_ = nullptr;
}

}  // namespace capture::app
