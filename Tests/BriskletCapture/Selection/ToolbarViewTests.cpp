// The selection toolbar: its size menu (marks, the fixed-size reset, duplicates), its button
// groups, and its panel over a real session: placed under the selection, kept out of grabs,
// rebuilt after a size choice and gone once a button ended the session.
#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QToolButton>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Capture/Selection/QtSelectionToolbar.h"
#include "BriskletCapture/Capture/Selection/SelectionToolbarView.h"
#include "SelectionFixture.h"

using namespace capture;
using namespace capture::test;
using Action = ToolbarButtonSetting::Action;
using app::QtSelectionToolbar;
using app::SelectionToolbarView;

namespace {

std::vector<std::string> titles(const std::vector<SelectionToolbarView::MenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.divider ? "---" : item.title);
    return out;
}

const std::vector<Size> kPresets{{1280, 720}, {1920, 1080}, {1080, 1080}};

}  // namespace

TEST(SelectionToolbarMenu, MarksTheCurrentChoiceAndOffersTheResetOnlyWithAFixedSize) {
    struct Case {
        std::string name;
        SelectionRatio ratio;
        std::optional<Size> fixed;
        std::vector<Size> custom;
        std::string label;
        std::vector<std::string> items;
    } cases[] = {
        {"16:9, no fixed size",
         SelectionRatio(16, 9),
         std::nullopt,
         {},
         "16:9",
         {"자유", "1:1", "4:3", "3:2", "✓ 16:9", "21:9", "가로·세로 바꾸기", "---", "1280 × 720",
          "1920 × 1080", "1080 × 1080", "지금 크기 저장"}},
        {"a fixed size wins over the ratio",
         SelectionRatio(16, 9),
         Size{1920, 1080},
         {},
         "1920×1080",
         {"자유", "1:1", "4:3", "3:2", "16:9", "21:9", "가로·세로 바꾸기", "---", "1280 × 720",
          "✓ 1920 × 1080", "1080 × 1080", "고정 크기 해제", "지금 크기 저장"}},
        {"a saved size equal to a preset is listed and marked twice",
         SelectionRatio::free,
         Size{1280, 720},
         {{1280, 720}, {640.4, 479.6}},
         "1280×720",
         {"자유", "1:1", "4:3", "3:2", "16:9", "21:9", "가로·세로 바꾸기", "---", "✓ 1280 × 720",
          "1920 × 1080", "1080 × 1080", "✓ 1280 × 720", "640 × 480", "고정 크기 해제", "지금 크기 저장"}},
        {"free",
         SelectionRatio::free,
         std::nullopt,
         {},
         "자유",
         {"✓ 자유", "1:1", "4:3", "3:2", "16:9", "21:9", "가로·세로 바꾸기", "---", "1280 × 720",
          "1920 × 1080", "1080 × 1080", "지금 크기 저장"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(SelectionToolbarView::menuLabel(k.ratio, k.fixed), k.label);
        const auto items = SelectionToolbarView::menuItems(k.ratio, k.fixed, kPresets, k.custom);
        EXPECT_EQ(titles(items), k.items);
    }
    // What each item chooses.
    const auto items = SelectionToolbarView::menuItems(SelectionRatio::free, Size{1920, 1080}, kPresets, {});
    EXPECT_EQ(items[0].choice->ratio, SelectionRatio::free);
    EXPECT_EQ(items[4].choice->kind, ScreenSelection::SizeChoice::Kind::ratio);
    EXPECT_EQ(items[4].choice->ratio, SelectionRatio(16, 9));
    EXPECT_EQ(items[6].choice->kind, ScreenSelection::SizeChoice::Kind::flip);
    EXPECT_EQ(items[9].choice->fixed, std::optional<Size>(Size{1920, 1080}));
    EXPECT_EQ(items[11].title, "고정 크기 해제");
    EXPECT_EQ(items[11].choice->kind, ScreenSelection::SizeChoice::Kind::fixed);
    EXPECT_EQ(items[11].choice->fixed, std::nullopt);
    EXPECT_EQ(items[12].choice->kind, ScreenSelection::SizeChoice::Kind::saveCurrent);
}

TEST(SelectionToolbarMenu, DividersSeparateGroupsAndHelpNamesTheLetter) {
    const std::vector<ToolbarButtonSetting> mixed{button(Action::copy), button(Action::save),
                                                  button(Action::edit), button(Action::record),
                                                  button(Action::upload)};
    std::vector<size_t> before;
    for (size_t i = 0; i < mixed.size(); ++i)
        if (SelectionToolbarView::dividerBefore(mixed, i)) before.push_back(i);
    EXPECT_EQ(before, (std::vector<size_t>{2, 3, 4}));
    const std::vector<ToolbarButtonSetting> one{button(Action::copy), button(Action::pin)};
    EXPECT_FALSE(SelectionToolbarView::dividerBefore(one, 0));
    EXPECT_FALSE(SelectionToolbarView::dividerBefore(one, 1));

    EXPECT_EQ(SelectionToolbarView::helpText(button(Action::copy, true, "C")),
              std::string(ToolbarButtonSetting::title(Action::copy)) + " (C)");
    EXPECT_EQ(SelectionToolbarView::helpText(button(Action::copy)),
              ToolbarButtonSetting::title(Action::copy));
}

TEST(SelectionToolbarMenu, TheViewCallsBackWithWhatWasClickedOrChosen) {
    std::vector<Action> performed;
    std::vector<ScreenSelection::SizeChoice> chosen;
    SelectionToolbarView::Fields fields;
    fields.buttons = {button(Action::copy, true, "C"), button(Action::save, true, "S"), button(Action::edit)};
    fields.ratio = SelectionRatio(4, 3);
    fields.presets = kPresets;
    fields.perform = [&](Action a) { performed.push_back(a); };
    fields.choose = [&](const ScreenSelection::SizeChoice& c) { chosen.push_back(c); };
    SelectionToolbarView view(fields);
    EXPECT_EQ(view.sizeMenuButton()->text().toStdString(), "4:3");
    EXPECT_EQ(view.sizeMenuButton()->toolTip().toStdString(), "화면 비율 · 고정 크기");
    ASSERT_EQ(view.actionButtons().size(), 3u);
    EXPECT_EQ(view.dividerCount(), 1);
    EXPECT_EQ(view.actionButtons()[2]->toolTip().toStdString(), ToolbarButtonSetting::title(Action::edit));
    EXPECT_EQ(view.actionButtons()[0]->findChildren<QWidget*>(QStringLiteral("badge")).size(), 1);
    EXPECT_TRUE(view.actionButtons()[2]->findChildren<QWidget*>(QStringLiteral("badge")).isEmpty());

    static_cast<QAbstractButton*>(view.actionButtons()[1])->click();
    QList<QAction*> actions = view.sizeMenu()->actions();
    std::vector<std::string> menu;
    for (QAction* a : actions) menu.push_back(a->isSeparator() ? "---" : a->text().toStdString());
    EXPECT_EQ(menu, titles(SelectionToolbarView::menuItems(fields.ratio, std::nullopt, kPresets, {})));
    actions[4]->trigger();  // 16:9
    EXPECT_TRUE(performed.empty() && chosen.empty()) << "run after the click or the menu returned";
    QApplication::processEvents();
    EXPECT_EQ(performed, std::vector<Action>{Action::save});
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].ratio, SelectionRatio(16, 9));

    // Without buttons the bar holds the menu and its separator only.
    fields.buttons.clear();
    SelectionToolbarView empty(fields);
    EXPECT_TRUE(empty.actionButtons().empty());
    EXPECT_EQ(empty.dividerCount(), 0);
}

