// The canvas's keys over a real editor model: synthesized key events as X11 delivers them (a key,
// an X keycode, a typed text), with a Korean layout typing Hangul on the letter keys.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "BriskletCapture/Editor/Canvas/EditorCanvasKeyboard.h"
#include "EditorKeyboardSupport.h"

using namespace capture;
using app::EditorCanvasKeyboard;
using app::EditorKeyAction;
using Kind = EditorKeyAction::Kind;
using Arrange = AnnotationDocument::Arrange;

namespace {

// X keycodes of a few US letter keys.
constexpr quint32 kV = 55, kR = 27, kZ = 52, kA = 38, kW = 25, kD = 40, kBracketRight = 35, kBracketLeft = 34;

EditorKeyAction tool(EditorTool t) {
    EditorKeyAction a;
    a.kind = Kind::chooseTool;
    a.tool = t;
    return a;
}
EditorKeyAction kind(Kind k) {
    EditorKeyAction a;
    a.kind = k;
    return a;
}
EditorKeyAction arrange(Arrange op) {
    EditorKeyAction a = kind(Kind::arrange);
    a.arrange = op;
    return a;
}

struct KeyRow {
    const char* name;
    EditorTool current;
    bool toolKeys;
    int key;
    Qt::KeyboardModifiers mods;
    quint32 keycode;
    const char* text;
    std::optional<EditorKeyAction> expected;
};

class KeyTable : public ::testing::TestWithParam<KeyRow>, public test::EditorFixture {};

TEST_P(KeyTable, MapsTheKeyToItsAction) {
    const KeyRow& row = GetParam();
    storePreferences([&](EditorPreferences& p) { p.toolKeys = row.toolKeys; });
    auto model = open();
    model->setTool(row.current);
    test::FakeKeyboardCanvas canvas;
    EditorCanvasKeyboard keyboard(model, canvas);
    const QKeyEvent event = test::keyPress(row.key, row.mods, row.keycode, QString::fromUtf8(row.text));
    EXPECT_EQ(keyboard.keyPressAction(event), row.expected);
}

const Qt::KeyboardModifiers none = Qt::NoModifier;
const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(
        KeyRow{"LatinV", EditorTool::arrow, true, Qt::Key_V, none, kV, "v", tool(EditorTool::select)},
        KeyRow{"HangulOnTheVKey", EditorTool::arrow, true, 0x3149, none, kV, "ㅍ", tool(EditorTool::select)},
        KeyRow{"HangulOnTheRKey", EditorTool::select, true, 0x3131, none, kR, "ㄱ", tool(EditorTool::rectangle)},
        KeyRow{"ShiftStillCounts", EditorTool::arrow, true, Qt::Key_V, shift, kV, "V", tool(EditorTool::select)},
        // The typed letter wins over the key's place: a layout that types "r" on the V key.
        KeyRow{"TypedLetterWins", EditorTool::select, true, Qt::Key_R, none, kV, "r", tool(EditorTool::rectangle)},
        KeyRow{"HangulOnANonLetterKey", EditorTool::select, true, 0x3131, none, 20, "ㄱ", std::nullopt},
        KeyRow{"ToolKeysOff", EditorTool::select, false, Qt::Key_R, none, kR, "r", std::nullopt},
        KeyRow{"AutoCropWithToolKeysOff", EditorTool::crop, false, 0x3141, none, kA, "ㅁ", kind(Kind::autoCrop)},
        KeyRow{"AIsTheArrowElsewhere", EditorTool::select, true, Qt::Key_A, none, kA, "a", tool(EditorTool::arrow)},
        KeyRow{"WatermarkTab", EditorTool::select, true, Qt::Key_W, none, kW, "w", kind(Kind::openWatermark)},
        KeyRow{"NoWatermarkWithToolKeysOff", EditorTool::select, false, Qt::Key_W, none, kW, "w", std::nullopt},
        KeyRow{"UnassignedLetter", EditorTool::select, true, Qt::Key_Q, none, 24, "q", std::nullopt},
        KeyRow{"AltLetterPassesOn", EditorTool::select, true, Qt::Key_R, Qt::AltModifier, kR, "r", std::nullopt},
        KeyRow{"CtrlZUndoes", EditorTool::select, true, Qt::Key_Z, ctrl, kZ, "\x1a", kind(Kind::undo)},
        KeyRow{"CtrlZUnderHangul", EditorTool::select, true, 0x314b, ctrl, kZ, "\x1a", kind(Kind::undo)},
        KeyRow{"CtrlShiftZRedoes", EditorTool::select, true, Qt::Key_Z, ctrl | shift, kZ, "\x1a", kind(Kind::redo)},
        KeyRow{"CtrlDDuplicates", EditorTool::select, true, Qt::Key_D, ctrl, kD, "\x04", kind(Kind::duplicate)},
        KeyRow{"CtrlLetterOtherwisePassesOn", EditorTool::select, true, Qt::Key_S, ctrl, 39, "\x13", std::nullopt},
        KeyRow{"CtrlBracketForward", EditorTool::select, true, Qt::Key_BracketRight, ctrl, kBracketRight, "\x1d",
               arrange(Arrange::forward)},
        KeyRow{"CtrlBracketBackward", EditorTool::select, true, Qt::Key_BracketLeft, ctrl, kBracketLeft, "\x1b",
               arrange(Arrange::backward)},
        KeyRow{"CtrlShiftBraceFront", EditorTool::select, true, Qt::Key_BraceRight, ctrl | shift, kBracketRight,
               "\x1d", arrange(Arrange::front)},
        KeyRow{"CtrlShiftBraceBack", EditorTool::select, true, Qt::Key_BraceLeft, ctrl | shift, kBracketLeft, "\x1b",
               arrange(Arrange::back)},
        KeyRow{"CtrlAltZIsNotTheCanvas", EditorTool::select, true, Qt::Key_Z, ctrl | Qt::AltModifier, kZ, "",
               std::nullopt},
        KeyRow{"CtrlSuperBracketIsNotTheCanvas", EditorTool::select, true, Qt::Key_BracketRight,
               ctrl | Qt::MetaModifier, kBracketRight, "", std::nullopt},
        KeyRow{"KeypadEnterConfirmsTheCrop", EditorTool::crop, true, Qt::Key_Enter, Qt::KeypadModifier, 104, "\r",
               kind(Kind::confirmCrop)},
        KeyRow{"BackspaceDeletes", EditorTool::select, true, Qt::Key_Backspace, none, 22, "\b",
               kind(Kind::deleteSelection)},
        KeyRow{"DeleteDeletes", EditorTool::select, true, Qt::Key_Delete, none, 119, "", kind(Kind::deleteSelection)}),
    [](const ::testing::TestParamInfo<KeyRow>& info) { return std::string(info.param.name); });

