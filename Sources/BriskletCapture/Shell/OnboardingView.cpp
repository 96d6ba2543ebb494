#include "BriskletCapture/Shell/OnboardingView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "BriskletCapture/Services/AppBus.h"
#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "BriskletCapture/Shell/PermissionRow.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/SymbolLabel.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "BriskletCapture/Widgets/ToggleSwitch.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "Platform/Desktop/DesktopShortcutStore.h"

namespace capture::app {

namespace {

using ScreenCase = Permissions::ScreenState::Case;

constexpr int kShortcutSlots = 10;

QFont largeTitle() {
    return Theme::systemFont(26, QFont::DemiBold);
}

QLabel* text(const QString& value, const QFont& font, QWidget* parent, bool secondary = false) {
    auto* label = new QLabel(value, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (secondary) {
        Theme::tint(label, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    }
    return label;
}

QLabel* symbol(std::string_view name, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Drawn at least at twice the size, so it stays sharp on scaled screens and in grabs.
    label->setPixmap(
        SymbolIcons::pixmap(name, size, color, std::max(2.0, parent ? parent->devicePixelRatioF() : 1)));
    label->setFixedSize(size, size);
    return label;
}

QFont monospaced(Theme::TextStyle style) {
    QFont font = Theme::font(style);
    font.setFamilies({QStringLiteral("Noto Sans Mono CJK KR"), QStringLiteral("DejaVu Sans Mono"),
                      QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    return font;
}

// A hairline across the window.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Theme::hairline(this));
    }
};

// The accent button, faded as a whole while it cannot be pressed.
class PrimaryButton : public LiquidAccentButton {
public:
    PrimaryButton(const QString& text, QWidget* parent) : LiquidAccentButton(text, {}, parent) {}

protected:
    void paintBackground(QPainter& painter, const QRectF& rect) override {
        if (!isEnabled()) painter.setOpacity(0.45);
        LiquidAccentButton::paintBackground(painter, rect);
        painter.setOpacity(1.0);
    }
};

}  // namespace

// Five capsules sharing the width, filled up to the current step.
class OnboardingView::Progress : public QWidget {
public:
    explicit Progress(QWidget* parent) : QWidget(parent) { setFixedHeight(22 + 4); }
    void setStep(int step) {
        step_ = step;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal spacing = 6;
        const QRectF bar(40, 22, width() - 80, 4);
        const qreal capsule = (bar.width() - spacing * (kStepCount - 1)) / kStepCount;
        QColor off = Theme::secondary(this);
        off.setAlphaF(0.25f);
        for (int i = 0; i < kStepCount; ++i) {
            QPainterPath path;
            path.addRoundedRect(
                QRectF(bar.left() + i * (capsule + spacing), bar.top(), capsule, bar.height()), 2, 2);
            p.fillPath(path, i <= step_ ? Theme::accent() : off);
        }
    }

private:
    int step_ = 0;
};

OnboardingView::OnboardingView(OnboardingServices services, std::function<void(bool)> finish, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), finish_(std::move(finish)) {
    permissions_ = services_.permissions ? services_.permissions : &Permissions::shared();
    diagnosticsLog_ = services_.diagnostics ? services_.diagnostics : &Diagnostics::shared();

    const CapturePreferences prefs = CapturePreferences::box(defaults()).load();
    diagnostics_ = prefs.diagnostics;
    folderOK_ = services_.captureFolder && services_.captureFolder->usable(prefs.folder);

    build();
    decideScreen();
    setStep(0);

    QPointer<OnboardingView> self(this);
    if (services_.scheduler) {
        refresh_ = services_.scheduler->scheduleRepeating(kRefreshInterval, [self] {
            if (self && self->step_ == 1) self->reload();
        });
    }
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) reload();
    });
    if (services_.shortcuts)
        connect(services_.shortcuts, &GlobalShortcuts::overridesChanged, this,
                [this] { refreshShortcuts(); });
}

