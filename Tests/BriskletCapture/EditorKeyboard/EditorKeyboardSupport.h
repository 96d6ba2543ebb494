#pragma once
// An editor model on a private defaults store with its clipboard in memory, and a canvas stand-in
// that records what the keyboard asks of it.
#include <QKeyEvent>
#include <filesystem>
#include <memory>
#include <vector>

#include "BriskletCapture/Editor/Canvas/EditorCanvasKeyboard.h"
#include "BriskletCapture/Editor/EditorClipboard.h"
#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Editor/EditorPreferences.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Support/EditorModelServices.h"
#include "Support/FakePasteboard.h"
#include "Support/TempDir.h"

namespace capture::test {

inline Image solidImage(int w, int h, PixelBGRA p) {
    ImageBuffer b(w, h);
    b.fill(p);
    return Image(std::move(b));
}

struct FakeKeyboardCanvas : app::EditorKeyboardCanvas {
    bool drawing = false;
    bool space = false;
    bool editing = false;
    bool canUndoText = false;
    int textUndos = 0;
    int redraws = 0;
    int drawingsCancelled = 0;
    std::vector<bool> spaceChanges;
    std::vector<std::pair<Uuid, Point>> textEdits;
    double zoom = 2;

    bool drawingNewAnnotation() const override { return drawing; }
    void cancelDrawing() override {
        drawing = false;
        ++drawingsCancelled;
    }
    bool spaceDown() const override { return space; }
    void setSpaceDown(bool down) override {
        space = down;
        spaceChanges.push_back(down);
    }
    bool textEditing() const override { return editing; }
    bool textCanUndo() const override { return canUndoText; }
    bool textCanRedo() const override { return false; }
    void textUndo() override { ++textUndos; }
    void textRedo() override {}
    void beginTextEditing(const Annotation& existing, Point at) override { textEdits.emplace_back(existing.id, at); }
    void redraw() override { ++redraws; }
    // A 400 × 300 view whose middle shows the document point (150, 100), y up.
    Point documentPoint(const QPointF& v) const override {
        return {150 + (v.x() - 200) / zoom, 100 + (150 - v.y()) / zoom};
    }
    double zoomValue() const override { return zoom; }
};

struct EditorFixture {
    TempDir dir;
    FakePasteboard board;
    app::EditorClipboard clipboard{&board};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    UserDefaults defaults{dir.file("defaults.json")};
    EditorAssets assets;
    EditorSessions sessions;
    int closes = 0;
    int imageCopies = 0;
    int raised = 0;
    // The renderer gives nothing (a picture beyond the bitmap limits, say).
    bool renderFails = false;

    void storePreferences(const std::function<void(EditorPreferences&)>& change) {
        auto box = EditorPreferences::box(defaults);
        EditorPreferences p = box.load();
        change(p);
        box.save(p);
    }

    // The opened file exists on disk, as sessions are kept against its signature.
    std::shared_ptr<EditorModel> open(int w = 300, int h = 200) {
        const Image picture = solidImage(w, h, {0, 0, 0, 255});
        if (!std::filesystem::exists(dir.file("a.png"))) (void)writeFileAtomically(dir.file("a.png"), PngCodec::encode(picture));
        EditorModel::Services s = test::editorServices(main, scheduler, defaults, sessions, assets);
        s.pasteboard = &clipboard;
        s.render = [this](const AnnotationDocument& doc, const Image& base, bool autoExpand) {
            return renderFails ? Image() : EditorRenderer::exportImage(doc, base, std::nullopt, autoExpand);
        };
        s.copyToClipboard = [this](const MediaItem&, bool) {
            ++imageCopies;
            return true;
        };
        s.bringToFront = [this] { ++raised; };
        s.measure = [](const std::string& text, const AnnotationStyle& style) {
            return Size{8.0 * double(text.size()), style.fontSize};
        };
        auto model = EditorModel::create(Url::fileURL(dir.file("a.png")), picture,
                                         [](const MediaItem&) {}, [this] { ++closes; }, std::move(s));
        model->setTool(EditorTool::select);
        return model;
    }

    // Filled, so that a click anywhere inside hits it.
    static Annotation rectangle(Rect r) { return Annotation(Uuid::random(), AnnotationKind::filledRectangle, r, {}); }
};

// A key press as the X11 platform delivers it: the key Qt names, the X keycode, the typed text.
inline QKeyEvent keyPress(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, quint32 keycode = 0,
                          const QString& text = {}, bool autoRepeat = false) {
    return QKeyEvent(QEvent::KeyPress, key, mods, keycode, 0, 0, text, autoRepeat);
}

}  // namespace capture::test
