// The user's own bucket through the real application on the X server: the storage pane filled by
// mouse and keyboard keeps the keys in a real keyring, and a capture's card uploads to an
// S3-compatible server on loopback, leaving a link on the clipboard that downloads the capture.
#include <gtest/gtest.h>

// Qt first: X11's headers define names that Qt's use.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Services/WindowTable.h"
#include "BriskletCapture/Sharing/PersonalStorage.h"
#include "CaptureCore/Shared/Url.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Platform/Desktop/LoginItem.h"
#include "Platform/Desktop/SecretStore.h"
#include "Support/AppHome.h"
#include "Support/ClipboardReader.h"
#include "Support/SettingsMirror.h"
#include "Support/AppProcess.h"
#include "Support/FakeSecretStore.h"
#include "Support/StoragePeers.h"
#include "Support/X11CardApp.h"
#include "Support/X11Keyboard.h"
#include "Support/X11Windows.h"

namespace fs = std::filesystem;
using capture::test::click;
using capture::test::eventually;
using capture::test::occurrences;
using capture::test::Process;

namespace {

constexpr const char* kAccount = "0123456789abcdef0123456789abcdef";
constexpr const char* kSecret = "test secret 42";

// Where the storage pane's controls sit in a settings window opened on it, found by laying out
// the same window here.
struct PaneSpots {
    QPoint account, bucket, keyID, key, save;
};

PaneSpots storagePaneSpots(const std::string& folder) {
    using namespace capture::app;
    PaneSpots spots;
    capture::test::SettingsMirror mirror{folder + "/layout-defaults.json", "storage"};
    mirror.extend = [](SettingsServices& services, capture::UserDefaults& defaults) {
        PersonalStorage::Dependencies storage;
        storage.defaults = &defaults;
        storage.secrets = std::make_shared<capture::test::FakeSecretStore>();
        storage.background = std::make_shared<capture::ManualExecutor>();
        services.storage = PersonalStorage::create(std::move(storage));
    };
    capture::test::withSettingsMirror(mirror, [&](CaptureSettingsView& view, QWidget& window) {
        auto* pane = view.pane<StorageSettingsPane>();
        if (!pane) return;
        auto at = [&](QWidget* w) { return capture::test::centreIn(w, window); };
        spots = {at(pane->accountField()), at(pane->bucketField()), at(pane->keyIDField()), at(pane->keyField()),
                 at(pane->saveButton())};
    });
    return spots;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string download(const std::string& url, const std::string& to) {
    const std::string command = "curl -s -f -o '" + to + "' '" + url + "'";
    return std::system(command.c_str()) == 0 ? fileText(to) : std::string();
}

}  // namespace

TEST(X11Upload, ThePaneFilledByAUserLetsACardUploadItsCaptureAndCopyALinkThatDownloadsIt) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient user;
    Display* d = user.display();
    ASSERT_NE(d, nullptr);
    capture::test::KeyringDaemon keyring;
    capture::test::S3TestServer::Options options;
    options.secret = kSecret;
    capture::test::S3TestServer server(options);

    capture::test::AppHome h(R"({"app.onboardingDone":true,"settings.lastPane":"storage"})");
    h.env.push_back({"DBUS_SESSION_BUS_ADDRESS", keyring.busAddress()});
    h.env.push_back({"BRISKLET_TEST_STORAGE_ENDPOINT", server.endpoint()});
    const PaneSpots spots = storagePaneSpots(h.dir.path());
    ASSERT_GE(spots.save.x(), 0);

    XTestFakeMotionEvent(d, -1, 900, 300, CurrentTime);
    XSync(d, False);
    Process app({}, h.dir.path(), h.env, h.dir.file("app.txt"));
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
        << h.log() << h.output();

