#include <gtest/gtest.h>

#include "CaptureCore/Editor/Annotations/EditHistory.h"
#include "CaptureCore/Editor/Imaging/BackdropLayout.h"
#include "CaptureCore/Editor/Imaging/CombineLayout.h"
#include "CaptureCore/Editor/ZoomMath.h"

using namespace capture;

namespace {
Date at(double s) { return Date{s}; }
using History = EditHistory<std::string>;
}  // namespace

// Each script records, and the table says what the undo stack holds afterwards. A merging row
// proves the merge: it expects fewer steps than records.
TEST(EditHistory, MergeWindowTable) {
    struct Record {
        std::string snapshot;
        std::optional<std::string> key;
        double time;
    };
    struct Case {
        const char* name;
        size_t limit;
        std::vector<Record> records;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"limit drops the oldest", 2, {{"s1", {}, 0}, {"s2", {}, 0}, {"s3", {}, 0}}, {"s2", "s3"}},
        {"a run merges", 10, {{"s0", "nudge", 0}, {"s1", "nudge", 0.5}, {"s2", "nudge", 1.2}}, {"s0"}},
        {"the window is exclusive", 10, {{"s0", "nudge", 0}, {"s1", "nudge", 1.0}}, {"s0", "s1"}},
        {"two keys", 10, {{"s0", "a", 0}, {"s1", "b", 0.05}}, {"s0", "s1"}},
        {"no key ends a run", 10, {{"s0", "a", 0}, {"s1", {}, 0.05}, {"s2", "a", 0.1}}, {"s0", "s1", "s2"}},
        {"limit zero", 0, {{"s0", {}, 0}}, {}},
    };
    for (const auto& c : cases) {
        History h(c.limit);
        for (const auto& r : c.records) h.record(r.snapshot, r.key, at(r.time), 1.0);
        EXPECT_EQ(h.undoStack(), c.expected) << c.name;
    }
}

TEST(EditHistory, TransactionsUndoAndRedo) {
    History h(100);
    h.begin("a");
    h.record("b", std::nullopt, at(0), 1);
    h.begin("ignored");
    EXPECT_TRUE(h.inTransaction());
    h.end(true);
    EXPECT_EQ(h.undoStack(), (std::vector<std::string>{"a"}));

    EXPECT_EQ(h.undo("now"), "a");
    EXPECT_EQ(h.redoStack(), (std::vector<std::string>{"now"}));
    h.begin("x");
    h.end(false);  // an unchanged gesture leaves no step and keeps redo
    EXPECT_EQ(h.redoStack().size(), 1u);
    EXPECT_EQ(h.redo("a"), "now");
    EXPECT_EQ(h.undoStack(), (std::vector<std::string>{"a"}));
    EXPECT_FALSE(h.canRedo());

    History u(100);
    u.record("s1", {}, at(0), 1);
    u.record("s2", {}, at(0), 1);
    EXPECT_EQ(u.undo("c"), "s2");
    EXPECT_EQ(u.undoStack(), (std::vector<std::string>{"s1"}));
    EXPECT_EQ(u.redo("s2"), "c");
    EXPECT_EQ(u.undoStack(), (std::vector<std::string>{"s1", "s2"}));

    // A merging record keeps redo; a pushing one clears it.
    History m(100);
    m.record("k0", "k", at(0), 1);
    m.record("k1", "k", at(0.1), 1);
    ASSERT_EQ(m.undoStack().size(), 1u);
    EXPECT_EQ(m.undo("top"), "k0");
    m.record("k2", "k", at(0.2), 1);  // the undo cleared the key: this pushes
    EXPECT_EQ(m.undoStack().size(), 1u);
    EXPECT_FALSE(m.canRedo());

    History empty(100);
    EXPECT_EQ(empty.undo("c"), std::nullopt);
    empty.end(true);
    EXPECT_FALSE(empty.canUndo());
    empty.begin("g");
    EXPECT_EQ(empty.undo("c"), std::nullopt);  // abandons the transaction
    empty.end(true);
    EXPECT_FALSE(empty.canUndo());
}

TEST(ZoomMath, StepsAndLimits) {
    struct Step {
        double zoom;
        bool up;
        double fit;
        double expected;
    };
    for (auto c : {Step{1, true, 1, 1.5}, Step{1.0005, true, 1, 1.5}, Step{1, false, 0.5, 0.75}, Step{0.3, false, 0.3, 0.25},
                   Step{0.25, false, 0.1, 0.1}, Step{16, true, 1, 16}, Step{0.3, true, 1, 0.5}})
        EXPECT_DOUBLE_EQ(ZoomMath::step(c.zoom, c.up, c.fit), c.expected) << c.zoom << (c.up ? " up" : " down");
    EXPECT_EQ(ZoomMath::clamp(0.05, 0.1), 0.1);
    EXPECT_EQ(ZoomMath::clamp(0.05, 2), 0.25);
    EXPECT_EQ(ZoomMath::clamp(40, 1), 16);
    EXPECT_DOUBLE_EQ(ZoomMath::fit({2000, 1000}, {1000, 800}, 20), 0.48);
    EXPECT_DOUBLE_EQ(ZoomMath::fit({10, 10}, {30, 30}, 20), 0.1);
    EXPECT_EQ(ZoomMath::fit({0, 10}, {30, 30}, 20), 1);
}

