// The whole update through the real application installed into a folder of its own: the
// settings' "업데이트 확인…" asks a loopback HTTPS server, the update window offers the version,
// Enter installs it, the program quits, the swap script puts the signed release in place of the
// install folder and starts the new version.
#include <gtest/gtest.h>

// Qt first: X11's headers define names that Qt's use.
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Services/WindowTable.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Sharing/CaptureRelease.h"
#include "CaptureCore/Sharing/UpdateVerifier.h"
#include "Platform/Desktop/LoginItem.h"
#include "Support/AppHome.h"
#include "Support/SettingsMirror.h"
#include "Support/AppProcess.h"
#include "Support/UpdatePeers.h"
#include "Support/X11Keyboard.h"
#include "Support/X11Windows.h"

namespace fs = std::filesystem;
using capture::test::click;
using capture::test::eventually;
using capture::test::occurrences;
using capture::test::Process;

namespace {

// Where the general pane's update button sits in a settings window of `size`, found by laying
// out the same window here; (-1, -1) when it is not shown.
QPoint updateButtonSpot(const std::string& folder, QSize size) {
    QPoint spot(-1, -1);
    capture::test::SettingsMirror mirror{folder + "/layout-defaults.json", "general", size};
    mirror.extend = [](capture::app::SettingsServices& services, capture::UserDefaults&) { services.checkUpdates = [] {}; };
    capture::test::withSettingsMirror(mirror, [&](capture::app::CaptureSettingsView&, QWidget& window) {
        auto* button = window.findChild<QPushButton*>(QStringLiteral("checkUpdates"));
        if (!button || !button->isVisible()) return;
        const QPoint at = capture::test::centreIn(button, window);
        if (window.rect().contains(at)) spot = at;
    });
    return spot;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(X11Update, TheUsersCheckOffersTheReleaseAndInstallingSwapsItInAndStartsIt) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient user;
    Display* d = user.display();
    ASSERT_NE(d, nullptr);
    capture::test::HttpsFolderServer server;
    capture::test::ReleaseKey key;
    capture::test::AppHome h(R"({"app.onboardingDone":true,"settings.lastPane":"general"})");

    // The application installed into a folder of its own.
    const std::string apps = h.dir.path() + "/apps";
    const std::string root = apps + "/Brisklet Capture";
    ASSERT_EQ(capture::test::runProgram({BRISKLET_CMAKE, "--install", BRISKLET_BUILD_DIR, "--prefix", root}), 0);
    ASSERT_TRUE(capture::UpdateVerifier::replaceable(root));

    // The release: a signed archive whose program only says that it started.
    const std::string started = h.dir.file("new version started");
    const std::string archive = server.folder() + "/brisklet-capture-99.0.tar.gz";
    capture::test::writeArchive(archive, capture::test::installEntries(
                                             "brisklet-capture-99.0", "99.0",
                                             "#!/bin/sh\necho \"$BRISKLET_CAPTURE_HOME\" > '" + started + "'\n"));
    key.sign(archive);
    capture::CaptureRelease release;
    release.version = "99.0";
    release.build = 9900;
    release.url = *capture::Url::parse(server.url("brisklet-capture-99.0.tar.gz"));
    release.sha256 = capture::UpdateVerifier::sha256Hex(archive);
    release.size = static_cast<int64_t>(fs::file_size(archive));
    release.minimumSystem = "1.0";
    release.releasedAt = "2026-12-27";
    release.notes = {"테스트 릴리스"};
    std::ofstream(server.folder() + "/latest.json") << capture::coding::serialize(capture::coding::encode(release));

    h.env.push_back({"BRISKLET_CAPTURE_UPDATE_MANIFEST", server.url("latest.json")});
    h.env.push_back({"BRISKLET_TEST_CA_FILE", server.caFile()});
    h.env.push_back({"BRISKLET_TEST_UPDATE_KEY", key.publicKeyPath()});
    const QSize size(840, 1000);
    const QPoint spot = updateButtonSpot(h.dir.path(), size);
    ASSERT_GE(spot.x(), 0) << "the update button is not in view";

    XTestFakeMotionEvent(d, -1, 1800, 1000, CurrentTime);
    XSync(d, False);
    const std::string program = root + "/bin/brisklet-capture";
    Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"), program);
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
        << h.log() << h.output();

    // Reopened, the application shows its settings.
    Process again({}, h.dir.path(), h.env, h.dir.file("again.txt"), program);
    ASSERT_EQ(again.wait(), 0) << h.output();
    std::optional<capture::test::FoundWindow> window;
    ASSERT_TRUE(eventually([&] {
        return (window = capture::test::findWindow(d, DefaultRootWindow(d), "브리스클릿 캡처 설정")).has_value();
    })) << h.log();
    XMoveResizeWindow(d, window->window, 0, 0, static_cast<unsigned>(size.width()),
                      static_cast<unsigned>(size.height()));
    XSync(d, False);
    capture::test::settleEvents(700);
    window = capture::test::findWindow(d, DefaultRootWindow(d), "브리스클릿 캡처 설정");
    ASSERT_TRUE(window);
    click(d, QPoint(window->x, window->y) + spot);

    ASSERT_TRUE(eventually([&] {
        return capture::test::findWindow(d, DefaultRootWindow(d), "Brisklet Capture 업데이트").has_value();
    })) << h.log() << h.output();
    capture::test::settleEvents(1500);  // the check's answer arrives and the offer takes the keyboard
    user.press({}, XK_Return);          // "지금 업데이트"

    // The program quits on its own; the swap starts the new version in the old one's place.
    EXPECT_EQ(app.wait(std::chrono::seconds(30)), 0) << h.output();
    ASSERT_TRUE(eventually([&] { return fs::exists(started); }, std::chrono::seconds(20))) << h.output();
    EXPECT_EQ(fileText(started), h.home + "\n");
    const auto identity = capture::UpdateVerifier::identity(root);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->version, "99.0");
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(apps)) beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, (std::vector<std::string>{"Brisklet Capture"})) << "the stage and the download are gone";
}

