#include "BriskletCapture/Recording/Chrome/CaptureDeviceControls.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <cmath>

#include "BriskletCapture/Recording/PreparationModel.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "BriskletCapture/Widgets/Transition.h"
#include "CaptureCore/Shared/Settings/RawEnum.h"

namespace capture::app {

namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Replaces the device entries of `menu` (before `before`, or at the end) with `items`; each
// entry hands its id to `choose`, then `after` shows the published state again (the owner may
// have stored nothing, and the menu's own check must not stand).
std::vector<QAction*> fillDevices(QMenu* menu, QAction* before, std::vector<QAction*>& old,
                                  const std::vector<DeviceMenuItem>& items, QObject* context,
                                  std::function<void(std::optional<std::string>)> choose,
                                  std::function<void()> after) {
    for (QAction* action : old) {
        menu->removeAction(action);
        action->deleteLater();
    }
    std::vector<QAction*> actions;
    for (const DeviceMenuItem& item : items) {
        auto* action = new QAction(item.title, menu);
        action->setCheckable(true);
        action->setChecked(item.checked);
        QObject::connect(action, &QAction::triggered, context, [choose, after, id = item.id] {
            choose(id);
            after();
        });
        menu->insertAction(before, action);
        actions.push_back(action);
    }
    return actions;
}

void showChecks(const std::vector<QAction*>& actions, const std::vector<DeviceMenuItem>& items) {
    for (size_t i = 0; i < actions.size() && i < items.size(); ++i) actions[i]->setChecked(items[i].checked);
}

// A nested menu of an enumeration's cases with their titles; choosing one hands it to `chosen`.
template <class E>
QMenu* casesMenu(QMenu* parent, const QString& title, QObject* context, std::function<void(E)> chosen) {
    QMenu* menu = parent->addMenu(title);
    for (E value : allCases<E>()) {
        QAction* action = menu->addAction(qs(capture::title(value)));
        action->setCheckable(true);
        action->setData(int(value));
        QObject::connect(action, &QAction::triggered, context, [chosen, value] { chosen(value); });
    }
    return menu;
}

template <class E>
void checkCase(QMenu* menu, E current) {
    for (QAction* action : menu->actions()) action->setChecked(action->data().toInt() == int(current));
}

}  // namespace

std::vector<DeviceMenuItem> deviceMenuItems(const QString& defaultTitle,
                                            const std::vector<CaptureDevice>& devices,
                                            const std::optional<std::string>& selected) {
    std::vector<DeviceMenuItem> items;
    items.push_back({defaultTitle, std::nullopt, !selected.has_value()});
    for (const CaptureDevice& device : devices)
        items.push_back({QString::fromStdString(device.name), device.id, selected && *selected == device.id});
    return items;
}

HoverPillButton* toolbarIconButton(const std::string& symbol, const QString& help, QWidget* parent) {
    auto* button = new HoverPillButton({}, symbol, parent);
    button->setCornerRadius(6);
    button->setPadding(QMargins());
    button->setFixedSize(26, 22);
    // Reached by Tab, never by a click: Space presses only the pill the user moved to, and
    // Return stays the record button's.
    button->setFocusPolicy(Qt::TabFocus);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

void showToggle(HoverPillButton* button, bool on, const std::string& symbol, const QString& help) {
    button->setActive(on);
    if (button->symbol() != symbol) button->setSymbol(symbol);
    button->setToolTip(help);
    button->setAccessibleName(help);
}

QToolButton* toolbarMenuButton(QMenu* menu, const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setFixedSize(18, 22);
    button->setIconSize(QSize(10, 10));
    SymbolIcons::setIcon(button, "chevron.down", 10, [](const QPalette& p) { return Theme::primary(p); });
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; padding: 0px; }"
                       " QToolButton:focus { border: 2px solid #7764e8; border-radius: 5px; }"
                       " QToolButton::menu-indicator { image: none; width: 0px; }"));
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

// MARK: level meter

LevelMeter::LevelMeter(QWidget* parent, UiTiming timing) : QWidget(parent), timing_(std::move(timing)) {
    setFixedSize(sizeHint());
    setToolTip(QStringLiteral("입력 레벨"));
    ticker_ = std::make_unique<FrameTicker>(
        timing_.scheduler, [this] { return animationProgress(now() - start_, kAnimation) < 1; },
        [this] { update(); });
}

LevelMeter::~LevelMeter() = default;

int64_t LevelMeter::now() const {
    return timing_.clock->monotonicNanos();
}

double LevelMeter::fillFraction(float level) {
    if (!(level > 0)) return 0;  // negative, zero or undefined
    return std::min(1.0, double(level));
}

QColor LevelMeter::barColor(float level) {
    return level > kHot ? QColor(255, 149, 0) : Theme::accent();
}

void LevelMeter::setLevel(float level) {
    from_ = shownFraction();
    to_ = fillFraction(level);
    level_ = level;
    start_ = now();
    ticker_->kick(kAnimation);
    update();
}

double LevelMeter::shownFraction() const {
    const double t = animationProgress(now() - start_, kAnimation);
    return from_ + (to_ - from_) * t;
}

void LevelMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = QRectF(rect());
    const qreal radius = track.height() / 2;
    QColor wash = Theme::primary(this);
    wash.setAlphaF(0.15f);
    painter.setBrush(wash);
    painter.drawRoundedRect(track, radius, radius);
    const double width = track.width() * shownFraction();
    if (width <= 0) return;
    painter.setBrush(barColor(level_));
    const QRectF bar(track.left(), track.top(), width, track.height());
    painter.drawRoundedRect(bar, std::min(radius, width / 2), radius);
}

