// The what's-new window over the desktop's real shortcut store: a key the desktop's screenshot tool
// holds is named, one it does not hold is not.
#include <gtest/gtest.h>

#include "BriskletCapture/Shell/ShellWindows.h"
#include "BriskletCapture/Shell/WhatsNewView.h"
#include "FirstLaunchFixture.h"
#include "Platform/Desktop/DesktopShortcutStore.h"
#include "Support/PrivateBus.h"

using namespace capture;
using namespace capture::app;

namespace {

class DesktopKeysWarningTest : public test::FirstLaunchTest {
protected:
    void SetUp() override {
        FirstLaunchTest::SetUp();
        shortcuts->setup({entry("capture.area", "영역 캡처", 21), entry("capture.screen", "전체 화면 캡처", 20)});
        shortcuts->registerKeys();
    }

    // The conflict row of a fresh what's-new window whose desktop is KDE with this shortcut file.
    std::optional<std::string> conflictRow(const std::string& kglobalshortcutsrc) {
        test::TempDir config;
        config.write("kglobalshortcutsrc", kglobalshortcutsrc);
        test::ScopedEnv home("XDG_CONFIG_HOME", config.path().c_str());
        test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "KDE");
        ShellWindows::Dependencies d = shellDependencies();
        d.systemShortcuts = platform::desktopScreenshotKeys;  // as the application wires it
        auto windows = ShellWindows::create(std::move(d));
        windows->showWhatsNew("2.0.1");
        QWidget* window = windows->table().window(ShellWindows::kWhatsNewId);
        if (!window) return std::string("<no window>");
        auto* view = window->findChild<WhatsNewView*>();
        if (!view) return std::string("<no view>");
        for (const auto& row : view->content().rows)
            if (row.kind == WhatsNewContent::Kind::systemConflict) return row.text;
        return std::nullopt;
    }
};

}  // namespace

TEST_F(DesktopKeysWarningTest, WhatsNewNamesTheDesktopsScreenshotKeyOnOurs) {
    const std::optional<std::string> taken = conflictRow(
        "[org.kde.spectacle.desktop]\n"
        "RectangularRegionScreenShot=Meta+Shift+Print\\tCtrl+Shift+4,Meta+Shift+Print,Capture Rectangular Region\n");
    ASSERT_TRUE(taken.has_value()) << "the desktop holds Ctrl+Shift+4";
    EXPECT_NE(taken->find("선택 영역을 파일로 저장"), std::string::npos) << *taken;
    EXPECT_EQ(taken->find("화면을 파일로 저장"), std::string::npos) << *taken;

    EXPECT_EQ(conflictRow("[org.kde.spectacle.desktop]\n"
                          "RectangularRegionScreenShot=Meta+Shift+Print,Meta+Shift+Print,Capture Rectangular Region\n"),
              std::nullopt)
        << "the desktop's keys are none of ours";
}
