#include "BriskletCapture/Shell/ShellWindows.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLayout>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <cmath>

#include "BriskletCapture/Services/AppBus.h"
#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Shell/ShortcutSheetView.h"
#include "BriskletCapture/Shell/WhatsNewView.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "Platform/Desktop/DesktopSettings.h"
#include "Platform/Desktop/DesktopShortcutStore.h"
#include "Platform/Process/RunningPrograms.h"

namespace capture::app {

namespace {

QSize points(const QSizeF& size) {
    // Windows are sized in whole logical pixels.
    return {static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height()))};
}

// Remembers a window's frame whenever it is moved, resized or closed, as an autosaved frame is.
class FrameAutosave : public QObject {
public:
    FrameAutosave(QWidget* window, UserDefaults& defaults, std::string key)
        : QObject(window), window_(window), defaults_(defaults), key_(std::move(key)) {
        if (auto stored = defaults_.string(key_))
            window_->restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*stored)));
        window_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && (event->type() == QEvent::Close || event->type() == QEvent::Hide))
            defaults_.setString(key_, window_->saveGeometry().toBase64().toStdString());
        return false;
    }

private:
    QWidget* window_;
    UserDefaults& defaults_;
    std::string key_;
};

}  // namespace

std::shared_ptr<ShellWindows> ShellWindows::create(Dependencies dependencies) {
    return std::shared_ptr<ShellWindows>(new ShellWindows(std::move(dependencies)));
}

ShellWindows::ShellWindows(Dependencies dependencies) : deps_(std::move(dependencies)) {
    if (!deps_.clock) deps_.clock = SystemClock::shared();
    if (!deps_.revealer) deps_.revealer = std::make_shared<DesktopFileRevealer>();
    table_ = deps_.table ? deps_.table : std::make_shared<WindowTable>();
    // Whoever listens to this service (the delegate, for the cards) hears about the editors that
    // the document windows open and close on its behalf.
    if (deps_.documents) {
        deps_.documents->editorOpened = [this](const Url& file) { editorOpened(file); };
        deps_.documents->editorClosed = [this](const Url& file) { editorClosed(file); };
    }
}

ShellWindows::~ShellWindows() {
    // The window's view reads the store: it goes now, not at a later turn of the event loop.
    delete table_->window(kSettingsId);
    if (deps_.documents) {
        deps_.documents->editorOpened = [](const Url&) {};
        deps_.documents->editorClosed = [](const Url&) {};
    }
}

UserDefaults& ShellWindows::defaults() const {
    return deps_.defaults ? *deps_.defaults : UserDefaults::standard();
}

GlobalShortcuts* ShellWindows::shortcuts() const {
    return deps_.shortcuts ? deps_.shortcuts() : GlobalShortcuts::shared();
}

void ShellWindows::notify(const std::string& title, const std::optional<std::string>& detail) const {
    if (deps_.notify)
        deps_.notify(title, detail);
    else
        AppBus::shared().notify(title, detail);
}

void ShellWindows::openKeyboardSettings() const {
    if (deps_.openKeyboardSettings) {
        deps_.openKeyboardSettings();
        return;
    }
    if (platform::XdgDesktopSettings().openKeyboardShortcuts()) return;
    notify("키보드 단축키 설정을 열지 못했어요",
           std::string("데스크톱 설정에서 키보드 단축키를 직접 열어 주세요."));
}

QSizeF ShellWindows::onboardingSize(const std::optional<QSizeF>& visibleArea) {
    const QSizeF scaled = visibleArea ? *visibleArea * 0.85 : QSizeF(1088, 680);
    return {std::clamp(scaled.width(), 700.0, 1200.0), std::clamp(scaled.height(), 500.0, 800.0)};
}

// MARK: document windows

void ShellWindows::openImageEditor(const std::vector<Url>& files) {
    if (deps_.documents) deps_.documents->openImageEditor(files);
}