OnboardingView::~OnboardingView() {
    if (refresh_) refresh_->cancel();
}

UserDefaults& OnboardingView::defaults() const {
    return services_.defaults ? *services_.defaults : UserDefaults::standard();
}

Url OnboardingView::folder() const {
    return CapturePreferences::box(defaults()).load().folder;
}

bool OnboardingView::requiredSatisfied() const {
    return screen_.kind() == ScreenCase::allowed && folderOK_;
}

// MARK: layout

void OnboardingView::build() {
    setMinimumSize(700, 500);
    Theme::tint(this, QPalette::Highlight, [](const QPalette&) { return Theme::accent(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    progress_ = new Progress(this);
    column->addWidget(progress_);

    pages_ = new QStackedWidget(this);
    pageWidgets_ = {buildWelcome(), buildPermissions(), buildShortcuts(), buildDiagnostics(), buildDone()};
    for (QWidget* page : pageWidgets_) pages_->addWidget(page);
    column->addWidget(pages_, 1);

    column->addWidget(new Divider(this));

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(18, 18, 18, 18);
    bar->setSpacing(10);
    back_ = new QPushButton(QStringLiteral("이전"), this);
    later_ = new QPushButton(QStringLiteral("나중에"), this);
    auto* primary = new PrimaryButton(QStringLiteral("다음"), this);
    primary->setPadding(QMargins(18, 6, 18, 6));
    primary->setCornerRadius(6);
    primary_ = primary;
    bar->addWidget(back_);
    bar->addStretch(1);
    bar->addWidget(later_);
    bar->addWidget(primary_);
    column->addLayout(bar);

    connect(back_, &QAbstractButton::clicked, this, [this] { setStep(step_ - 1); });
    connect(later_, &QAbstractButton::clicked, this, [this] { setStep(step_ + 1); });
    connect(primary_, &QAbstractButton::clicked, this, [this] {
        if (step_ >= kStepCount - 1) {
            if (finish_) finish_(useShortcuts_);
        } else {
            setStep(step_ + 1);
        }
    });
}

namespace {

// A step's column: at most 640 wide, at the top left, 40 points from every edge.
QVBoxLayout* stepColumn(QWidget* page, int spacing) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(40, 40, 40, 40);
    auto* line = new QHBoxLayout;
    auto* body = new QWidget(page);
    body->setMaximumWidth(640);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    line->addWidget(body, 1);
    line->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    outer->addLayout(line);
    outer->addStretch(1);
    return column;
}

}  // namespace

QWidget* OnboardingView::buildWelcome() {
    auto* page = new QWidget(this);
    QVBoxLayout* column = stepColumn(page, 18);
    column->addWidget(symbol("camera.viewfinder", 54, Theme::accent(), page));
    QLabel* title = text(QStringLiteral("브리스클릿 캡처"), Theme::systemFont(38, QFont::DemiBold), page);
    headings_.push_back(title);
    column->addWidget(title);
    column->addWidget(text(QStringLiteral("트레이에서 화면을 캡처하고, 바로 복사·저장·편집하세요."),
                           Theme::font(Theme::TextStyle::title3), page, true));
    auto* features = new QVBoxLayout;
    features->setSpacing(9);
    const std::pair<const char*, const char*> rows[] = {
        {"rectangle.dashed", "영역·창·전체 화면 캡처와 화면 녹화"},
        {"square.stack", "캡처 직후 카드에서 복사·저장·편집·고정"},
        {"text.viewfinder", "글자 인식, 가리기, 주석, 배경"},
    };
    for (const auto& [name, label] : rows)
        features->addWidget(new SymbolLabel(name, QString::fromUtf8(label),
                                            Theme::font(Theme::TextStyle::body), std::nullopt, page));
    column->addLayout(features);
    return page;
}

QWidget* OnboardingView::buildPermissions() {
    auto* page = new QWidget(this);
    QVBoxLayout* column = stepColumn(page, 14);
    QLabel* title = text(QStringLiteral("권한"), largeTitle(), page);
    headings_.push_back(title);
    column->addWidget(title);
    column->addWidget(
        text(QStringLiteral("화면 기록과 저장 폴더는 꼭 필요해요. 나머지는 쓰는 기능에 따라 켜면 돼요."),
             Theme::font(Theme::TextStyle::body), page, true));

    auto add = [&](const char* title, const QString& detail, bool required) {
        auto* row = new PermissionRow(QString::fromUtf8(title), detail, required, page);
        rows_.push_back(row);
        column->addWidget(row);
        return row;
    };
    add("화면 기록", QStringLiteral("모든 캡처와 녹화"), true);
    identity_ = text({}, Theme::font(Theme::TextStyle::caption), page);
    Theme::tint(identity_, QPalette::WindowText, [](const QPalette& p) { return Theme::orange(p); });
    identity_->hide();
    column->addWidget(identity_);
    add("저장 폴더", QString::fromStdString(folder().path()), true);
    column->addWidget(new Divider(page));
    add("마이크", QStringLiteral("녹화에 목소리 넣기"), false);
    add("카메라", QStringLiteral("녹화에 카메라 화면 넣기"), false);
    add("손쉬운 사용", QStringLiteral("키 입력 표시, 요소 감지"), false);
    add("알림", QStringLiteral("글자 인식 결과와 안내"), false);
    return page;
}

std::string OnboardingView::shortcutStepText() {
    using namespace KeyCodes;
    // Most desktops keep their screenshots on Print: the keys need freeing only where they do not.
    return "캡처·녹화는 " + pcModifiers(command | shift) +
           " 숫자 키를 써요. 데스크톱의 스크린샷 단축키가 같은 키(" + pcLabel(20, command | shift) +
           "·4·5)를 쓰고 있다면 데스크톱 설정에서 꺼 주세요. 설정에서 언제든 바꿀 수 있어요.";
}

std::string OnboardingView::doneShortcutText() {
    using namespace KeyCodes;
    // Key codes of 4, 3, 5 and K.
    return "영역 캡처 " + pcLabel(21, command | shift) + " · 전체 화면 " + pcLabel(20, command | shift) +
           " · 녹화 " + pcLabel(23, command | shift) + " · 단축키 목록 " + pcLabel(40, control | option);
}

QWidget* OnboardingView::buildShortcuts() {
    auto* page = new QWidget(this);
    QVBoxLayout* column = stepColumn(page, 14);
    QLabel* title = text(QStringLiteral("단축키"), largeTitle(), page);
    headings_.push_back(title);
    column->addWidget(title);
    column->addWidget(
        text(QString::fromStdString(shortcutStepText()), Theme::font(Theme::TextStyle::body), page, true));
    shortcutToggle_ = new ToggleSwitch(QStringLiteral("기본 단축키 사용"), page);
    shortcutToggle_->setChecked(true);
    column->addWidget(shortcutToggle_);
    connect(shortcutToggle_, &QAbstractButton::toggled, this, [this](bool on) { setUseShortcuts(on); });

    shortcutList_ = new QWidget(page);
    auto* list = new QVBoxLayout(shortcutList_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(5);
    for (int i = 0; i < kShortcutSlots; ++i) {
        auto* row = new QWidget(shortcutList_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* label = text({}, Theme::font(Theme::TextStyle::body), row);
        label->setWordWrap(false);
        auto* key = text({}, monospaced(Theme::TextStyle::body), row);
        key->setWordWrap(false);
        line->addWidget(label);
        line->addStretch(1);
        line->addWidget(key);
        list->addWidget(row);
        shortcutLabels_.emplace_back(label, key);
        row->hide();
    }
    column->addWidget(shortcutList_);

    conflictBox_ = new QWidget(page);
    auto* conflicts = new QVBoxLayout(conflictBox_);
    conflicts->setContentsMargins(0, 0, 0, 0);
    conflicts->setSpacing(6);
    conflictLabel_ = new SymbolLabel("exclamationmark.triangle", {}, Theme::font(Theme::TextStyle::body),
                                     Theme::orange(page), conflictBox_);
    conflictLabel_->setWordWrap(true);
    auto* open = new QPushButton(QStringLiteral("키보드 단축키 설정 열기"), conflictBox_);
    connect(open, &QPushButton::clicked, this, [this] {
        if (services_.openKeyboardSettings) services_.openKeyboardSettings();
    });
    conflicts->addWidget(conflictLabel_);
    conflicts->addWidget(open, 0, Qt::AlignLeft);
    conflictBox_->hide();
    column->addWidget(conflictBox_);
    return page;
}

QWidget* OnboardingView::buildDiagnostics() {
    auto* page = new QWidget(this);
    QVBoxLayout* column = stepColumn(page, 14);
    QLabel* title = text(QStringLiteral("진단 로그"), largeTitle(), page);
    headings_.push_back(title);
    column->addWidget(title);
    // "이 Mac" would name a computer this is not.
    column->addWidget(
        text(QStringLiteral("문제가 생겼을 때 원인을 찾을 수 있도록 이 컴퓨터에만 짧은 기록을 남겨요. 화면 "
                            "내용과 인식한 글자는 남기지 않고, 어디로도 보내지 않아요."),
             Theme::font(Theme::TextStyle::body), page, true));
    diagnosticsToggle_ = new ToggleSwitch(QStringLiteral("진단 로그 남기기"), page);
    diagnosticsToggle_->setChecked(diagnostics_);
    column->addWidget(diagnosticsToggle_);
    connect(diagnosticsToggle_, &QAbstractButton::toggled, this, [this](bool on) { setDiagnostics(on); });
    return page;
}

QWidget* OnboardingView::buildDone() {
    auto* page = new QWidget(this);
    QVBoxLayout* column = stepColumn(page, 16);
    column->addWidget(symbol("checkmark.circle", 48, Theme::accent(), page));
    QLabel* title = text(QStringLiteral("준비됐어요"), largeTitle(), page);
    headings_.push_back(title);
    column->addWidget(title);
    column->addWidget(text(QStringLiteral("트레이의 브리스클릿 캡처 아이콘이나 단축키로 시작하세요."),
                           Theme::font(Theme::TextStyle::body), page, true));
    // Fixed text: it names the default keys, not the user's overrides.
    doneShortcutLine_ = text(QString::fromStdString(doneShortcutText()), monospaced(Theme::TextStyle::callout), page);
    column->addWidget(doneShortcutLine_);
    return page;
}

QWidget* OnboardingView::page(int step) const {
    return pageWidgets_[static_cast<size_t>(std::clamp(step, 0, kStepCount - 1))];
}

QString OnboardingView::heading(int step) const {
    return headings_[static_cast<size_t>(std::clamp(step, 0, kStepCount - 1))]->text();
}

// MARK: steps

void OnboardingView::setStep(int step) {
    step_ = std::max(0, step);
    const int shown = std::min(step_, kStepCount - 1);
    pages_->setCurrentIndex(shown);
    progress_->setStep(shown);
    if (shown == 1) refreshRows();
    if (shown == 2) refreshShortcuts();
    updateBar();
}

void OnboardingView::updateBar() {
    const bool satisfied = requiredSatisfied();
    back_->setVisible(step_ >= 1 && step_ <= 3);
    later_->setVisible(step_ == 1 && !satisfied);
    primary_->setText(step_ >= kStepCount - 1 ? QStringLiteral("완료") : QStringLiteral("다음"));
    const bool enabled = !(step_ == 1 && !satisfied);
    primary_->setEnabled(enabled);
    primary_->updateGeometry();
}

// MARK: permission states

void OnboardingView::reload() {
    decideScreen();
    folderOK_ = services_.captureFolder && services_.captureFolder->usable(folder());
    readNotifications();
    refreshRows();
    updateBar();
}

void OnboardingView::decideScreen() {
    // A fresh process may be asked while the screen is not readable; one at a time is enough.
    if (screenPending_) return;
    screenPending_ = true;
    QPointer<OnboardingView> self(this);
    permissions_->screenState([self](Permissions::ScreenState state) {
        if (!self) return;
        self->screenPending_ = false;
        self->screen_ = std::move(state);
        self->applyRows();
        self->updateBar();
    });
}

void OnboardingView::readNotifications() {
    if (!services_.notificationStatus) {
        notifications_ = notificationStatusText(SystemNotifier::AuthorizationStatus::denied);
        return;
    }
    QPointer<OnboardingView> self(this);
    services_.notificationStatus([self](SystemNotifier::AuthorizationStatus status) {
        if (!self) return;
        self->notifications_ = notificationStatusText(status);
        self->applyRows();
    });
}

void OnboardingView::refreshRows() {
    applyRows();
    if (rowsPending_) return;
    rowsPending_ = true;
    QPointer<OnboardingView> self(this);
    Permissions* permissions = permissions_;
    auto probe = [self, permissions] {
        MediaStates states;
        states.microphone = permissions->mediaStatus(platform::MediaKind::audio).status;
        states.camera = permissions->mediaStatus(platform::MediaKind::video).status;
        states.accessibility = permissions->accessibilityTrusted();
        auto apply = [self, states] {
            if (!self) return;
            self->rowsPending_ = false;
            self->media_ = states;
            self->applyRows();
        };
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, apply);  // direct when already on the main thread
    };
    if (services_.background)
        services_.background->post(probe);
    else
        probe();
}

void OnboardingView::applyRows() {
    if (rows_.empty()) return;
    QPointer<OnboardingView> self(this);

    PermissionRow* screen = row(Row::screen);
    screen->setState(screenStatusText(screen_), screen_.kind() == ScreenCase::allowed);
    std::vector<PermissionRow::Action> screenActions;
    if (screen_.kind() == ScreenCase::denied)
        screenActions.push_back({QStringLiteral("허용 요청"), [self] {
                                     if (!self) return;
                                     self->permissions_->requestScreenRecording();
                                     self->reload();
                                 }});
    if (screen_.kind() == ScreenCase::relaunchNeeded)
        screenActions.push_back({QStringLiteral("다시 실행"), [self] {
                                     if (self) self->permissions_->relaunch();
                                 }});
    screenActions.push_back({QStringLiteral("시스템 설정"), [self] {
                                 if (self) self->permissions_->openSettings("ScreenCapture");
                             }});
    screen->setActions(std::move(screenActions));
    const bool identity = screen_.kind() == ScreenCase::identityProblem;
    identity_->setText(identity ? QString::fromStdString(screen_.message()) : QString());
    identity_->setVisible(identity);

    PermissionRow* folderRow = row(Row::folder);
    folderRow->setPath(QString::fromStdString(folder().path()));
    folderRow->setState(folderOK_ ? QStringLiteral("사용 가능") : QStringLiteral("쓸 수 없음"), folderOK_);
    folderRow->setActions({{QStringLiteral("폴더 고르기"), [self] {
                                if (!self) return;
                                // The chooser stores a usable choice itself; a cancel changes nothing.
                                if (self->services_.captureFolder)
                                    (void)self->services_.captureFolder->choose();
                                if (self) self->reload();
                            }}});

    auto media = [&](Row which, const std::optional<platform::MediaAuthorization>& status,
                     platform::MediaKind kind) {
        PermissionRow* r = row(which);
        r->setState(status ? mediaStatusText(*status) : QStringLiteral("확인 중"),
                    status == platform::MediaAuthorization::authorized);
        r->setActions({{QStringLiteral("허용 요청"), [self, kind] {
                            if (!self) return;
                            self->permissions_->requestMedia(kind, [self](bool) {
                                if (self) self->reload();
                            });
                        }}});
    };
    media(Row::microphone, media_.microphone, platform::MediaKind::audio);
    media(Row::camera, media_.camera, platform::MediaKind::video);

    PermissionRow* access = row(Row::accessibility);
    access->setState(!media_.accessibility   ? QStringLiteral("확인 중")
                     : *media_.accessibility ? QStringLiteral("허용됨")
                                             : QStringLiteral("허용 필요"),
                     media_.accessibility.value_or(false));
    // Opens the desktop's page itself when it cannot switch the bus on; no reload follows.
    access->setActions({{QStringLiteral("허용 요청"), [self] {
                             if (self) self->permissions_->requestAccessibility();
                         }}});

    PermissionRow* notify = row(Row::notifications);
    notify->setState(notifications_, notifications_ == QStringLiteral("허용됨"));
    notify->setActions({{QStringLiteral("허용 요청"), [self] {
                             if (!self) return;
                             const bool available = self->services_.notificationsAvailable &&
                                                    self->services_.notificationsAvailable();
                             if (available && self->services_.requestNotifications) {
                                 self->services_.requestNotifications([self](bool granted) {
                                     if (!self) return;
                                     if (!granted) self->noNotificationServer();
                                     self->reload();
                                 });
                             } else {
                                 self->noNotificationServer();
                                 self->reload();
                             }
                         }}});
}

void OnboardingView::noNotificationServer() {
    // Nothing on a Linux desktop asks the user: notifications show whenever a server runs.
    const std::string title = "알림을 켤 수 없어요";
    const std::string detail =
        "알림을 표시하는 알림 서버가 실행되고 있지 않아요. 데스크톱의 알림 기능을 켠 뒤 다시 시도해 주세요.";
    if (services_.notify)
        services_.notify(title, detail);
    else
        AppBus::shared().notify(title, detail);
}

QString OnboardingView::screenStatusText(const Permissions::ScreenState& state) {
    switch (state.kind()) {
        case ScreenCase::allowed:
            return QStringLiteral("허용됨");
        case ScreenCase::denied:
            return QStringLiteral("허용 필요");
        case ScreenCase::relaunchNeeded:
            return QStringLiteral("다시 실행하면 켜져요");
        case ScreenCase::identityProblem:
            return QStringLiteral("앱 확인 필요");
    }
    return {};
}

QString OnboardingView::mediaStatusText(platform::MediaAuthorization status) {
    switch (status) {
        case platform::MediaAuthorization::authorized:
            return QStringLiteral("허용됨");
        case platform::MediaAuthorization::notDetermined:
            return QStringLiteral("허용 필요");
        case platform::MediaAuthorization::restricted:
        case platform::MediaAuthorization::denied:
            return QStringLiteral("꺼짐");
    }
    return {};
}

QString OnboardingView::notificationStatusText(SystemNotifier::AuthorizationStatus status) {
    switch (status) {
        case SystemNotifier::AuthorizationStatus::authorized:
        case SystemNotifier::AuthorizationStatus::provisional:
            return QStringLiteral("허용됨");
        case SystemNotifier::AuthorizationStatus::notDetermined:
            return QStringLiteral("허용 필요");
        default:
            return QStringLiteral("꺼짐");
    }
}

QString OnboardingView::identityMessage() const {
    return identity_->isHidden() ? QString() : identity_->text();
}

// MARK: shortcuts

void OnboardingView::setUseShortcuts(bool enabled) {
    useShortcuts_ = enabled;
    // Dimmed through the text colour: a graphics effect would not follow the list into grabs.
    const float alpha = enabled ? 1.0f : 0.4f;
    for (const auto& [label, key] : shortcutLabels_) {
        for (QLabel* text : {label, key}) {
            Theme::tint(text, QPalette::WindowText, [alpha](const QPalette& p) {
                QColor color = Theme::primary(p);
                color.setAlphaF(color.alphaF() * alpha);
                return color;
            });
        }
    }
    doneShortcutLine_->setVisible(enabled);
}

void OnboardingView::refreshShortcuts() {
    GlobalShortcuts* shortcuts = services_.shortcuts;
    std::vector<const GlobalShortcuts::Entry*> kept;
    if (shortcuts) {
        for (const GlobalShortcuts::Entry& entry : shortcuts->entries()) {
            if (entry.sessionOnly) continue;
            kept.push_back(&entry);
            if (kept.size() == kShortcutSlots) break;
        }
    }
    for (size_t i = 0; i < shortcutLabels_.size(); ++i) {
        auto [label, key] = shortcutLabels_[i];
        std::optional<Shortcut> shortcut;
        if (i < kept.size()) shortcut = shortcuts->shortcut(kept[i]->id);
        QWidget* line = label->parentWidget();
        // An entry without a key keeps its place among the ten but shows nothing.
        if (!shortcut) {
            line->hide();
            continue;
        }
        label->setText(QString::fromStdString(kept[i]->label));
        key->setText(QString::fromStdString(shortcut->pcLabel()));
        line->show();
    }

    std::vector<SystemShortcuts::Hotkey> conflicts;
    if (shortcuts) {
        std::vector<SystemShortcuts::AppKey> keys;
        for (const GlobalShortcuts::RegisteredKey& k : shortcuts->registeredKeys())
            keys.push_back({k.keyCode, k.carbonModifiers});
        const std::vector<SystemShortcuts::Hotkey> system =
            services_.systemShortcuts ? services_.systemShortcuts() : platform::desktopScreenshotKeys();
        conflicts = SystemShortcuts::conflicts(keys, system);
    }
    QString titles;
    for (const auto& hotkey : conflicts) {
        if (!titles.isEmpty()) titles += QStringLiteral(", ");
        titles += QString::fromStdString(hotkey.title);
    }
    conflictLabel_->setText(QStringLiteral("데스크톱의 스크린샷 단축키와 겹쳐요: ") + titles);
    conflictBox_->setVisible(!conflicts.empty());
}

std::vector<std::pair<QString, QString>> OnboardingView::shortcutRows() const {
    std::vector<std::pair<QString, QString>> rows;
    for (const auto& [label, key] : shortcutLabels_)
        if (!label->parentWidget()->isHidden()) rows.emplace_back(label->text(), key->text());
    return rows;
}

double OnboardingView::shortcutListOpacity() const {
    // As drawn: the alpha of the list's text against the plain label colour.
    const QLabel* label = shortcutLabels_.front().first;
    return label->palette().color(QPalette::WindowText).alphaF() / Theme::primary(this).alphaF();
}

QString OnboardingView::conflictWarning() const {
    return conflictBox_->isHidden() ? QString() : conflictLabel_->text();
}

bool OnboardingView::doneShortcutLineVisible() const {
    return !doneShortcutLine_->isHidden();
}

// MARK: diagnostics

void OnboardingView::setDiagnostics(bool enabled) {
    diagnostics_ = enabled;
    CapturePreferences::update(defaults(), [enabled](CapturePreferences& p) { p.diagnostics = enabled; });
    diagnosticsLog_->setEnabled(enabled);
}

void OnboardingView::keyPressEvent(QKeyEvent* event) {
    // Return belongs to the primary button wherever the focus is (no control here takes it).
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        if (primary_->isEnabled()) primary_->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    QPointer<OnboardingView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->reload();
        },
        Qt::QueuedConnection);
}

}  // namespace capture::app
