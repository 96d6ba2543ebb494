// The updater against a real HTTPS server on loopback (its certificate trusted only by these
// tests), with archives signed by the tests' own key: the check rules, the verified download into
// a stage folder, and the update window's texts and buttons.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "BriskletCapture/Sharing/CaptureUpdateWindow.h"
#include "BriskletCapture/Sharing/CaptureUpdater.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Sharing/UpdateVerifier.h"
#include "Support/TempDir.h"
#include "Support/UpdatePeers.h"

namespace capture::app {
namespace {

namespace fs = std::filesystem;
using Kind = CaptureUpdater::Phase::Kind;
using test::TempDir;

constexpr const char* kCheckFailed = "업데이트 정보를 받지 못했어요. 인터넷 연결을 확인한 뒤 다시 시도해 주세요.";

class UpdaterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new test::HttpsFolderServer();
        key_ = new test::ReleaseKey();
        setenv("BRISKLET_TEST_CA_FILE", server_->caFile().c_str(), 1);
    }
    static void TearDownTestSuite() {
        unsetenv("BRISKLET_TEST_CA_FILE");
        delete server_;
        delete key_;
    }
    void SetUp() override {
        MainActor::setExecutor(main);
        for (const auto& e : fs::directory_iterator(server_->folder())) fs::remove_all(e.path());
        root = home.path() + "/apps/Brisklet Capture";
        home.write("apps/Brisklet Capture/bin/brisklet-capture", "#!/bin/sh\n");
        chmod((root + "/bin/brisklet-capture").c_str(), 0755);
        home.write("apps/Brisklet Capture/share/brisklet-capture/identity.json",
                   R"({"identifier": "com.brisklet.capture", "version": "1.0"})");
    }
    void TearDown() override {
        updater.reset();
        MainActor::setExecutor(nullptr);
    }

    CaptureUpdater::Services services() {
        CaptureUpdater::Services s;
        s.defaults = &defaults;
        s.clock = scheduler->clock();
        s.scheduler = scheduler;
        s.background = background;
        s.manifestURL = server_->url("latest.json");
        s.downloadPage = "https://example.org/download#capture";
        s.currentVersion = "1.0";
        s.installRoot = root;
        s.publicKey = key_->publicKeyPem();
        s.pid = 4242;
        s.fetch = [this](const platform::HttpGetRequest& r) {
            ++requests;
            lastUserAgent = r.userAgent;
            return platform::getData(r);
        };
        s.fetchFile = [this](const platform::HttpGetRequest& r, const std::string& path) {
            ++requests;
            return platform::getFile(r, path);
        };
        s.systemSatisfies = [](std::string_view minimum) { return AppVersion::systemSatisfies(minimum, "6.1.0"); };
        s.launchSwap = [this](pid_t pid, const std::string& target, const std::string& staged) {
            if (launchFails) throw std::system_error(ENOENT, std::generic_category(), "sh");
            swaps.push_back({std::to_string(pid), target, staged});
        };
        s.openURL = [this](const std::string& url) { opened.push_back(url); };
        return s;
    }
    CaptureUpdater& make(CaptureUpdater::Services s) {
        updater = CaptureUpdater::create(std::move(s));
        updater->terminate = [this] { ++terminated; };
        return *updater;
    }
    CaptureUpdater& make() { return make(services()); }

    void settle() {
        while (background->drain() + main->drain() > 0) {
        }
    }

