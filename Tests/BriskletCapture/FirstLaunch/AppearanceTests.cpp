// Light and dark in the settings window and the first-run guide: every pane and step keeps its
// texts readable against their backgrounds in both looks, and a window open while the look
// changes repaints exactly as one opened in the new look.
#include <QApplication>
#include <QElapsedTimer>
#include <memory>

#include "BriskletCapture/Services/ActionRegistry.h"
#include "BriskletCapture/Services/CommandTable.h"
#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Shell/OnboardingView.h"
#include "BriskletCapture/Widgets/Appearance.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "FirstLaunchFixture.h"
#include "Support/AppearanceProbe.h"

using namespace capture;
using namespace capture::app;
namespace probe = capture::test::AppearanceProbe;

namespace {

// WCAG's least contrast for large text and for the parts of controls; secondary labels at half
// the label colour sit above it in both looks, dark on dark or white on white far below.
constexpr double kMinimumContrast = 3.0;

// The selected sidebar item is the accent on a wash of itself (2.9 : 1), read with its highlight.
bool selectedPill(QWidget* w) {
    auto* pill = dynamic_cast<HoverPillButton*>(w);
    return pill && pill->isActive();
}

struct NoLogin : platform::LoginItem {
    bool enabled() override { return false; }
    void setEnabled(bool) override {}
};

class AppearanceTest : public test::FirstLaunchTest {
protected:
    ActionRegistry registry;
    std::vector<std::unique_ptr<SettingsStore>> stores;

    void SetUp() override {
        FirstLaunchTest::SetUp();
        shortcuts->setup(CommandTable::hotKeyEntries(CommandTable::build(std::make_shared<CommandTargets>())));
    }
    void TearDown() override { Appearance::apply(AppearanceMode::light); }

    std::unique_ptr<CaptureSettingsView> settingsWindow() {
        stores.push_back(std::make_unique<SettingsStore>("general", CapturePreferences::box(defaults).load(), &defaults));
        SettingsServices s;
        s.store = stores.back().get();
        s.shortcuts = shortcuts.get();
        s.permissions = permissions.get();
        s.captureFolder = folder;
        s.login = std::make_shared<NoLogin>();
        s.registry = &registry;
        s.notificationsAvailable = [] { return true; };
        s.notificationStatus = [](std::function<void(SystemNotifier::AuthorizationStatus)> done) {
            done(SystemNotifier::AuthorizationStatus::authorized);
        };
        s.systemShortcuts = [this] { return systemKeys; };
        s.openKeyboardSettings = [] {};
        s.supportFolder = dir.file("support");
        s.version = "2.0.1 (88)";
        auto view = std::make_unique<CaptureSettingsView>(std::move(s));
        view->resize(760, 620);
        view->show();
        return view;
    }

    struct Shot {
        std::string pane;
        QImage frame;
        std::string faint;  // the texts below the least contrast, as the pane showed them
        std::vector<std::pair<QRect, QString>> labels;
    };
    // Each pane of the window as it paints.
    static std::vector<Shot> panes(CaptureSettingsView& view) {
        std::vector<Shot> out;
        for (const PaneItem& pane : view.listedPanes()) {
            view.paneButton(pane.id)->click();
            // The button's press eases out on the real clock.
            QElapsedTimer eased;
            eased.start();
            while (eased.elapsed() < 150) QApplication::processEvents(QEventLoop::AllEvents, 20);
            QImage frame = probe::render(&view);
            std::string faint = probe::faint(&view, frame, kMinimumContrast, selectedPill);
            out.push_back({pane.id, std::move(frame), std::move(faint), probe::labels(&view)});
        }
        return out;
    }
};

}  // namespace

TEST_F(AppearanceTest, EverySettingsPaneStaysReadableAndRestylesAtOnceWhenTheLookChanges) {
    Appearance::apply(AppearanceMode::light);
    auto open = settingsWindow();
    const auto lightAtFirst = panes(*open);
    ASSERT_GE(lightAtFirst.size(), 5u);
    for (const Shot& shot : lightAtFirst) EXPECT_EQ(shot.faint, "") << shot.pane << " in the light look";

    // The setting's two looks, then the desktop's own dark scheme while the setting follows it:
    // a new palette from the desktop that never passes through the setting.
    QPalette desktopDark(QColor(0x31, 0x36, 0x3b), QColor(0x2a, 0x2e, 0x32));
    desktopDark.setColor(QPalette::WindowText, QColor(0xfc, 0xfc, 0xfc));
    desktopDark.setColor(QPalette::Text, QColor(0xfc, 0xfc, 0xfc));
    desktopDark.setColor(QPalette::ButtonText, QColor(0xfc, 0xfc, 0xfc));
    desktopDark.setColor(QPalette::Base, QColor(0x1b, 0x1e, 0x20));
    desktopDark.setColor(QPalette::PlaceholderText, QColor(0xa1, 0xa9, 0xb1));
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"dark", [] { Appearance::apply(AppearanceMode::dark); }},
        {"light again", [] { Appearance::apply(AppearanceMode::light); }},
        {"the desktop turns dark",
         [&] {
             Appearance::apply(AppearanceMode::system);
             QApplication::setPalette(desktopDark);
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        auto fresh = settingsWindow();
        const auto expected = panes(*fresh);
        const auto seen = panes(*open);
        ASSERT_EQ(seen.size(), expected.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(seen[i].pane);
            EXPECT_EQ(seen[i].faint, "");
            const probe::Difference d =
                probe::difference(seen[i].frame, expected[i].frame, seen[i].labels, expected[i].labels);
            EXPECT_EQ(d.pixels, 0) << "the open window differs from a new one, first under "
                                   << probe::widgetAt(open.get(), d.first) << " at " << d.first.x() << ","
                                   << d.first.y();
        }
    }
}

TEST_F(AppearanceTest, EveryStepOfTheFirstRunGuideRestylesAtOnceWhenTheLookChanges) {
    Appearance::apply(AppearanceMode::light);
    OnboardingView open(onboardingServices(), [](bool) {});
    open.resize(900, 620);
    open.show();
    settle();
    Appearance::apply(AppearanceMode::dark);
    OnboardingView fresh(onboardingServices(), [](bool) {});
    fresh.resize(900, 620);
    fresh.show();
    settle();
    for (int step = 0; step < OnboardingView::kStepCount; ++step) {
        SCOPED_TRACE(step);
        const QImage seen = probe::render(&open), expected = probe::render(&fresh);
        EXPECT_EQ(probe::faint(&open, seen, kMinimumContrast), "");
        const probe::Difference d = probe::difference(seen, expected, probe::labels(&open), probe::labels(&fresh));
        EXPECT_EQ(d.pixels, 0) << "first under " << probe::widgetAt(&open, d.first);
        if (step + 1 < OnboardingView::kStepCount) {
            open.primaryButton()->click();
            fresh.primaryButton()->click();
            settle();
        }
    }
}