    // Reopened, the application shows its settings on the storage pane.
    Process again({}, h.dir.path(), h.env, h.dir.file("again.txt"));
    ASSERT_EQ(again.wait(), 0) << h.output();
    std::optional<capture::test::FoundWindow> window;
    ASSERT_TRUE(eventually([&] {
        return (window = capture::test::findWindow(d, DefaultRootWindow(d), "브리스클릿 캡처 설정")).has_value();
    })) << h.log();
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] settings opened on storage") == 1; })) << h.log();
    capture::test::settleEvents(500);
    const QPoint origin(window->x, window->y);
    for (const auto& [spot, text] : {std::pair{spots.account, std::string(kAccount)}, {spots.bucket, std::string("brisklet-test")},
                                     {spots.keyID, std::string("s")}, {spots.key, std::string(kSecret)}}) {
        click(d, origin + spot);
        EXPECT_TRUE(capture::test::typeText(user, text));
    }
    // s3rver knows one key ID, in capitals: typed with Shift.
    click(d, origin + spots.keyID);
    user.press({}, XK_BackSpace);
    for (const char c : std::string(capture::test::S3TestServer::kKeyID)) {
        const KeySym sym = XStringToKeysym(std::string(1, char(std::tolower(c))).c_str());
        if (std::isupper(static_cast<unsigned char>(c))) user.press({XK_Shift_L}, sym);
        else user.press({}, sym);
    }
    click(d, origin + spots.save);

    // The settings in the defaults, the keys in the keyring (read here over the same bus).
    const std::string defaultsFile = h.home + "/config/Brisklet Capture/defaults.json";
    ASSERT_TRUE(eventually([&] {
        capture::UserDefaults defaults(defaultsFile);
        return capture::StorageSettings::box(defaults).load().bucket == "brisklet-test";
    })) << fileText(defaultsFile) << h.log();
    EXPECT_EQ(fileText(defaultsFile).find(kSecret), std::string::npos) << "no key in the defaults";
    {
        capture::test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", keyring.busAddress().c_str());
        capture::platform::LibsecretStore keys;
        EXPECT_EQ(keys.read(capture::app::PersonalStorage::kService,
                            std::string("r2:") + kAccount + ":brisklet-test"),
                  std::string(R"({"accessKeyID":"S3RVER","secretAccessKey":")") + kSecret + "\"}");
    }
    user.press({XK_Control_L}, XK_w);  // closes the settings window

    // A capture, then its card's upload key with the pointer over the card. Saving the settings
    // registers the hot keys again, and a press while they are let go is not heard: pressed until heard.
    for (int i = 0; i < 3 && occurrences(h.log(), "[app] command capture.screen") == 0; ++i) {
        user.press({XK_Control_L, XK_Shift_L}, XK_3);
        eventually([&] { return occurrences(h.log(), "[app] command capture.screen") > 0; }, std::chrono::seconds(3));
    }
    ASSERT_TRUE(eventually([&] { return capture::test::captures(h.home).size() == 1; })) << h.log();
    const fs::path shot = capture::test::captures(h.home).front();
    std::optional<QRect> panel;
    ASSERT_TRUE(eventually([&] {
        panel = capture::test::mappedWindow(d, "Brisklet Capture cards");
        return panel && panel->right() == 1920 - 4 - 1 && panel->bottom() == 1080 - 4 - 1;
    })) << h.log();
    capture::test::settleEvents(400);
    const QPoint card(panel->left() + 16 + 122, panel->bottom() + 1 - 16 - 79);
    XTestFakeMotionEvent(d, -1, card.x() - 40, card.y(), CurrentTime);
    XSync(d, False);
    capture::test::settleEvents(50);
    XTestFakeMotionEvent(d, -1, card.x(), card.y(), CurrentTime);
    XSync(d, False);
    // The keys are armed once the pointer's arrival has reached the application: pressed again
    // until the question shows.
    auto asked = [&] { return capture::test::findWindow(d, DefaultRootWindow(d), "브리스클릿 캡처").has_value(); };
    bool shown = false;
    for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
        user.press({XK_Control_L}, XK_u);
        shown = eventually(asked, std::chrono::milliseconds(1000));
    }
    ASSERT_TRUE(shown) << "the upload question\n" << h.log();
    capture::test::settleEvents(400);
    user.press({}, XK_Return);  // "업로드하고 링크 복사"

    // What another program reads from the clipboard: the link, as text.
    auto clipboardText = [&] { return capture::test::clipboardText(h.dir.path()); };
    ASSERT_TRUE(eventually([&] { return clipboardText().starts_with(server.endpoint() + "/brisklet-test/brisklet/"); },
                           std::chrono::seconds(15)))
        << clipboardText() << "\n" << h.log();
    const std::string link = clipboardText();
    const std::string path = link.substr(0, link.find('?'));
    EXPECT_TRUE(capture::percentDecode(path).ends_with("/" + shot.filename().string())) << link;
    const std::string bytes = download(link, h.file("downloaded.png"));
    EXPECT_FALSE(bytes.empty()) << link;
    EXPECT_EQ(bytes, fileText(shot.string())) << "the link gives the capture's own bytes";
    EXPECT_EQ(h.log().find(kSecret), std::string::npos) << "no key in the log";
    EXPECT_EQ(h.log().find("X-Amz-Signature"), std::string::npos) << "no link in the log";
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
}