    // The release record served as latest.json; `edit` changes its JSON before it is written.
    CaptureRelease publish(const CaptureRelease& release, const std::function<void(Json&)>& edit = {}) {
        Json json = coding::encode(release);
        if (edit) edit(json);
        std::ofstream(server_->folder() + "/latest.json") << coding::serialize(json);
        return release;
    }
    CaptureRelease release(const std::string& version, std::vector<std::string> notes = {"더 빨라졌어요"}) {
        CaptureRelease r;
        r.version = version;
        r.build = 1;
        r.url = *Url::parse(server_->url("release.tar.gz"));
        r.sha256 = std::string(64, '0');
        r.size = 1;
        r.minimumSystem = "5.10";
        r.releasedAt = "2026-12-01";
        r.notes = std::move(notes);
        return r;
    }
    // Writes the archive (signed unless told) and gives the release that describes it.
    CaptureRelease archive(const std::string& version, const std::vector<test::ArchiveEntry>& entries,
                           bool sign = true) {
        const std::string path = server_->folder() + "/release.tar.gz";
        test::writeArchive(path, entries);
        if (sign) key_->sign(path);
        CaptureRelease r = release(version);
        r.sha256 = UpdateVerifier::sha256Hex(path);
        r.size = static_cast<int64_t>(fs::file_size(path));
        return r;
    }
    CaptureRelease goodArchive(const std::string& version = "2.0") {
        return archive(version, test::installEntries("brisklet-capture-" + version, version));
    }
    // What the updater left beside the install folder.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(home.path() + "/apps"))
            if (e.path().filename() != "Brisklet Capture") names.push_back(e.path().filename().string());
        return names;
    }
    QString windowTitle() const {
        auto* window = qobject_cast<CaptureUpdateWindow*>(updater->window());
        return window ? window->title() : QString();
    }
    QLabel* label(const char* name) const { return updater->window()->findChild<QLabel*>(name); }
    QPushButton* button(const char* name) const { return updater->window()->findChild<QPushButton*>(name); }

    static inline test::HttpsFolderServer* server_ = nullptr;
    static inline test::ReleaseKey* key_ = nullptr;
    TempDir home;
    std::string root;
    UserDefaults defaults{home.file("defaults.json")};
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<CaptureUpdater> updater;
    int requests = 0;
    int terminated = 0;
    bool launchFails = false;
    std::string lastUserAgent;
    std::vector<std::vector<std::string>> swaps;
    std::vector<std::string> opened;
};

// MARK: checks

TEST_F(UpdaterTest, AUsersCheckOffersANewerVersionInTheWindow) {
    publish(release("1.10", {"첫째", "둘째"}));
    auto s = services();
    s.currentVersion = "1.9";
    auto& u = make(s);
    u.check(true);
    EXPECT_EQ(u.phase().kind, Kind::checking);
    EXPECT_EQ(windowTitle(), QStringLiteral("업데이트 확인 중"));
    settle();
    ASSERT_EQ(u.phase().kind, Kind::available);
    EXPECT_EQ(u.phase().release->version, "1.10");
    EXPECT_EQ(lastUserAgent, "Brisklet-Capture/1.9");
    EXPECT_TRUE(defaults.value(CaptureUpdater::kLastCheckKey));
    ASSERT_TRUE(u.window() && u.window()->isVisible());
    EXPECT_EQ(windowTitle(), QStringLiteral("새 버전이 나왔어요"));
    EXPECT_EQ(label("updateSubtitle")->text(), QStringLiteral("Brisklet Capture 1.10 · 지금 1.9"));
    QStringList notes;
    for (QLabel* note : u.window()->findChildren<QLabel*>("updateNote")) notes << note->text();
    EXPECT_EQ(notes, (QStringList{"첫째", "둘째"}));
    EXPECT_TRUE(button("updateInstall")->isVisibleTo(u.window()));
    EXPECT_TRUE(button("updateSkip")->isVisibleTo(u.window()));
}