// MARK: camera

CameraControl::CameraControl(PreparationModel& model, QWidget* parent) : QWidget(parent), model_(&model) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    toggle_ = toolbarIconButton("video.slash", QStringLiteral("카메라 켜기"), this);
    // The wish goes to the owner, which asks for access and starts the camera; the switch follows
    // only what the owner then publishes.
    connect(toggle_, &QAbstractButton::clicked, this, [this] {
        if (model_ && model_->setCamera) model_->setCamera(!model_->preferences().camera);
    });
    row->addWidget(toggle_, 0, Qt::AlignVCenter);

    menu_ = new QMenu(this);
    devicesEnd_ = menu_->addSeparator();
    auto look = [this](std::function<void(RecordingPreferences&)> change) {
        if (model_) model_->writeBackCameraLook(change);
        refresh();
    };
    shapeMenu_ = casesMenu<CameraShape>(menu_, QStringLiteral("모양"), this, [look](CameraShape shape) {
        look([shape](RecordingPreferences& p) { p.cameraShape = shape; });
    });
    sizeMenu_ = casesMenu<CameraSize>(menu_, QStringLiteral("크기"), this, [look](CameraSize size) {
        look([size](RecordingPreferences& p) { p.cameraSize = size; });
    });
    mirror_ = menu_->addAction(QStringLiteral("좌우 반전"));
    mirror_->setCheckable(true);
    connect(mirror_, &QAction::triggered, this,
            [look](bool on) { look([on](RecordingPreferences& p) { p.cameraMirror = on; }); });
    menuButton_ = toolbarMenuButton(menu_, QStringLiteral("카메라 선택"), this);
    row->addWidget(menuButton_, 0, Qt::AlignVCenter);
    rebuildDevices();
    refresh();
}

void CameraControl::showDevices(const std::vector<CaptureDevice>& cameras) {
    if (cameras == cameras_) return;
    cameras_ = cameras;
    rebuildDevices();
}

void CameraControl::rebuildDevices() {
    items_ = deviceMenuItems(QStringLiteral("기본 카메라"), cameras_,
                             model_ ? model_->preferences().cameraDevice : std::nullopt);
    deviceActions_ = fillDevices(
        menu_, devicesEnd_, deviceActions_, items_, this,
        [this](std::optional<std::string> id) {
            if (model_ && model_->chooseCamera) model_->chooseCamera(std::move(id));
        },
        [this] { refresh(); });
}

void CameraControl::refresh() {
    if (!model_) return;
    const RecordingPreferences& p = model_->preferences();
    showToggle(toggle_, p.camera, p.camera ? "video.fill" : "video.slash",
               p.camera ? QStringLiteral("카메라 끄기") : QStringLiteral("카메라 켜기"));
    items_ = deviceMenuItems(QStringLiteral("기본 카메라"), cameras_, p.cameraDevice);
    showChecks(deviceActions_, items_);
    checkCase(shapeMenu_, p.cameraShape);
    checkCase(sizeMenu_, p.cameraSize);
    mirror_->setChecked(p.cameraMirror);
}

// MARK: microphone

MicrophoneControl::MicrophoneControl(PreparationModel& model, QWidget* parent, UiTiming timing)
    : QWidget(parent), model_(&model) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    toggle_ = toolbarIconButton("mic.slash", QStringLiteral("마이크 켜기"), this);
    connect(toggle_, &QAbstractButton::clicked, this, [this] {
        if (model_ && model_->setMicrophone) model_->setMicrophone(!model_->preferences().microphone);
    });
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
    meter_ = new LevelMeter(this, std::move(timing));
    row->addWidget(meter_, 0, Qt::AlignVCenter);
    menu_ = new QMenu(this);
    menuButton_ = toolbarMenuButton(menu_, QStringLiteral("마이크 선택"), this);
    row->addWidget(menuButton_, 0, Qt::AlignVCenter);
    rebuildDevices();
    refresh();
}

void MicrophoneControl::showDevices(const std::vector<CaptureDevice>& microphones) {
    if (microphones == microphones_) return;
    microphones_ = microphones;
    rebuildDevices();
}

void MicrophoneControl::rebuildDevices() {
    items_ = deviceMenuItems(QStringLiteral("시스템 기본"), microphones_,
                             model_ ? model_->preferences().microphoneDevice : std::nullopt);
    deviceActions_ = fillDevices(
        menu_, nullptr, deviceActions_, items_, this,
        [this](std::optional<std::string> id) {
            if (model_ && model_->chooseMicrophone) model_->chooseMicrophone(std::move(id));
        },
        [this] { refresh(); });
}

void MicrophoneControl::refresh() {
    if (!model_) return;
    const RecordingPreferences& p = model_->preferences();
    showToggle(toggle_, p.microphone, p.microphone ? "mic.fill" : "mic.slash",
               p.microphone ? QStringLiteral("마이크 끄기") : QStringLiteral("마이크 켜기"));
    // Shown once the owner publishes the microphone on, not when the switch is pressed.
    meter_->setVisible(p.microphone);
    items_ = deviceMenuItems(QStringLiteral("시스템 기본"), microphones_, p.microphoneDevice);
    showChecks(deviceActions_, items_);
    showLevel();
}

void MicrophoneControl::showLevel() {
    if (model_ && model_->micLevel() != meter_->level()) meter_->setLevel(model_->micLevel());
}

}  // namespace capture::app