struct CanvasKeys : ::testing::Test, test::EditorFixture {
    std::shared_ptr<EditorModel> model = open();
    test::FakeKeyboardCanvas canvas;
    EditorCanvasKeyboard keyboard{model, canvas};

    bool press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, quint32 keycode = 0, const QString& text = {},
               bool repeat = false) {
        QKeyEvent e = test::keyPress(key, mods, keycode, text, repeat);
        const bool handled = keyboard.keyPress(e);
        EXPECT_EQ(handled, e.isAccepted());
        return handled;
    }
    bool release(int key, bool repeat = false) {
        QKeyEvent e(QEvent::KeyRelease, key, Qt::NoModifier, QString(), repeat);
        return keyboard.keyRelease(e);
    }
    Annotation addRect(Rect r, bool select = true) {
        Annotation a = rectangle(r);
        model->add({a}, select);
        return a;
    }
    Rect rectOf(const Uuid& id) const {
        for (const Annotation& a : model->doc().annotations)
            if (a.id == id) return a.rect;
        return Rect::null();
    }
};

TEST_F(CanvasKeys, TheHangulVKeyChoosesTheSelectToolOnTheModel) {
    model->setTool(EditorTool::pen);
    EXPECT_TRUE(press(0x3149, Qt::NoModifier, kV, QStringLiteral("ㅍ")));
    EXPECT_EQ(model->tool(), EditorTool::select);
}