TEST_F(UpdaterTest, NoNewerVersionIsUpToDateForTheUserAndSilentOtherwise) {
    for (const char* offered : {"1.0", "1.0.0", "0.9"}) {
        publish(release(offered));
        auto& u = make();
        u.check(false);
        settle();
        EXPECT_EQ(u.phase().kind, Kind::idle) << offered;
        EXPECT_FALSE(u.window()) << offered;
        u.check(true);
        settle();
        EXPECT_EQ(u.phase().kind, Kind::upToDate) << offered;
        EXPECT_EQ(windowTitle(), QStringLiteral("최신 버전을 쓰고 있어요"));
        QTest::keyClick(u.window(), Qt::Key_Return);
        EXPECT_EQ(u.phase().kind, Kind::idle);
        EXPECT_FALSE(u.window()->isVisible());
    }
}

TEST_F(UpdaterTest, AnUnreadableAnswerFailsTheCheckAndIsNotCounted) {
    struct Case {
        const char* what;
        std::function<void(Json&)> edit;
        bool serve = true;
    } cases[] = {
        {"no notes", [](Json& j) { j.erase("notes"); }},
        {"size as text", [](Json& j) { j["size"] = "12"; }},
        {"not json", [](Json& j) { j = "<html>"; }},
        {"404", {}, false},
    };
    for (const Case& c : cases) {
        fs::remove(server_->folder() + "/latest.json");
        if (c.serve) publish(release("2.0"), c.edit);
        auto& u = make();
        u.check(false);
        settle();
        EXPECT_EQ(u.phase().kind, Kind::idle) << c.what;
        u.check(true);
        settle();
        EXPECT_EQ(u.phase(), (CaptureUpdater::Phase{Kind::failed, std::nullopt, kCheckFailed})) << c.what;
        EXPECT_FALSE(defaults.value(CaptureUpdater::kLastCheckKey)) << c.what;
        EXPECT_EQ(windowTitle(), QStringLiteral("업데이트하지 못했어요"));
        EXPECT_EQ(label("updateFailure")->text().toStdString(), kCheckFailed);
    }
}

TEST_F(UpdaterTest, AReleaseForANewerSystemIsExplainedOnlyToTheUser) {
    CaptureRelease r = release("2.0.0");
    r.minimumSystem = "7.0";
    publish(r);
    auto& u = make();
    u.check(false);
    settle();
    EXPECT_EQ(u.phase().kind, Kind::idle);
    u.check(true);
    settle();
    EXPECT_EQ(u.phase().text, "새 버전 2.0.0은 Linux 7.0 이상에서 쓸 수 있어요.");
}

TEST_F(UpdaterTest, ASkippedVersionStaysQuietUntilTheUserAsksOrANewerOneComes) {
    const auto offered = publish(release("2.0"));
    auto& u = make();
    u.check(true);
    settle();
    u.skip(offered);
    EXPECT_EQ(defaults.string(CaptureUpdater::kSkippedVersionKey), "2.0");
    EXPECT_EQ(u.phase().kind, Kind::idle);
    EXPECT_FALSE(u.window()->isVisible());
    u.check(false);
    settle();
    EXPECT_EQ(u.phase().kind, Kind::idle);
    u.check(true);
    settle();
    EXPECT_EQ(u.phase().kind, Kind::available);
    u.dismiss();
    publish(release("2.0.1"));
    u.check(false);
    settle();
    ASSERT_EQ(u.phase().kind, Kind::available);
    EXPECT_EQ(u.phase().release->version, "2.0.1");
}

TEST_F(UpdaterTest, AutomaticChecksRunOnlyFromAnInstallAndOnlyWhenDue) {
    publish(release("1.0"));
    auto s = services();
    s.installRoot.reset();
    make(s).startAutomaticChecks();
    EXPECT_EQ(scheduler->activeTimers(), 0u);
    make().check(true);  // the user's check works all the same
    settle();
    EXPECT_EQ(updater->phase().kind, Kind::upToDate);

    auto& u = make();
    u.startAutomaticChecks();
    const Date start = scheduler->clock()->now();
    defaults.setValue(CaptureUpdater::kLastCheckKey, coding::encode(start.adding(20 - 82079)));
    requests = 0;
    scheduler->advance(20);  // the first test, 82079 s after the last check
    settle();
    EXPECT_EQ(requests, 0);
    defaults.setValue(CaptureUpdater::kLastCheckKey, coding::encode(start.adding(21600 - 82080)));
    scheduler->advance(21600 - 20);  // the timer, 82080 s after it
    settle();
    EXPECT_EQ(requests, 1);
    defaults.setString(CaptureUpdater::kLastCheckKey, "not a date");
    scheduler->advance(21600);
    settle();
    EXPECT_EQ(requests, 2);
}