void ShellWindows::openVideoEditor(const Url& file) {
    if (deps_.documents) deps_.documents->openVideoEditor(file);
}

void ShellWindows::showTextResult(const std::string& text, const std::vector<Url>& links,
                                  const std::vector<TextRecognition::Code>& codes) {
    if (deps_.documents) deps_.documents->showTextResult(text, links, codes);
}

void ShellWindows::translate(const std::string& text) {
    if (deps_.documents) deps_.documents->translate(text);
}

void ShellWindows::showColor(const ColRGB& colour) {
    if (deps_.documents) deps_.documents->showColor(colour);
}

bool ShellWindows::hasVisibleWindows() const {
    return table_->hasVisibleWindows() || (deps_.documents && deps_.documents->hasVisibleWindows());
}

// MARK: settings

SettingsStore& ShellWindows::settingsStore() {
    if (!store_)
        store_ = std::make_unique<SettingsStore>(SettingsStore::storedPane(defaults()),
                                                 CapturePreferences::box(defaults()).load(), &defaults());
    return *store_;
}

CaptureSettingsView* ShellWindows::settingsView() const {
    QWidget* window = table_->window(kSettingsId);
    return window ? window->findChild<CaptureSettingsView*>() : nullptr;
}

void ShellWindows::openSettings(const std::optional<std::string>& pane) {
    SettingsStore& store = settingsStore();
    // Also for an open window, which then switches to the pane.
    if (pane) store.setPane(*pane);
    if (table_->focus(kSettingsId)) return;

    std::weak_ptr<ShellWindows> weak = weak_from_this();
    store.onPaneChange = [weak](const std::string&) {
        if (auto self = weak.lock())
            if (GlobalShortcuts* keys = self->shortcuts()) keys->end();
    };
    store.onPreferencesChange = [weak](const CapturePreferences& from, const CapturePreferences& to) {
        if (auto self = weak.lock()) self->preferencesChanged(from, to);
    };

    SettingsServices services;
    services.store = &store;
    services.shortcuts = shortcuts();
    services.permissions = deps_.permissions;
    services.captureFolder = deps_.captureFolder;
    services.login = deps_.login;
    services.revealer = deps_.revealer;
    services.notificationsAvailable = deps_.notificationsAvailable;
    services.notificationStatus = deps_.notificationStatus;
    services.requestNotifications = deps_.requestNotifications;
    services.systemShortcuts = deps_.systemShortcuts;
    services.openKeyboardSettings = [weak] {
        if (auto self = weak.lock()) self->openKeyboardSettings();
    };
    services.chooseMenuBarIcon = deps_.chooseMenuBarIcon;
    services.supportFolder = deps_.supportFolder;
    services.version = deps_.version;
    services.background = deps_.background;
    services.library = deps_.library;
    services.storage = deps_.storage;
    services.scheduler = deps_.scheduler;
    services.alerts = deps_.alerts;
    services.devices = deps_.devices ? deps_.devices() : nullptr;
    services.chooseFolder = [weak] {
        if (auto self = weak.lock()) self->chooseCaptureFolder();
    };
    services.showOnboarding = [weak] {
        if (auto self = weak.lock()) self->showOnboarding();
    };
    services.makeReport = [weak] {
        if (auto self = weak.lock()) self->makeReport();
    };
    if (checkForUpdates)
        services.checkUpdates = [weak] {
            if (auto self = weak.lock(); self && self->checkForUpdates) self->checkForUpdates();
        };
    auto* view = new CaptureSettingsView(std::move(services));
    QWidget* window = WindowTable::standardWindow(view, {840, 640}, QStringLiteral("브리스클릿 캡처 설정"));
    window->setMinimumSize(760, 540);
    WindowTable::fitToScreen(window);
    // Closes as the other windows do. While a key is being recorded the recorder takes every key
    // first, Esc included.
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)}) {
        auto* close = new QShortcut(key, window);
        QObject::connect(close, &QShortcut::activated, window, &QWidget::close);
    }
    new FrameAutosave(window, defaults(), kSettingsFrameKey);
    table_->enter(kSettingsId, window);
    table_->focus(kSettingsId);
    Diagnostics& log = deps_.diagnostics ? *deps_.diagnostics : Diagnostics::shared();
    log.log(Diagnostics::Level::info, "app", "settings opened on " + view->shownPane(), deps_.clock->now());
}

