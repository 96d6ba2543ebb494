#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include "BriskletCapture/Services/ActionRegistry.h"
#include "BriskletCapture/Widgets/Appearance.h"

using namespace capture::app;

TEST(ActionRegistry, RegisteringAgainReplacesAndMovesToTheEnd) {
    ActionRegistry registry;
    std::string ran;
    for (const char* id : {"capture.area", "record.screen", "tools.color"})
        registry.registerAction({id, id, "", std::nullopt, [&ran, id] { ran += std::string(id) + " "; }});
    registry.registerAction({"capture.area", "새 영역", "", "⇧⌘4", [&ran] { ran += "new "; }});

    std::string order;
    for (const auto& a : registry.actions()) order += a.id + " ";
    EXPECT_EQ(order, "record.screen tools.color capture.area ");
    EXPECT_EQ(registry.actions().back().title, "새 영역");

    registry.perform("capture.area");
    registry.perform("Capture.Area");
    registry.perform("capture");
    registry.perform("tools.color");
    EXPECT_EQ(ran, "new tools.color ");
}

TEST(ActionRegistry, AnActionMayReplaceItselfWhileRunning) {
    ActionRegistry registry;
    int runs = 0;
    registry.registerAction({"a", "", "", std::nullopt, [&] {
                                 ++runs;
                                 registry.registerAction({"a", "", "", std::nullopt, [&] { runs += 10; }});
                             }});
    registry.perform("a");
    registry.perform("a");
    EXPECT_EQ(runs, 11);
}

TEST(Appearance, ModeFromThePreference) {
    EXPECT_EQ(Appearance::mode("light"), AppearanceMode::light);
    EXPECT_EQ(Appearance::mode("dark"), AppearanceMode::dark);
    for (const char* other : {"system", "", "Dark", "auto"})
        EXPECT_EQ(Appearance::mode(other), AppearanceMode::system) << other;
}

TEST(Appearance, DarkAndBackToTheDesktopPalette) {
    const QColor original = QApplication::palette().color(QPalette::Window);
    Appearance::apply(AppearanceMode::dark);
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 80);
    EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 180);
    Appearance::apply(AppearanceMode::light);
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 160);
    Appearance::apply(AppearanceMode::system);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), original);
}