TEST_F(UpdaterTest, OneCheckAtATimeAndTheUsersAskTakesOverAnAutomaticOne) {
    publish(release("1.0"));
    auto& u = make();
    u.check(false);
    u.check(true);
    u.check(true);
    settle();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(u.phase().kind, Kind::upToDate);
}

TEST_F(UpdaterTest, AnAutomaticResultNeverReplacesWhatTheUserIsShown) {
    fs::remove(server_->folder() + "/latest.json");
    auto& u = make();
    u.check(true);
    settle();
    ASSERT_EQ(u.phase().kind, Kind::failed);
    publish(release("2.0"));
    u.check(false);
    settle();
    EXPECT_EQ(u.phase().kind, Kind::failed);
    publish(release("1.0"));
    u.check(true);
    settle();
    u.check(false);
    settle();
    EXPECT_EQ(u.phase().kind, Kind::upToDate);
}

TEST_F(UpdaterTest, AnUnknownVersionNeverUpdates) {
    const auto offered = publish(goodArchive());
    auto s = services();
    s.currentVersion = "0";
    auto& u = make(s);
    u.check(true);
    settle();
    EXPECT_EQ(u.phase().kind, Kind::failed);
    EXPECT_NE(u.phase().text.find("버전을 알 수 없어"), std::string::npos);
    const int before = requests;
    u.install(offered);
    settle();
    EXPECT_EQ(u.phase().kind, Kind::failed);
    EXPECT_EQ(requests, before);
    EXPECT_TRUE(swaps.empty());
}

TEST_F(UpdaterTest, AChecksDuringAnInstallOnlyBringTheWindowBack) {
    const auto offered = publish(goodArchive());
    auto& u = make();
    u.install(offered);
    EXPECT_EQ(u.phase().kind, Kind::downloading);
    u.window()->hide();
    u.check(false);
    u.check(true);
    EXPECT_EQ(u.phase().kind, Kind::downloading);
    EXPECT_TRUE(u.window()->isVisible());
    EXPECT_FALSE(button("updateInstall")->isVisibleTo(u.window()));
    EXPECT_EQ(label("updateStatus")->text(), QStringLiteral("내려받고 확인하는 중…"));
    settle();
    EXPECT_EQ(u.phase().kind, Kind::installing);
    EXPECT_EQ(requests, 2);  // the archive and its signature, no manifest
}

TEST_F(UpdaterTest, TheManifestAddressOverrideMustBeLoopbackHttps) {
    struct Case {
        const char* value;
        bool used;
    } cases[] = {{"https://127.0.0.1:9/api", true}, {"http://127.0.0.1:9/api", false},
                 {"https://example.org/api", false}, {"not a url", false}};
    for (const Case& c : cases) {
        setenv("BRISKLET_CAPTURE_UPDATE_MANIFEST", c.value, 1);
        const auto s = CaptureUpdater::productionServices(&defaults, scheduler->clock(), scheduler, background);
        EXPECT_EQ(s.manifestURL == c.value, c.used) << c.value;
        if (!c.used) {
            EXPECT_EQ(s.manifestURL.substr(s.manifestURL.size() - 19), "/api/capture/latest");
        }
    }
    unsetenv("BRISKLET_CAPTURE_UPDATE_MANIFEST");
    const auto s = CaptureUpdater::productionServices(&defaults, scheduler->clock(), scheduler, background);
    EXPECT_EQ(s.downloadPage.substr(s.downloadPage.size() - 17), "/download#capture");
    // The test binary does not run from an install folder.
    EXPECT_FALSE(s.installRoot);
    EXPECT_EQ(CaptureUpdater::installRootOf(root + "/bin/brisklet-capture"), root);
}