TEST_F(CanvasKeys, AWhileCroppingStartsTheAutomaticCropEvenWithToolKeysOff) {
    storePreferences([](EditorPreferences& p) { p.toolKeys = false; });
    model->reloadPreferences();
    model->setTool(EditorTool::crop);
    EXPECT_TRUE(press(Qt::Key_A, Qt::NoModifier, kA, QStringLiteral("a")));
    EXPECT_TRUE(model->processing()) << "the content search runs";
    EXPECT_EQ(model->tool(), EditorTool::crop);
    main->drain();
    EXPECT_FALSE(model->processing());
}

TEST_F(CanvasKeys, ArrowsNudgeByOneAndByTenWithShiftDocumentYUp) {
    const Annotation a = addRect(Rect(10, 10, 20, 20));
    press(Qt::Key_Right);
    EXPECT_EQ(rectOf(a.id).origin, (Point{11, 10}));
    press(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(rectOf(a.id).origin, (Point{11, 20}));
    press(Qt::Key_Left, Qt::ShiftModifier | Qt::KeypadModifier);
    press(Qt::Key_Down);
    EXPECT_EQ(rectOf(a.id).origin, (Point{1, 19}));
}

TEST_F(CanvasKeys, WhileCroppingTheArrowsMoveTheCropRectangleUnclampedAndNotTheItems) {
    const Annotation a = addRect(Rect(10, 10, 20, 20), false);
    model->setTool(EditorTool::crop);
    model->setCropDraft(Rect(0, 0, 300, 200));
    press(Qt::Key_Left, Qt::ShiftModifier);
    press(Qt::Key_Down);
    ASSERT_TRUE(model->cropDraft());
    EXPECT_EQ(*model->cropDraft(), Rect(-10, -1, 300, 200)) << "beyond the picture, onto the backdrop";
    EXPECT_EQ(rectOf(a.id).origin, (Point{10, 10}));
}

TEST_F(CanvasKeys, EscapeCancelsTheDraftFirstAndTheSelectionNext) {
    const Annotation a = addRect(Rect(10, 10, 20, 20));
    canvas.drawing = true;
    model->setDraft(rectangle(Rect(50, 50, 5, 5)));

    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_EQ(canvas.drawingsCancelled, 1);
    EXPECT_FALSE(model->draft());
    EXPECT_EQ(model->selection(), std::unordered_set<Uuid>{a.id}) << "the first Escape keeps the selection";

    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_TRUE(model->selection().empty());
    EXPECT_EQ(canvas.drawingsCancelled, 1);
    EXPECT_EQ(model->doc().annotations.size(), 1u) << "nothing was deleted";
}

TEST_F(CanvasKeys, EscapeWhileCroppingCancelsTheCropAndReturnsToTheTool) {
    model->setTool(EditorTool::rectangle);
    model->setTool(EditorTool::crop);
    model->setCropDraft(Rect(10, 10, 50, 50));
    press(Qt::Key_Escape);
    EXPECT_EQ(model->tool(), EditorTool::rectangle);
    EXPECT_FALSE(model->cropDraft());
    EXPECT_FALSE(model->doc().crop);
}

TEST_F(CanvasKeys, ControlShiftBracketBringsTheSelectionToTheFront) {
    const Annotation bottom = addRect(Rect(0, 0, 10, 10), false);
    addRect(Rect(20, 0, 10, 10), false);
    addRect(Rect(40, 0, 10, 10), false);
    model->setSelection({bottom.id});
    EXPECT_TRUE(press(Qt::Key_BraceRight, Qt::ControlModifier | Qt::ShiftModifier, kBracketRight, QStringLiteral("\x1d")));
    EXPECT_EQ(model->doc().annotations.back().id, bottom.id);
    // And one step back with Ctrl+[.
    press(Qt::Key_BracketLeft, Qt::ControlModifier, kBracketLeft, QStringLiteral("\x1b"));
    EXPECT_EQ(model->doc().annotations[1].id, bottom.id);
    press(Qt::Key_Z, Qt::ControlModifier, kZ, QStringLiteral("\x1a"));
    EXPECT_EQ(model->doc().annotations.back().id, bottom.id) << "Ctrl+Z took the last step back";
}

TEST_F(CanvasKeys, ReturnEditsASingleSelectedTextAndNothingElse) {
    Annotation text(Uuid::random(), AnnotationKind::text, Rect(10, 20, 40, 10));
    text.text = "안녕";
    model->add({text}, true);
    EXPECT_TRUE(press(Qt::Key_Return));
    ASSERT_EQ(canvas.textEdits.size(), 1u);
    EXPECT_EQ(canvas.textEdits[0].first, text.id);
    EXPECT_EQ(canvas.textEdits[0].second, (Point{30, 25}));

    const Annotation box = addRect(Rect(100, 100, 10, 10), false);
    model->setSelection({text.id, box.id});
    EXPECT_TRUE(press(Qt::Key_Return)) << "taken, without effect";
    model->setSelection({box.id});
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(canvas.textEdits.size(), 1u);
}

TEST_F(CanvasKeys, HeldSpacePansUntilItsRealRelease) {
    EXPECT_TRUE(press(Qt::Key_Space, Qt::NoModifier, 65, QStringLiteral(" ")));
    // X11 repeats a held key as release-and-press pairs.
    EXPECT_TRUE(release(Qt::Key_Space, true));
    EXPECT_TRUE(press(Qt::Key_Space, Qt::NoModifier, 65, QStringLiteral(" "), true));
    EXPECT_EQ(canvas.spaceChanges, std::vector<bool>{true}) << "repeats change nothing";
    EXPECT_TRUE(release(Qt::Key_Space));
    EXPECT_EQ(canvas.spaceChanges, (std::vector<bool>{true, false}));
    EXPECT_FALSE(release(Qt::Key_A)) << "other releases pass on";
}

TEST_F(CanvasKeys, AnOpenTextEditorKeepsEveryKey) {
    const Annotation a = addRect(Rect(10, 10, 20, 20));
    canvas.editing = true;
    for (int key : {int(Qt::Key_Delete), int(Qt::Key_Escape), int(Qt::Key_Left), int(Qt::Key_R)})
        EXPECT_FALSE(press(key, Qt::NoModifier, kR, QStringLiteral("r"))) << key;
    EXPECT_FALSE(press(Qt::Key_Z, Qt::ControlModifier, kZ, QStringLiteral("\x1a")));
    EXPECT_EQ(model->doc().annotations.size(), 1u);
    EXPECT_EQ(model->tool(), EditorTool::select);
    EXPECT_EQ(model->selection().size(), 1u);
}

TEST_F(CanvasKeys, TheCanvasClaimsItsShortcutsBeforeTheWindowButNotOthers) {
    QKeyEvent undo(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier, kZ, 0, 0, QStringLiteral("\x1a"));
    undo.ignore();
    EXPECT_TRUE(keyboard.shortcutOverride(undo));
    EXPECT_TRUE(undo.isAccepted());
    QKeyEvent save(QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier, 39, 0, 0, QStringLiteral("\x13"));
    save.ignore();
    EXPECT_FALSE(keyboard.shortcutOverride(save)) << "Ctrl+S is the window's";
    EXPECT_FALSE(save.isAccepted());
}

}  // namespace