TEST(BackdropLayout, AspectAndAlignmentTable) {
    struct Case {
        BackdropKind kind;
        double padding, inset;
        std::optional<SelectionRatio> aspect;
        int64_t alignX, alignY;
        Size size;
        Point origin;
    };
    const Case cases[] = {
        {BackdropKind::none, 48, 0, SelectionRatio(1, 1), 1, 1, {400, 300}, {0, 0}},
        {BackdropKind::gradient, 48, 0, {}, -1, 1, {496, 396}, {48, 48}},
        {BackdropKind::solid, 48, 0, SelectionRatio(1, 1), 0, 0, {496, 496}, {48, 98}},
        {BackdropKind::solid, 48, 0, SelectionRatio(1, 1), 0, 1, {496, 496}, {48, 148}},
        {BackdropKind::solid, 48, 0, SelectionRatio(1, 1), 0, -7, {496, 496}, {48, 48}},
        {BackdropKind::solid, 48, 0, SelectionRatio(4, 1), 5, 0, {1584, 396}, {1136, 48}},
        {BackdropKind::solid, 48, 0, SelectionRatio(0, 1), 5, 0, {496, 396}, {48, 48}},
        {BackdropKind::blurred, -10, 5, {}, 0, 0, {410, 310}, {5, 5}},
    };
    for (const auto& c : cases) {
        Backdrop b;
        b.kind = c.kind;
        b.padding = c.padding;
        b.inset = c.inset;
        b.aspect = c.aspect;
        b.alignX = c.alignX;
        b.alignY = c.alignY;
        const auto l = BackdropLayout::layout({400, 300}, b);
        EXPECT_EQ(l.size, c.size) << rawValue(c.kind) << " " << c.padding;
        EXPECT_EQ(l.content, Rect(c.origin, Size{400, 300})) << rawValue(c.kind) << " " << c.padding;
    }
}

TEST(CombineLayout, FramesForEachArrangement) {
    const std::vector<Size> two{{100, 50}, {200, 80}};
    CombineOptions o;
    EXPECT_EQ(CombineLayout::frames(two, o), (std::vector<Rect>{Rect(50, 0, 100, 50), Rect(0, 66, 200, 80)}));
    EXPECT_EQ(CombineLayout::documentFrames(CombineLayout::frames(two, o)),
              (std::vector<Rect>{Rect(0, 0, 100, 50), Rect(-50, -96, 200, 80)}));
    o.alignment = CombineAlignment::start;
    EXPECT_EQ(CombineLayout::frames(two, o)[0], Rect(0, 0, 100, 50));
    o.alignment = CombineAlignment::end;
    EXPECT_EQ(CombineLayout::frames(two, o)[0], Rect(100, 0, 100, 50));

    o = CombineOptions();
    o.arrangement = CombineArrangement::horizontal;
    o.gap = 10;
    o.alignment = CombineAlignment::end;
    EXPECT_EQ(CombineLayout::frames(two, o), (std::vector<Rect>{Rect(0, 30, 100, 50), Rect(110, 0, 200, 80)}));
    o.alignment = CombineAlignment::center;
    EXPECT_EQ(CombineLayout::frames(two, o)[0], Rect(0, 15, 100, 50));

    o.matchSize = true;
    EXPECT_EQ(CombineLayout::frames(two, o)[1].size, (Size{125, 50}));
    o.arrangement = CombineArrangement::vertical;
    EXPECT_EQ(CombineLayout::frames(two, o)[1].size, (Size{100, 40}));

    // Five images in a grid: rows of 3 and 2 by default, 2, 2 and 1 with two columns.
    const std::vector<Size> five(5, Size{10, 10});
    CombineOptions grid;
    grid.arrangement = CombineArrangement::grid;
    grid.gap = 0;
    auto frames = CombineLayout::frames(five, grid);
    EXPECT_EQ(frames[2], Rect(20, 0, 10, 10));
    EXPECT_EQ(frames[3], Rect(5, 10, 10, 10));  // the short row is centred
    grid.columns = 2;
    frames = CombineLayout::frames(five, grid);
    EXPECT_EQ(frames[4], Rect(5, 20, 10, 10));
    grid.gap = -5;  // edge to edge
    EXPECT_EQ(CombineLayout::frames(five, grid)[1], Rect(10, 0, 10, 10));
    EXPECT_EQ(CombineLayout::frames({{30, 20}}, grid), (std::vector<Rect>{Rect(0, 0, 30, 20)}));
    EXPECT_TRUE(CombineLayout::frames({}, grid).empty());
}

TEST(CombineLayout, OptionsDecodeStrictly) {
    EXPECT_EQ(coding::serialize(coding::encode(CombineOptions())),
              R"({"alignment":"center","arrangement":"vertical","columns":0,"gap":16,"matchSize":false})");
    EXPECT_EQ(coding::decode<CombineOptions>(coding::encode(CombineOptions())), CombineOptions());
    for (const char* bad : {R"({"alignment":"center","arrangement":"vertical","gap":16,"matchSize":false})",
                            R"({"alignment":"center","arrangement":"diagonal","columns":0,"gap":16,"matchSize":false})",
                            R"({"alignment":"center","arrangement":"grid","columns":0,"gap":16,"matchSize":0})",
                            R"({"alignment":"center","arrangement":"grid","columns":1.5,"gap":16,"matchSize":true})"})
        EXPECT_THROW(coding::decode<CombineOptions>(coding::parse(bad)), DecodingError) << bad;
}