// The tests' key replaces the release key only beside the tests' own loopback server: a key alone
// would let an archive from the real address in under it.
TEST_F(UpdaterTest, TheTestKeyStandsInOnlyWithTheLoopbackManifest) {
    const std::string keyFile = root + "/test-key.pem";
    {
        std::ofstream out(keyFile);
        out << "-----BEGIN PUBLIC KEY-----\nTEST\n-----END PUBLIC KEY-----\n";
    }
    setenv("BRISKLET_TEST_UPDATE_KEY", keyFile.c_str(), 1);
    struct Case {
        const char* manifest;  // null: unset
        bool testKey;
    } cases[] = {{nullptr, false}, {"https://example.org/api", false}, {"http://127.0.0.1:9/api", false},
                 {"https://127.0.0.1:9/api", true}, {"https://[::1]:9/api", true}};
    for (const Case& c : cases) {
        if (c.manifest)
            setenv("BRISKLET_CAPTURE_UPDATE_MANIFEST", c.manifest, 1);
        else
            unsetenv("BRISKLET_CAPTURE_UPDATE_MANIFEST");
        const auto s = CaptureUpdater::productionServices(&defaults, scheduler->clock(), scheduler, background);
        EXPECT_EQ(s.publicKey != UpdateVerifier::kReleasePublicKey, c.testKey) << (c.manifest ? c.manifest : "unset");
        if (c.testKey) EXPECT_NE(s.publicKey.find("TEST"), std::string::npos);
    }
    unsetenv("BRISKLET_TEST_UPDATE_KEY");
    unsetenv("BRISKLET_CAPTURE_UPDATE_MANIFEST");
}

TEST_F(UpdaterTest, AutoInstallStartsAsSoonAsANewerVersionIsFound) {
    publish(goodArchive());
    auto s = services();
    s.autoInstall = true;
    auto& u = make(s);
    u.check(false);
    settle();
    EXPECT_EQ(u.phase().kind, Kind::installing);
    EXPECT_EQ(swaps.size(), 1u);
}

// MARK: installing

TEST_F(UpdaterTest, AVerifiedReleaseIsStagedBesideTheInstallAndSwappedAfterQuitting) {
    const auto offered = publish(goodArchive());
    auto& u = make();
    u.check(true);
    settle();
    QTest::keyClick(u.window(), Qt::Key_Return);  // "지금 업데이트"
    EXPECT_EQ(u.phase().kind, Kind::downloading);
    settle();
    EXPECT_EQ(u.phase(), (CaptureUpdater::Phase{Kind::installing, offered, {}}));
    EXPECT_EQ(label("updateStatus")->text(), QStringLiteral("설치하고 다시 여는 중…"));
    ASSERT_EQ(swaps.size(), 1u);
    EXPECT_EQ(swaps[0][0], "4242");
    EXPECT_EQ(swaps[0][1], root);
    const std::string staged = swaps[0][2];
    const std::string stage = fs::path(staged).parent_path().string();
    EXPECT_EQ(fs::path(stage).parent_path(), fs::path(home.path() + "/apps"));
    EXPECT_EQ(fs::path(stage).filename().string().rfind(".Brisklet-Capture-update-", 0), 0u);
    EXPECT_EQ(UpdateVerifier::identity(staged)->version, "2.0");
    EXPECT_EQ(leftovers(), (std::vector<std::string>{fs::path(stage).filename().string()}));  // no download
    EXPECT_EQ(terminated, 0);
    scheduler->advance(0.39);
    EXPECT_EQ(terminated, 0);
    scheduler->advance(0.01);
    EXPECT_EQ(terminated, 1);
}

