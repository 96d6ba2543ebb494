#include <gtest/gtest.h>

#include "BriskletCapture/Library/History/HistoryPanelKeys.h"

using namespace capture::app::HistoryPanelKeys;

namespace {

struct KeyCase {
    const char* name;
    Key key;
    Context context;  // command, textEditing, expanded, searchEmpty
    Decision decision;
};

TEST(HistoryPanelKeys, Table) {
    const Decision pass{Action::none, false};
    const KeyCase cases[] = {
        {"Ctrl+A in the grid selects all", Key::a, {true, false, true, true}, {Action::selectAll, true}},
        {"Ctrl+A in the strip passes", Key::a, {true, false, false, true}, pass},
        {"Ctrl+A in the search field passes", Key::a, {true, true, true, true}, pass},
        {"A alone passes", Key::a, {false, false, true, true}, pass},
        {"Ctrl+F collapsed expands", Key::f, {true, false, false, true}, {Action::expand, true}},
        {"Ctrl+F expanded asks for the search focus, even while typing",
         Key::f,
         {true, true, true, false},
         {Action::focusSearch, true}},
        {"F alone passes", Key::f, {false, false, true, true}, pass},
        {"Ctrl+C copies", Key::c, {true, false, false, true}, {Action::copy, true}},
        {"Ctrl+C while typing passes", Key::c, {true, true, true, false}, pass},
        {"Ctrl+R restores", Key::r, {true, false, true, true}, {Action::restoreCard, true}},
        {"R alone passes", Key::r, {false, false, true, true}, pass},
        {"Return opens with any modifiers", Key::enter, {true, true, true, false}, {Action::open, true}},
        {"Ctrl+Backspace deletes", Key::backspace, {true, false, true, true}, {Action::deleteTargets, true}},
        {"Backspace while typing passes", Key::backspace, {true, true, true, false}, pass},
        {"Escape with text clears it", Key::escape, {false, true, true, false}, {Action::clearSearch, true}},
        {"Escape with an empty field hides", Key::escape, {false, true, true, true}, {Action::hide, true}},
        {"Escape outside the field hides", Key::escape, {false, false, true, false}, {Action::hide, true}},
        {"left while typing moves the cursor", Key::left, {false, true, true, false}, pass},
        {"up while typing passes", Key::up, {false, true, true, false}, pass},
        {"down while typing leaves the field",
         Key::down,
         {false, true, true, false},
         {Action::leaveSearchAndMoveDown, true}},
        {"right moves the focus", Key::right, {false, false, false, true}, {Action::moveRight, true}},
        {"up moves the focus", Key::up, {false, false, true, true}, {Action::moveUp, true}},
        {"other keys pass", Key::other, {true, false, true, true}, pass},
    };
    for (const KeyCase& c : cases) EXPECT_EQ(decide(c.key, c.context), c.decision) << c.name;
}

}  // namespace
