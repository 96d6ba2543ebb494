#include "BriskletCapture/Shell/Permissions.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <unistd.h>

#include <cstdlib>

#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Platform/WindowSystem.h"

namespace capture::app {

namespace {

std::optional<platform::SettingsPane> paneForAnchor(const std::string& anchor) {
    if (anchor == "ScreenCapture") return platform::SettingsPane::screenCapture;
    if (anchor == "Microphone") return platform::SettingsPane::microphone;
    if (anchor == "Camera") return platform::SettingsPane::camera;
    if (anchor == "Accessibility") return platform::SettingsPane::accessibility;
    return std::nullopt;
}

const char* anchorName(platform::SettingsPane pane) {
    switch (pane) {
        case platform::SettingsPane::screenCapture:
            return "ScreenCapture";
        case platform::SettingsPane::microphone:
            return "Microphone";
        case platform::SettingsPane::camera:
            return "Camera";
        case platform::SettingsPane::accessibility:
            return "Accessibility";
    }
    return "";
}

bool launchDetached(const QString& program, const QStringList& arguments,
                    const QProcessEnvironment& environment) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

}  // namespace

Permissions::Services Permissions::systemServices() {
    Services services;
    services.screen = platform::windowSystem::screenAccess();
    // The system keeps no per-application grant that a moved, copied or re-signed program could
    // lose, so no copy of it is ever the wrong one.
    services.identity = [] { return std::optional<std::string>(); };
    services.child = ProcessScreenProbe::ownExecutable();
    services.media = std::make_shared<platform::LinuxMediaAccessProbe>();
    services.accessibility = std::make_shared<platform::AtSpiAccessibilityProbe>();
    services.settings = std::make_shared<platform::XdgDesktopSettings>();
    services.launch = launchDetached;
    return services;
}

Permissions::Permissions(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

Permissions& Permissions::shared() {
    // Never destroyed: it may still be asked during the application's own teardown.
    static Permissions* instance = new Permissions(systemServices());
    return *instance;
}

void Permissions::setNotice(std::function<void(const std::string&, const std::string&)> notice) {
    notice_ = std::move(notice);
}

void Permissions::setQuit(std::function<void()> quit) {
    quit_ = std::move(quit);
}

bool Permissions::screenCaptureAllowed() {
    return screenAccess().allowed;
}

platform::ScreenAccess Permissions::screenAccess() {
    return services_.screen->check();
}

std::optional<std::string> Permissions::identityProblem() {
    return services_.identity ? services_.identity() : std::nullopt;
}

void Permissions::childSeesPermission(std::function<void(bool)> done) {
    QPointer<Permissions> self(this);
    services_.child->run([self, done = std::move(done)](bool sees) {
        if (self) done(sees);
    });
}

void Permissions::screenState(std::function<void(ScreenState)> done) {
    if (screenCaptureAllowed()) {
        std::optional<std::string> problem = identityProblem();
        done(problem ? ScreenState::identityProblem(*problem) : ScreenState::allowed());
        return;
    }
    childSeesPermission([done = std::move(done)](bool sees) {
        done(sees ? ScreenState::relaunchNeeded() : ScreenState::denied());
    });
}

bool Permissions::requestScreenRecording() {
    if (screenCaptureAllowed()) return true;
    openSettings("ScreenCapture");
    return false;
}

void Permissions::openSettings(const std::string& anchor) {
    std::optional<platform::SettingsPane> pane = paneForAnchor(anchor);
    if (!pane) return;
    if (services_.settings && services_.settings->open(*pane)) {
        logEvent("permissions", "opened settings " + anchor);
        return;
    }
    std::string reason;
    switch (*pane) {
        case platform::SettingsPane::screenCapture:
            reason = screenAccess().reason;
            break;
        case platform::SettingsPane::microphone:
            reason = mediaStatus(platform::MediaKind::audio).reason;
            break;
        case platform::SettingsPane::camera:
            reason = mediaStatus(platform::MediaKind::video).reason;
            break;
        case platform::SettingsPane::accessibility:
            reason = services_.accessibility->check().reason;
            break;
    }
    guide(*pane, reason);
}

void Permissions::guide(platform::SettingsPane pane, const std::string& reason) {
    std::string title;
    std::string detail = reason;
    auto add = [&detail](const std::string& text) { detail += (detail.empty() ? "" : " ") + text; };
    // Without a reason the thing already works: say there is nothing to switch on.
    switch (pane) {
        case platform::SettingsPane::screenCapture:
            title = reason.empty() ? "화면 기록이 허용돼 있어요" : "화면을 캡처할 수 없어요";
            if (reason.empty()) add("X11에서는 따로 허용할 설정이 없어요.");
            break;
        case platform::SettingsPane::microphone:
            title = reason.empty() ? "마이크를 쓸 수 있어요" : "마이크를 쓸 수 없어요";
            add(reason.empty() ? "따로 허용할 설정이 없어요."
                               : "입력 장치는 사운드 설정에서 고를 수 있어요.");
            break;
        case platform::SettingsPane::camera:
            title = reason.empty() ? "카메라를 쓸 수 있어요" : "카메라를 쓸 수 없어요";
            if (reason.empty()) add("따로 허용할 설정이 없어요.");
            break;
        case platform::SettingsPane::accessibility:
            title = reason.empty() ? "손쉬운 사용이 켜져 있어요" : "손쉬운 사용을 쓸 수 없어요";
            if (!reason.empty())
                add("데스크톱 설정의 손쉬운 사용에서 보조 기술을 켜거나, 터미널에서 "
                    "\"gsettings set org.gnome.desktop.interface toolkit-accessibility true\"를 실행한 뒤 "
                    "다시 "
                    "로그인해 주세요.");
            break;
    }
    logEvent("permissions", std::string("no settings page for ") + anchorName(pane) + ": " + title);
    if (notice_) notice_(title, detail);
}

platform::MediaAccess Permissions::mediaStatus(platform::MediaKind kind) {
    return services_.media->check(kind);
}

void Permissions::requestMedia(platform::MediaKind kind, std::function<void(bool)> done) {
    QPointer<Permissions> self(this);
    std::shared_ptr<platform::MediaAccessProbe> probe = services_.media;
    QObject* mainThread = QCoreApplication::instance();
    TaskPool::shared().run([probe, kind, self, mainThread, done = std::move(done)]() mutable {
        platform::MediaAccess access = probe->check(kind);
        QMetaObject::invokeMethod(
            mainThread,
            [self, kind, access, done = std::move(done)] {
                if (!self) return;
                // Nothing here can prompt: a state that is not authorised is reported as it is.
                const bool authorised = access.status == platform::MediaAuthorization::authorized;
                if (!authorised && access.status != platform::MediaAuthorization::notDetermined) {
                    auto pane = kind == platform::MediaKind::audio ? platform::SettingsPane::microphone
                                                                   : platform::SettingsPane::camera;
                    if (self->services_.settings && self->services_.settings->open(pane))
                        logEvent("permissions", std::string("opened settings ") + anchorName(pane));
                    else
                        self->guide(pane, access.reason);
                }
                if (done) done(authorised);
            },
            Qt::QueuedConnection);
    });
}

bool Permissions::accessibilityTrusted() {
    return services_.accessibility->check().enabled;
}

bool Permissions::requestAccessibility() {
    if (accessibilityTrusted()) return true;
    openSettings("Accessibility");
    return false;
}

bool Permissions::relaunch() {
    QString program =
        services_.executable.isEmpty() ? QCoreApplication::applicationFilePath() : services_.executable;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kRelaunchVariable), QString::number(::getpid()));
    if (!services_.launch || !services_.launch(program, {}, environment)) {
        logEvent("permissions", "relaunch failed: " + program.toStdString(), Diagnostics::Level::warning);
        if (notice_) notice_("다시 실행하지 못했어요", "브리스클릿 캡처를 종료한 뒤 직접 다시 열어 주세요.");
        return false;
    }
    logEvent("permissions", "relaunch started");
    // Quit from the event loop, after the caller has returned, as a normal quit request.
    QPointer<Permissions> self(this);
    QTimer::singleShot(0, QCoreApplication::instance(), [self] {
        if (self && self->quit_)
            self->quit_();
        else
            QCoreApplication::quit();
    });
    return true;
}

std::optional<qint64> Permissions::takeRelaunchPredecessor() {
    const char* value = std::getenv(kRelaunchVariable);
    if (!value) return std::nullopt;
    bool ok = false;
    qint64 pid = QByteArray(value).toLongLong(&ok);
    ::unsetenv(kRelaunchVariable);
    if (!ok || pid <= 0) return std::nullopt;
    return pid;
}

}  // namespace capture::app
