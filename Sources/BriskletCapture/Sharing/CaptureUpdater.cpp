#include "BriskletCapture/Sharing/CaptureUpdater.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "BriskletCapture/Sharing/CaptureUpdateWindow.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Shared/Uuid.h"
#include "CaptureCore/Sharing/UpdateSwap.h"
#include "CaptureCore/Sharing/UpdateVerifier.h"

#ifndef BRISKLET_UPDATE_SERVER
#define BRISKLET_UPDATE_SERVER "https://updates.brisklet.app"
#endif
#ifndef BRISKLET_WEB_SITE
#define BRISKLET_WEB_SITE "https://brisklet.app"
#endif

namespace capture::app {

namespace {

constexpr const char* kCheckFailed = "업데이트 정보를 받지 못했어요. 인터넷 연결을 확인한 뒤 다시 시도해 주세요.";
constexpr const char* kUnknownVersion =
    "이 빌드는 버전을 알 수 없어 업데이트할 수 없어요. 내려받기 페이지에서 새 버전을 받아 주세요.";
constexpr uint64_t kManifestLimit = 1 << 20;
constexpr uint64_t kSignatureLimit = 1024;

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The detached signature lies beside the archive under the same address with ".sig" added to
// its path.
std::string signatureAddress(const std::string& url) {
    const size_t cut = url.find_first_of("?#");
    if (cut == std::string::npos) return url + ".sig";
    return url.substr(0, cut) + ".sig" + url.substr(cut);
}

void removeTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

bool loopbackHttps(const std::string& url) {
    for (const char* prefix : {"https://127.0.0.1:", "https://127.0.0.1/", "https://localhost:", "https://localhost/",
                               "https://[::1]:", "https://[::1]/"})
        if (url.rfind(prefix, 0) == 0) return true;
    return false;
}

struct InstallOutcome {
    std::optional<std::string> staged;
    CaptureUpdateError error = CaptureUpdateError::other;
};

// Everything of an installation that touches the network or the disk. Every way out but success
// removes the downloaded file and the stage folder.
InstallOutcome prepare(const CaptureRelease& release, const CaptureUpdater::Services& services) {
    using E = CaptureUpdateError;
    const auto failed = [](E error) { return InstallOutcome{std::nullopt, error}; };
    if (!services.installRoot || !UpdateVerifier::replaceable(*services.installRoot)) return failed(E::notWritable);
    const std::string root = *services.installRoot;
    const std::string folder = parentOf(root);
    if (release.size < 0 || release.url.scheme() != "https") return failed(E::corrupt);

    const std::string download = folder + "/.Brisklet-Capture-download-" + Uuid::random().string();
    struct Cleanup {
        std::string path;
        ~Cleanup() {
            if (!path.empty()) ::unlink(path.c_str());
        }
    } cleanup{download};

    platform::HttpAnswer answer;
    try {
        answer = services.fetchFile({release.url.absoluteString(), "", 60, static_cast<uint64_t>(release.size) + 1},
                                    download);
    } catch (const platform::HttpTransferError& error) {
        // A download that ended part-way (the connection lost, the server gone quiet) left a file
        // that is not the release: it fails the size check like any other wrong file.
        struct stat info {};
        const bool partial = error.kind() != platform::HttpTransferError::Kind::cancelled &&
                             error.kind() != platform::HttpTransferError::Kind::file &&
                             ::stat(download.c_str(), &info) == 0 && info.st_size > 0;
        return failed(partial ? E::corrupt : E::other);
    } catch (const std::exception&) {
        return failed(E::other);
    }
    if (answer.status < 200 || answer.status > 299) return failed(E::server);
    struct stat info {};
    const int64_t size = ::stat(download.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
    if (answer.tooLarge || size != release.size) return failed(E::corrupt);
    try {
        if (UpdateVerifier::sha256Hex(download) != lowercase(release.sha256)) return failed(E::corrupt);
    } catch (const std::exception&) {
        return failed(E::other);
    }

    platform::HttpAnswer signature;
    try {
        signature = services.fetch({signatureAddress(release.url.absoluteString()), "", 60, kSignatureLimit});
    } catch (const std::exception&) {
        return failed(E::other);
    }
    // A release without a signature is as untrusted as one with a wrong signature.
    if (signature.status < 200 || signature.status > 299 || signature.tooLarge ||
        !UpdateVerifier::signatureValid(download, signature.body, services.publicKey))
        return failed(E::untrusted);

    const std::string stage = folder + "/.Brisklet-Capture-update-" + Uuid::random().string();
    if (::mkdir(stage.c_str(), 0700) != 0) return failed(E::other);
    try {
        UpdateVerifier::extract(download, stage);
    } catch (const std::exception& e) {
        removeTree(stage);
        logEvent("updates", std::string("update archive refused: ") + e.what(), Diagnostics::Level::warning);
        return failed(E::corrupt);
    }
    ::unlink(download.c_str());
    cleanup.path.clear();

    const auto staged = UpdateVerifier::stagedApplication(stage);
    const auto identity = staged ? UpdateVerifier::identity(*staged) : std::nullopt;
    if (!identity || identity->identifier != UpdateVerifier::kIdentifier ||
        AppVersion::compare(identity->version, services.currentVersion) != AppVersion::Order::descending) {
        removeTree(stage);
        return failed(E::corrupt);
    }
    return InstallOutcome{staged, E::other};
}

}  // namespace

std::string updateFailureText(CaptureUpdateError error) {
    switch (error) {
        case CaptureUpdateError::server:
            return "업데이트 서버가 응답하지 않아요. 잠시 뒤 다시 시도해 주세요.";
        case CaptureUpdateError::corrupt:
            return "내려받은 파일이 올바르지 않아 설치하지 않았어요. 다시 시도하거나 내려받기 페이지에서 받아 주세요.";
        case CaptureUpdateError::untrusted:
            return "내려받은 앱의 서명을 확인할 수 없어 설치하지 않았어요.";
        case CaptureUpdateError::notWritable:
            return "앱이 있는 폴더에 쓸 수 없어 자동으로 바꿀 수 없어요. 내려받기 페이지에서 새 버전을 받아 주세요.";
        case CaptureUpdateError::other:
            break;
    }
    return "업데이트를 설치하지 못했어요. 내려받기 페이지에서 새 버전을 받아 주세요.";
}

std::optional<std::string> CaptureUpdater::installRootOf(const std::string& executable) {
    const std::string bin = parentOf(standardizedPath(executable));
    if (bin.size() < 4 || bin.substr(bin.size() - 4) != "/bin") return std::nullopt;
    const std::string root = parentOf(bin);
    if (!UpdateVerifier::identity(root)) return std::nullopt;
    return root;
}

CaptureUpdater::Services CaptureUpdater::productionServices(UserDefaults* defaults, std::shared_ptr<Clock> clock,
                                                            std::shared_ptr<Scheduler> scheduler,
                                                            std::shared_ptr<Executor> background) {
    Services s;
    s.defaults = defaults;
    s.clock = std::move(clock);
    s.scheduler = std::move(scheduler);
    s.background = std::move(background);
    s.manifestURL = BRISKLET_UPDATE_SERVER "/api/capture/latest";
    s.downloadPage = BRISKLET_WEB_SITE "/download#capture";
    s.publicKey = UpdateVerifier::kReleasePublicKey;
#ifdef BRISKLET_TEST_HOOKS
    // Only the tests' own loopback server may stand in for the update server, and only together
    // with it their key for the release key: a key alone would let any server's archive in.
    if (const char* manifest = std::getenv("BRISKLET_CAPTURE_UPDATE_MANIFEST"); manifest && loopbackHttps(manifest)) {
        s.manifestURL = manifest;
        if (const char* keyFile = std::getenv("BRISKLET_TEST_UPDATE_KEY"); keyFile && *keyFile)
            if (auto key = readFileBytes(keyFile, 64 * 1024)) s.publicKey.assign(key->begin(), key->end());
    }
#else
    (void)loopbackHttps;
#endif
    const char* autoInstall = std::getenv("BRISKLET_UPDATE_AUTOINSTALL");
    s.autoInstall = autoInstall && std::string(autoInstall) == "1";
    s.pid = ::getpid();
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) s.installRoot = installRootOf(executable.string());
    s.fetch = platform::getData;
    s.fetchFile = platform::getFile;
    s.systemSatisfies = [](std::string_view minimum) { return AppVersion::systemSatisfies(minimum); };
    s.launchSwap = UpdateSwap::launch;
    s.openURL = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
    return s;
}

std::shared_ptr<CaptureUpdater> CaptureUpdater::create(Services services) {
    return std::shared_ptr<CaptureUpdater>(new CaptureUpdater(std::move(services)));
}

CaptureUpdater::CaptureUpdater(Services services) : services_(std::move(services)) {}

CaptureUpdater::~CaptureUpdater() {
    if (firstCheck_) firstCheck_->cancel();
    if (timer_) timer_->cancel();
    delete window_.data();
}

QWidget* CaptureUpdater::window() const {
    return window_.data();
}

void CaptureUpdater::setPhase(Phase phase) {
    if (phase == phase_) return;
    phase_ = std::move(phase);
    emit phaseChanged();
}

void CaptureUpdater::startAutomaticChecks() {
    // A copy run from the build tree (or anywhere but an install folder) never checks on its own.
    if (!services_.installRoot || timer_) return;
    std::weak_ptr<CaptureUpdater> weak = weak_from_this();
    firstCheck_ = services_.scheduler->schedule(kFirstCheckDelay, [weak] {
        if (auto self = weak.lock()) self->checkIfDue();
    });
    timer_ = services_.scheduler->scheduleRepeating(kCheckInterval, [weak] {
        if (auto self = weak.lock()) self->checkIfDue();
    });
}

void CaptureUpdater::checkIfDue() {
    Date last{-1e300};
    if (auto stored = services_.defaults->value(kLastCheckKey)) {
        try {
            last = coding::decode<Date>(*stored);
        } catch (const std::exception&) {
        }
    }
    if (services_.clock->now().secondsSince(last) >= kDueAfter) check(false);
}

void CaptureUpdater::check(bool userInitiated) {
    using K = Phase::Kind;
    if (phase_.kind == K::downloading || phase_.kind == K::installing) {
        showWindow();
        return;
    }
    if (userInitiated) {
        setPhase({K::checking, std::nullopt, {}});
        showWindow();
    }
    if (checkRunning_) {
        // The running check answers for both; a user's check makes its answer the user's.
        checkUserInitiated_ = checkUserInitiated_ || userInitiated;
        return;
    }
    checkRunning_ = true;
    checkUserInitiated_ = userInitiated;
    platform::HttpGetRequest request{services_.manifestURL, "Brisklet-Capture/" + services_.currentVersion, 20,
                                     kManifestLimit};
    auto fetch = services_.fetch;
    std::weak_ptr<CaptureUpdater> weak = weak_from_this();
    services_.background->post([request, fetch, weak] {
        std::optional<CaptureRelease> release;
        try {
            const platform::HttpAnswer answer = fetch(request);
            if (answer.status >= 200 && answer.status <= 299 && !answer.tooLarge)
                release = coding::decode<CaptureRelease>(coding::parse(answer.body));
        } catch (const std::exception&) {
            release.reset();
        }
        MainActor::post([weak, release] {
            if (auto self = weak.lock()) self->finishCheck(release);
        });
    });
}

void CaptureUpdater::finishCheck(std::optional<CaptureRelease> release) {
    using K = Phase::Kind;
    checkRunning_ = false;
    const bool user = checkUserInitiated_;
    checkUserInitiated_ = false;
    // An install started meanwhile owns the window.
    if (phase_.kind == K::downloading || phase_.kind == K::installing) return;
    // What the user is shown stays until they or their own check change it.
    const auto apply = [&](Phase phase, bool show) {
        if (!user && phase_.kind != K::idle) return false;
        setPhase(std::move(phase));
        if (show) showWindow();
        return true;
    };
    if (!release) {
        if (user) apply({K::failed, std::nullopt, kCheckFailed}, true);
        return;
    }
    services_.defaults->setValue(kLastCheckKey, coding::encode(services_.clock->now()));
    if (!AppVersion::known(services_.currentVersion)) {
        if (user) apply({K::failed, std::nullopt, kUnknownVersion}, true);
        return;
    }
    const bool newer =
        AppVersion::compare(release->version, services_.currentVersion) == AppVersion::Order::descending;
    if (!newer) {
        if (user) apply({K::upToDate, std::nullopt, {}}, true);
        else apply({K::idle, std::nullopt, {}}, false);
        return;
    }
    if (!services_.systemSatisfies(release->minimumSystem)) {
        if (user)
            apply({K::failed, std::nullopt,
                   "새 버전 " + release->version + "은 Linux " + release->minimumSystem + " 이상에서 쓸 수 있어요."},
                  true);
        return;
    }
    const auto skipped = services_.defaults->string(kSkippedVersionKey);
    if (!user && skipped && *skipped == release->version) return;
    if (apply({K::available, release, {}}, true) && services_.autoInstall) install(*release);
}

void CaptureUpdater::skip(const CaptureRelease& release) {
    services_.defaults->setString(kSkippedVersionKey, release.version);
    setPhase({});
    closeWindow();
}

void CaptureUpdater::openDownloadPage() {
    if (services_.openURL) services_.openURL(services_.downloadPage);
    setPhase({});
    closeWindow();
}

void CaptureUpdater::dismiss() {
    setPhase({});
    closeWindow();
}

void CaptureUpdater::fail(CaptureUpdateError error) {
    logEvent("updates", "update failed: " + updateFailureText(error), Diagnostics::Level::warning);
    setPhase({Phase::Kind::failed, std::nullopt, updateFailureText(error)});
    showWindow();
}

void CaptureUpdater::install(const CaptureRelease& release) {
    using K = Phase::Kind;
    if (phase_.kind == K::downloading || phase_.kind == K::installing) return;
    if (!AppVersion::known(services_.currentVersion)) {
        setPhase({K::failed, std::nullopt, kUnknownVersion});
        showWindow();
        return;
    }
    if (auto refusal = quitRefusal ? quitRefusal() : std::nullopt) {
        setPhase({K::failed, std::nullopt, *refusal});
        showWindow();
        return;
    }
    setPhase({K::downloading, release, {}});
    showWindow();
    std::weak_ptr<CaptureUpdater> weak = weak_from_this();
    Services services = services_;
    services_.background->post([release, services, weak] {
        InstallOutcome outcome = prepare(release, services);
        MainActor::post([weak, release, outcome, background = services.background] {
            auto self = weak.lock();
            if (!self) {
                if (outcome.staged) background->post([stage = parentOf(*outcome.staged)] { removeTree(stage); });
                return;
            }
            if (!outcome.staged) return self->fail(outcome.error);
            const std::string stage = parentOf(*outcome.staged);
            // A recording started while the archive came: the swap would wait for a quit that
            // is refused, so nothing is swapped and the user is told why.
            if (auto refusal = self->quitRefusal ? self->quitRefusal() : std::nullopt) {
                background->post([stage] { removeTree(stage); });
                self->setPhase({K::failed, std::nullopt, *refusal});
                self->showWindow();
                return;
            }
            self->setPhase({K::installing, release, {}});
            try {
                self->services_.launchSwap(self->services_.pid, *self->services_.installRoot, *outcome.staged);
            } catch (const std::exception&) {
                background->post([stage] { removeTree(stage); });
                return self->fail(CaptureUpdateError::other);
            }
            self->services_.scheduler->schedule(0.4, [weak] {
                if (auto updater = weak.lock(); updater && updater->terminate) updater->terminate();
            });
        });
    });
}

void CaptureUpdater::showWindow() {
    if (!services_.windows) return;
    if (!window_) window_ = new CaptureUpdateWindow(*this);
    window_->present();
}

void CaptureUpdater::closeWindow() {
    if (window_) window_->hide();
}

}  // namespace capture::app