namespace {

// Every path under `folder`, relative to it, with what each is (folder, link and its target, size).
std::vector<std::string> listing(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).string();
        if (e.is_symlink())
            out.push_back(name + " -> " + fs::read_symlink(e.path()).string());
        else if (e.is_directory())
            out.push_back(name + "/");
        else
            out.push_back(name + " " + std::to_string(e.file_size()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

}  // namespace

// The hostile archives that once got past the extraction (a damaged zip without an error text,
// chains of links leaving the stage through the links before them), each signed as a release and
// installed by the application on its own: it says in Korean that the file is not right, keeps
// running, and nothing lands beside its install folder or changes inside it.
TEST(X11Update, ASignedHostileArchiveIsRefusedInKoreanAndLeavesNothingOutsideTheStage) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::OtherClient user;
    Display* d = user.display();
    ASSERT_NE(d, nullptr);
    capture::test::HttpsFolderServer server;
    capture::test::ReleaseKey key;
    const std::string refused =
        "update failed: 내려받은 파일이 올바르지 않아 설치하지 않았어요. 다시 시도하거나 내려받기 페이지에서 받아 주세요.";
    for (const std::string& name : capture::test::hostileUpdateArchives()) {
        SCOPED_TRACE(name);
        capture::test::AppHome h(R"({"app.onboardingDone":true})");
        const std::string apps = h.dir.path() + "/apps";
        const std::string root = apps + "/Brisklet Capture";
        ASSERT_EQ(capture::test::runProgram({BRISKLET_CMAKE, "--install", BRISKLET_BUILD_DIR, "--prefix", root}), 0);
        const std::vector<std::string> installed = listing(root);

        const std::string archive = server.folder() + "/" + name;
        capture::test::writeHostileUpdateArchive(name, archive);
        key.sign(archive);
        capture::CaptureRelease release;
        release.version = "99.0";
        release.build = 9900;
        release.url = *capture::Url::parse(server.url(name));
        release.sha256 = capture::UpdateVerifier::sha256Hex(archive);
        release.size = static_cast<int64_t>(fs::file_size(archive));
        release.minimumSystem = "1.0";
        release.releasedAt = "2026-12-27";
        release.notes = {"테스트 릴리스"};
        std::ofstream(server.folder() + "/latest.json", std::ios::trunc)
            << capture::coding::serialize(capture::coding::encode(release));

        h.env.push_back({"BRISKLET_CAPTURE_UPDATE_MANIFEST", server.url("latest.json")});
        h.env.push_back({"BRISKLET_TEST_CA_FILE", server.caFile()});
        h.env.push_back({"BRISKLET_TEST_UPDATE_KEY", key.publicKeyPath()});
        h.env.push_back({"BRISKLET_UPDATE_AUTOINSTALL", "1"});
        Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"), root + "/bin/brisklet-capture");
        // The first check of an installed copy comes 20 seconds after the start.
        ASSERT_TRUE(eventually([&] { return h.log().find(refused) != std::string::npos; }, std::chrono::seconds(60)))
            << h.log() << h.output();
        EXPECT_NE(h.log().find("update archive refused: "), std::string::npos) << h.log();
        EXPECT_TRUE(eventually([&] {
            return capture::test::findWindow(d, DefaultRootWindow(d), "Brisklet Capture 업데이트").has_value();
        })) << "the refusal is shown";
        capture::test::settleEvents(500);
        EXPECT_TRUE(running(app.pid())) << h.output();
        std::vector<std::string> beside;
        for (const auto& e : fs::directory_iterator(apps)) beside.push_back(e.path().filename().string());
        EXPECT_EQ(beside, (std::vector<std::string>{"Brisklet Capture"})) << "no stage, download or escaped link";
        EXPECT_EQ(listing(root), installed);
    }
}