class SelectionToolbarPanelTest : public SelectionTest {
protected:
    void SetUp() override {
        SelectionTest::SetUp();
        QtSelectionToolbar::Options options;
        // Qt's coordinates: B's top edge at 0, A bottom-aligned with it.
        options.screens = [this] {
            return std::vector<app::OverlayScreen>{{1, frameA, QRect(0, 100, 400, 300), 1, frameA},
                                                   {2, frameB, QRect(400, 0, 500, 400), 1, frameB}};
        };
        options.customSizes = [this] { return preferences.customSizes; };
        panel = std::make_shared<QtSelectionToolbar>(options);
        toolbarHost = panel;
    }
    std::shared_ptr<QtSelectionToolbar> panel;
};

TEST_F(SelectionToolbarPanelTest, ThePanelFollowsTheSelectionIsRebuiltByASizeChoiceAndGoesWithTheSession) {
    preferences.customSizes = {{300, 200}};
    adjusting(Rect(450, 150, 200, 100),
              toolbarWith({button(Action::copy, true, "C"), button(Action::pin, true, "P")}));
    ASSERT_NE(panel->panel(), nullptr);
    EXPECT_TRUE(panel->panel()->isVisible());
    const int64_t number = int64_t(panel->panel()->winId());
    EXPECT_TRUE(app::ChromeWindows::numbers().count(number)) << "no grab may contain the bar";
    // Centred under the selection, 10 points below it, on B.
    const Rect bar = panel->frame();
    EXPECT_DOUBLE_EQ(bar.midX(), 550);
    EXPECT_DOUBLE_EQ(bar.maxY(), 140);
    EXPECT_EQ(panel->panel()->pos(), QPoint(int(std::lround(bar.minX())), 400 - 140));
    ASSERT_NE(panel->view(), nullptr);
    EXPECT_EQ(panel->view()->fields().customSizes, (std::vector<Size>{{300, 200}}));

    // A move hides it; the end of the move brings it back at the new place.
    session->mouseDown(Point{500, 200}, 1, 0);
    EXPECT_FALSE(panel->panel()->isVisible());
    session->mouseDragged(Point{520, 200}, 0);
    session->mouseUp(Point{520, 200}, 0);
    ASSERT_NE(panel->panel(), nullptr);
    EXPECT_TRUE(panel->panel()->isVisible());
    EXPECT_DOUBLE_EQ(panel->frame().midX(), 570);

    // A size choice from the menu reshapes the selection and rebuilds the bar with the new label.
    QList<QAction*> actions = panel->view()->sizeMenu()->actions();
    actions[4]->trigger();  // 16:9
    QApplication::processEvents();
    EXPECT_EQ(session->ratio(), SelectionRatio(16, 9));
    EXPECT_EQ(preferences.lastRatio, SelectionRatio(16, 9));
    ASSERT_NE(panel->view(), nullptr);
    EXPECT_EQ(panel->view()->sizeMenuButton()->text().toStdString(), "16:9");

    // A button ends the session with the selection and takes the bar away.
    const Rect selected = *session->selection();
    static_cast<QAbstractButton*>(panel->view()->actionButtons()[1])->click();
    QApplication::processEvents();
    ASSERT_TRUE(handled);
    EXPECT_EQ(handled->second, Action::pin);
    EXPECT_EQ(handled->first.rect(), selected);
    EXPECT_EQ(panel->panel(), nullptr);
    EXPECT_FALSE(app::ChromeWindows::numbers().count(number));
}

TEST_F(SelectionToolbarPanelTest, PerformingWithoutASelectionDoesNothing) {
    ScreenSelection::Options o;
    o.adjust = true;
    o.toolbar = toolbarWith({button(Action::copy)});
    start(std::move(o));
    session->perform(Action::copy);
    EXPECT_FALSE(handled);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(panel->panel(), nullptr) << "no bar before there is a selection";
}
