#include <gtest/gtest.h>

#include "CaptureCore/History/HistoryNavigation.h"
#include "CaptureCore/History/HistorySelection.h"

using namespace capture;

namespace {

using M = HistorySelection::Modifier;

std::vector<Uuid> someIds(int n) {
    std::vector<Uuid> ids;
    for (int i = 0; i < n; ++i) ids.push_back(Uuid::random());
    return ids;
}

std::unordered_set<Uuid> at(const std::vector<Uuid>& ids, std::initializer_list<int> indexes) {
    std::unordered_set<Uuid> out;
    for (int i : indexes) out.insert(ids[static_cast<size_t>(i)]);
    return out;
}

TEST(HistorySelection, ClickScripts) {
    auto ids = someIds(8);
    struct Step {
        int index;
        M modifier;
        std::unordered_set<Uuid> selected;
        int anchor;
    };
    struct Script {
        const char* name;
        std::vector<Step> steps;
    };
    const Script scripts[] = {
        {"click 2, shift 5, shift 1",
         {{2, M::none, at(ids, {2}), 2},
          {5, M::shift, at(ids, {2, 3, 4, 5}), 2},
          {1, M::shift, at(ids, {1, 2}), 2}}},
        {"plain click on a member of a selection",
         {{1, M::none, at(ids, {1}), 1},
          {4, M::shift, at(ids, {1, 2, 3, 4}), 1},
          {3, M::none, at(ids, {3}), 3}}},
        {"command toggles and still moves anchor",
         {{1, M::none, at(ids, {1}), 1},
          {4, M::command, at(ids, {1, 4}), 4},
          {1, M::command, at(ids, {4}), 1},
          {3, M::shift, at(ids, {1, 2, 3}), 1}}},
        {"shift first acts as a plain click", {{5, M::shift, at(ids, {5}), 5}}},
    };
    for (const auto& script : scripts) {
        HistorySelection sel;
        for (const auto& step : script.steps) {
            sel.click(ids[static_cast<size_t>(step.index)], ids, step.modifier);
            EXPECT_EQ(sel.selected, step.selected) << script.name << " at " << step.index;
            EXPECT_EQ(sel.anchor, ids[static_cast<size_t>(step.anchor)]) << script.name;
            EXPECT_EQ(sel.focus, ids[static_cast<size_t>(step.index)]) << script.name;
        }
    }
}

TEST(HistorySelection, ShiftWithARemovedAnchorIsAPlainClick) {
    auto ids = someIds(5);
    HistorySelection sel;
    sel.click(ids[0], ids, M::none);
    std::vector<Uuid> shown(ids.begin() + 1, ids.end());
    sel.click(ids[3], shown, M::shift);
    EXPECT_EQ(sel.selected, at(ids, {3}));
    EXPECT_EQ(sel.anchor, ids[3]);
}

TEST(HistorySelection, SelectAllKeepAndOrdered) {
    auto ids = someIds(4);
    HistorySelection sel;
    sel.select(ids[2]);
    sel.selectAll(ids);
    EXPECT_EQ(sel.selected.size(), 4u);
    EXPECT_EQ(sel.anchor, ids[0]);
    EXPECT_EQ(sel.focus, ids[2]) << "a focus is kept";

    sel.keep({ids[1], ids[3]});
    EXPECT_EQ(sel.selected, at(ids, {1, 3}));
    EXPECT_FALSE(sel.anchor);
    EXPECT_FALSE(sel.focus);
    EXPECT_EQ(sel.ordered({ids[3], ids[0], ids[1], ids[3]}), (std::vector<Uuid>{ids[3], ids[1], ids[3]}));

    sel.select(ids[1]);
    sel.selectAll({});
    EXPECT_TRUE(sel.selected.empty());
    EXPECT_FALSE(sel.anchor);
    EXPECT_EQ(sel.focus, ids[1]);
    sel.select(std::nullopt);
    EXPECT_EQ(sel, HistorySelection{});
}

TEST(HistoryNavigation, MoveTable) {
    using D = HistoryNavigation::Direction;
    struct Case {
        int index, count, columns;
        D direction;
        int expected;
    };
    const Case cases[] = {
        {0, 0, 4, D::right, -1},
        {-1, 10, 4, D::down, 0},
        {10, 10, 4, D::left, 0},
        // 4 columns × 10 cards
        {3, 10, 4, D::right, 3},
        {9, 10, 4, D::right, 9},
        {4, 10, 4, D::left, 4},
        {6, 10, 4, D::down, 6},
        {5, 10, 4, D::down, 9},
        {2, 10, 4, D::up, 2},
        {6, 10, 4, D::up, 2},
        {1, 10, 4, D::right, 2},
        {5, 10, 4, D::left, 4},
        // one column, or none
        {3, 5, 1, D::left, 3},
        {3, 5, 0, D::right, 3},
        {3, 5, 1, D::up, 2},
        {3, 5, 0, D::down, 4},
        // a single row
        {2, 5, 5, D::up, 2},
        {2, 5, 5, D::down, 2},
        {2, 5, 5, D::left, 1},
        {2, 5, 5, D::right, 3},
        {1, 3, 2147483647, D::down, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistoryNavigation::move(c.index, c.count, c.columns, c.direction), c.expected)
            << c.index << " of " << c.count << " in " << c.columns << " columns, direction "
            << int(c.direction);
}

}  // namespace