void ShellWindows::chooseCaptureFolder() {
    // The chooser belongs to the settings window; without it there is nothing to choose for.
    if (!table_->contains(kSettingsId) || !deps_.captureFolder) return;
    // A usable choice is stored with its bookmark by the chooser itself; anything else changes nothing.
    if (!deps_.captureFolder->choose()) return;
    // The store reports the change from the value it held.
    settingsStore().setPreferences(CapturePreferences::box(defaults()).load());
}

// MARK: onboarding

OnboardingServices ShellWindows::onboardingServices() const {
    OnboardingServices services;
    services.permissions = deps_.permissions;
    services.shortcuts = shortcuts();
    services.captureFolder = deps_.captureFolder;
    services.defaults = &defaults();
    services.diagnostics = deps_.diagnostics;
    services.scheduler = deps_.scheduler;
    services.background = deps_.background;
    if (deps_.notificationsAvailable || deps_.notificationStatus || deps_.requestNotifications) {
        services.notificationsAvailable = deps_.notificationsAvailable;
        services.notificationStatus = deps_.notificationStatus;
        services.requestNotifications = deps_.requestNotifications;
    } else {
        services.notificationsAvailable = [] { return SystemNotifier::shared().available(); };
        services.notificationStatus = [](std::function<void(SystemNotifier::AuthorizationStatus)> done) {
            SystemNotifier::shared().status(std::move(done));
        };
        services.requestNotifications = [](std::function<void(bool)> done) {
            SystemNotifier::shared().requestAuthorization(std::move(done));
        };
    }
    std::weak_ptr<const ShellWindows> notifier = weak_from_this();
    services.notify = [notifier](const std::string& title, const std::string& detail) {
        if (auto self = notifier.lock()) self->notify(title, detail);
    };
    services.systemShortcuts = deps_.systemShortcuts;
    std::weak_ptr<const ShellWindows> weak = weak_from_this();
    services.openKeyboardSettings = [weak] {
        if (auto self = weak.lock()) self->openKeyboardSettings();
    };
    return services;
}

void ShellWindows::showOnboarding() {
    // Every request starts over at the first step.
    table_->close(kOnboardingId);
    std::optional<QSizeF> visible;
    if (deps_.mainScreenVisibleSize) {
        visible = deps_.mainScreenVisibleSize();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        visible = QSizeF(screen->availableGeometry().size());
    }
    std::weak_ptr<ShellWindows> weak = weak_from_this();
    auto* view = new OnboardingView(onboardingServices(), [weak](bool useShortcuts) {
        if (auto self = weak.lock()) self->finishOnboarding(useShortcuts);
    });
    QWidget* window = WindowTable::standardWindow(view, points(onboardingSize(visible)),
                                                  QStringLiteral("브리스클릿 캡처 시작하기"));
    table_->enter(kOnboardingId, window);
    table_->focus(kOnboardingId);
}

void ShellWindows::finishOnboarding(bool useShortcuts) {
    defaults().setBool(kOnboardingDoneKey, true);
    CapturePreferences::update(defaults(),
                               [useShortcuts](CapturePreferences& p) { p.useShortcuts = useShortcuts; });
    // Registers nothing while the preference is off.
    if (GlobalShortcuts* keys = shortcuts()) keys->registerKeys();
    table_->close(kOnboardingId);
}

OnboardingView* ShellWindows::onboardingView() const {
    QWidget* window = table_->window(kOnboardingId);
    return window ? window->findChild<OnboardingView*>() : nullptr;
}

// MARK: problem reports