TEST_F(UpdaterTest, EveryFailedInstallSaysWhyAndLeavesNothingBehind) {
    using T = test::ArchiveEntry::Type;
    const std::string corrupt =
        "내려받은 파일이 올바르지 않아 설치하지 않았어요. 다시 시도하거나 내려받기 페이지에서 받아 주세요.";
    const std::string untrusted = "내려받은 앱의 서명을 확인할 수 없어 설치하지 않았어요.";
    // A kept hostile archive, signed as a release would be: the signature is good, so only the
    // extraction stands between it and the install folder.
    auto kept = [&](const std::string& name) {
        const std::string path = server_->folder() + "/release.tar.gz";
        test::writeHostileUpdateArchive(name, path);
        key_->sign(path);
        auto r = release("2.0");
        r.sha256 = UpdateVerifier::sha256Hex(path);
        r.size = static_cast<int64_t>(fs::file_size(path));
        return r;
    };
    struct Case {
        const char* what;
        std::function<CaptureRelease()> make;
        std::string text;
    } cases[] = {
        {"damaged zip without an error text", [&] { return kept("update_archive-1.zip"); }, corrupt},
        {"a chain of links out of the stage", [&] { return kept("update_archive-2.tar"); }, corrupt},
        {"a six-deep chain of links", [&] { return kept("update_archive-3.tar"); }, corrupt},
        {"one byte short", [&] { auto r = goodArchive(); r.size -= 1; return r; }, corrupt},
        {"one byte long", [&] { auto r = goodArchive(); r.size += 1; return r; }, corrupt},
        {"connection lost mid-body",
         [&] {
             auto r = goodArchive();
             std::ofstream(server_->folder() + "/release.tar.gz.cut") << r.size / 2;
             return r;
         },
         corrupt},
        {"other digest", [&] { auto r = goodArchive(); r.sha256[0] = r.sha256[0] == 'a' ? 'b' : 'a'; return r; },
         corrupt},
        {"404", [&] { auto r = goodArchive(); fs::remove(server_->folder() + "/release.tar.gz"); return r; },
         "업데이트 서버가 응답하지 않아요. 잠시 뒤 다시 시도해 주세요."},
        {"no signature", [&] { return archive("2.0", test::installEntries("b", "2.0"), false); }, untrusted},
        {"signed by another key",
         [&] {
             auto r = goodArchive();
             test::ReleaseKey other;
             other.sign(server_->folder() + "/release.tar.gz");
             return r;
         },
         untrusted},
        {"dot-dot entry",
         [&] {
             auto entries = test::installEntries("b", "2.0");
             entries.push_back({"../escaped", "x", T::file});
             return archive("2.0", entries);
         },
         corrupt},
        {"equal version", [&] { return archive("2.0", test::installEntries("b", "1.0.0")); }, corrupt},
        {"older version", [&] { return archive("2.0", test::installEntries("b", "0.9")); }, corrupt},
        {"other application",
         [&] { return archive("2.0", test::installEntries("b", "2.0", "#!/bin/sh\n", "org.example.other")); },
         corrupt},
        {"no application", [&] { return archive("2.0", {{"README", "hello"}}); }, corrupt},
        {"not an archive",
         [&] {
             std::ofstream(server_->folder() + "/release.tar.gz") << std::string(300, 'z');
             key_->sign(server_->folder() + "/release.tar.gz");
             auto r = release("2.0");
             r.sha256 = UpdateVerifier::sha256Hex(server_->folder() + "/release.tar.gz");
             r.size = 300;
             return r;
         },
         corrupt},
    };
    for (const Case& c : cases) {
        for (const auto& e : fs::directory_iterator(server_->folder())) fs::remove_all(e.path());
        const CaptureRelease offered = c.make();
        auto& u = make();
        u.install(offered);
        settle();
        EXPECT_EQ(u.phase(), (CaptureUpdater::Phase{Kind::failed, std::nullopt, c.text})) << c.what;
        EXPECT_TRUE(leftovers().empty()) << c.what;
        EXPECT_FALSE(fs::exists(home.path() + "/escaped")) << c.what;
        EXPECT_TRUE(swaps.empty()) << c.what;
        EXPECT_EQ(UpdateVerifier::identity(root)->version, "1.0") << c.what;
    }
}