void ShellWindows::offerReport() {
    if (!deps_.alerts) return;
    const Alert alert{"지난번에 브리스클릿 캡처가 예기치 않게 종료됐어요",
                      "진단 로그를 묶어 문제 보고 파일을 만들 수 있어요. 파일은 자동으로 보내지 않아요.",
                      {"문제 보고 만들기", "닫기"}};
    if (deps_.alerts->runModal(alert) == 0) makeReport();
}

void ShellWindows::makeReport() {
    Diagnostics& diagnostics = deps_.diagnostics ? *deps_.diagnostics : Diagnostics::shared();
    std::string path;
    try {
        path = diagnostics.makeReport(deps_.version, deps_.clock->now());
    } catch (const std::exception& e) {
        notify("문제 보고 파일을 만들지 못했어요", std::string(e.what()));
        return;
    }
    const Url report = Url::fileURL(path);
    diagnostics.log(Diagnostics::Level::info, "app", "report " + report.lastPathComponent(),
                    deps_.clock->now());
    deps_.revealer->reveal(report);
}

// MARK: what's new

void ShellWindows::fitHeightToContent(QWidget* window) {
    // Wrapped rows need more height at the window's width than its minimum size tells.
    QLayout* layout = window->layout();
    if (!layout || !layout->hasHeightForWidth()) return;
    int height = std::max(window->height(), layout->totalHeightForWidth(window->width()));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        height = std::min(height, screen->availableGeometry().height());
    if (height == window->height()) return;
    const QPoint centre = window->geometry().center();
    window->resize(window->width(), height);
    window->move(centre - QPoint(window->width() / 2, height / 2));
}

void ShellWindows::showWhatsNew(const std::string& version) {
    std::vector<std::string> conflicts;
    std::vector<std::string> failed;
    if (GlobalShortcuts* keys = shortcuts()) {
        std::vector<SystemShortcuts::AppKey> appKeys;
        for (const GlobalShortcuts::RegisteredKey& k : keys->registeredKeys())
            appKeys.push_back({k.keyCode, k.carbonModifiers});
        const std::vector<SystemShortcuts::Hotkey> system =
            deps_.systemShortcuts ? deps_.systemShortcuts() : platform::desktopScreenshotKeys();
        for (const SystemShortcuts::Hotkey& hotkey : SystemShortcuts::conflicts(appKeys, system))
            conflicts.push_back(hotkey.title);
        failed = keys->failed();
    }
    std::string running;
    for (const WhatsNewContent::OtherApp& app : WhatsNewContent::otherApps()) {
        const bool runs = deps_.programRunning ? deps_.programRunning(app.processName)
                                               : platform::programRunning(app.processName);
        if (runs) {
            running = app.displayName;
            break;
        }
    }
    std::weak_ptr<ShellWindows> weak = weak_from_this();
    auto* view = new WhatsNewView(WhatsNewContent::make(version, conflicts, failed, running), [weak] {
        if (auto self = weak.lock()) self->openKeyboardSettings();
    });
    QWidget* window = WindowTable::standardWindow(view, {540, 360}, QStringLiteral("새 기능"));
    fitHeightToContent(window);
    // A window that only informs closes with Esc, as a sheet does.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(close, &QShortcut::activated, window, &QWidget::close);
    table_->enter(kWhatsNewId, window);
    table_->focus(kWhatsNewId);
}

// MARK: shortcut sheet

bool ShellWindows::showShortcutSheet() {
    if (table_->contains(kShortcutsId)) {
        table_->close(kShortcutsId);
        return true;
    }
    std::vector<ShortcutSheetView::Group> groups;
    if (GlobalShortcuts* keys = shortcuts()) groups = ShortcutSheetView::groups(*keys);
    auto* view = new ShortcutSheetView(std::move(groups));
    table_->enter(kShortcutsId, WindowTable::standardWindow(view, {560, 520}, QStringLiteral("단축키 목록")));
    table_->focus(kShortcutsId);
    return true;
}

}  // namespace capture::app