TEST_F(UpdaterTest, AnUpperCaseDigestStillMatches) {
    auto offered = goodArchive();
    for (char& c : offered.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto& u = make();
    u.install(offered);
    settle();
    EXPECT_EQ(u.phase().kind, Kind::installing);
}

TEST_F(UpdaterTest, AnInstallThatCannotBeReplacedFailsBeforeAnythingIsFetched) {
    const std::string text =
        "앱이 있는 폴더에 쓸 수 없어 자동으로 바꿀 수 없어요. 내려받기 페이지에서 새 버전을 받아 주세요.";
    const auto offered = goodArchive();
    auto s = services();
    s.installRoot.reset();  // the build tree
    auto& fromBuild = make(s);
    fromBuild.install(offered);
    settle();
    EXPECT_EQ(fromBuild.phase().text, text);
    home.write("apps/Brisklet Capture/bin/other-program", "");  // a shared prefix
    auto& shared = make();
    shared.install(offered);
    settle();
    EXPECT_EQ(shared.phase().text, text);
    EXPECT_EQ(requests, 0);
    // The window's default button then leads to the download page.
    QTest::keyClick(shared.window(), Qt::Key_Return);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/download#capture"}));
    EXPECT_EQ(shared.phase().kind, Kind::idle);
}

TEST_F(UpdaterTest, NoInstallWhileQuittingIsRefused) {
    const auto offered = goodArchive();
    auto& u = make();
    std::optional<std::string> refusal = "녹화 중에는 업데이트를 설치할 수 없어요.";
    u.quitRefusal = [&] { return refusal; };
    u.install(offered);
    settle();
    EXPECT_EQ(u.phase().text, *refusal);
    EXPECT_EQ(requests, 0);
    // A recording that starts while the archive comes stops the swap too.
    refusal.reset();
    u.install(offered);
    refusal = "녹화 중";
    settle();
    EXPECT_EQ(u.phase().text, "녹화 중");
    EXPECT_TRUE(swaps.empty());
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(UpdaterTest, AScriptThatCannotStartFailsAndTakesTheStageAway) {
    const auto offered = goodArchive();
    launchFails = true;
    auto& u = make();
    u.install(offered);
    settle();
    EXPECT_EQ(u.phase().text, "업데이트를 설치하지 못했어요. 내려받기 페이지에서 새 버전을 받아 주세요.");
    EXPECT_TRUE(leftovers().empty());
    scheduler->advance(1);
    EXPECT_EQ(terminated, 0);
}

TEST_F(UpdaterTest, EscapeIsLaterOnAnOfferAndOnlyHidesWhileDownloading) {
    publish(release("2.0"));
    auto& u = make();
    u.check(true);
    settle();
    QTest::keyClick(u.window(), Qt::Key_Escape);
    EXPECT_EQ(u.phase().kind, Kind::idle);
    EXPECT_FALSE(u.window()->isVisible());
    u.check(true);
    settle();
    // The close button only hides the window; the offer is still there when it comes back.
    u.window()->close();
    EXPECT_FALSE(u.window()->isVisible());
    EXPECT_EQ(u.phase().kind, Kind::available);
    u.check(true);
    settle();
    button("updateSkip")->click();
    EXPECT_EQ(defaults.string(CaptureUpdater::kSkippedVersionKey), "2.0");
    EXPECT_FALSE(u.window()->isVisible());
}

}  // namespace
}  // namespace capture::app
