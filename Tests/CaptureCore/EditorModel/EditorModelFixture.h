#pragma once
// One editor model over a small picture, with every service the model reaches replaced by a
// manual or in-memory one: work runs only when the test drains it, time moves only when the test
// advances it, preferences live in a file of the test's own folder.

#include <gtest/gtest.h>

#include <memory>

#include "CaptureCore/Editor/Annotations/AnnotationClipboard.h"
#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Editor/Storage/EditorSidecars.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Files/ImageExport.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Support/TempDir.h"

namespace capture::test {

inline Image solidImage(int width, int height, PixelBGRA pixel = {40, 80, 120, 255}) {
    ImageBuffer buffer(width, height);
    buffer.fill(pixel);
    return Image(std::move(buffer));
}

class MemoryPasteboard : public EditorPasteboard {
public:
    std::optional<std::vector<uint8_t>> annotationData() override { return annotations; }
    void setAnnotationData(const std::vector<uint8_t>& data) override {
        annotations = data;
        pictureOnBoard.reset();
        ++writes;
    }
    std::optional<Picture> picture() override { return pictureOnBoard; }

    std::optional<std::vector<uint8_t>> annotations;
    std::optional<Picture> pictureOnBoard;
    int writes = 0;
};

class FakeCanvas : public EditorCanvasLink {
public:
    bool dragging() const override { return drag; }
    bool fitting() const override { return fit; }
    void setFitting(bool f) override { fit = f; }
    void applyFit() override { ++fits; }
    void finishTextEditing() override {
        ++textFinishes;
        if (onFinishText) onFinishText();
    }
    void redraw() override { ++redraws; }
    void invalidateCursors() override {}

    bool drag = false;
    bool fit = false;
    int fits = 0, redraws = 0, textFinishes = 0;
    std::function<void()> onFinishText;
};

struct EditorModelFixture : ::testing::Test {
    TempDir dir;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(dir.file("defaults.json"));
    EditorAssets assets;
    EditorSidecars sidecars{EditorSidecars::Options{dir.file("Sidecars"), main, &assets, nullptr, {}}};
    EditorSessions sessions{&sidecars};
    MemoryPasteboard pasteboard;
    int copiedImages = 0;
    Url file = Url::fileURL(dir.write("Shots/shot.png", "not read by the model"));
    // Text boxes are 10 points a character and 1.25 font sizes high, unless a test says otherwise.
    std::function<Size(const std::string&, const AnnotationStyle&)> measure =
        [](const std::string& text, const AnnotationStyle& style) {
            return Size{10.0 * double(text.size()), 1.25 * style.fontSize};
        };

    EditorModelFixture() { sidecars.setSessions(&sessions); }

    EditorModel::Services services() {
        EditorModel::Services s;
        s.mainThread = main;
        s.background = background;
        s.scheduler = scheduler;
        s.clock = scheduler->clock();
        s.defaults = defaults.get();
        s.sessions = &sessions;
        s.assets = &assets;
        s.pasteboard = &pasteboard;
        s.measure = [this](const std::string& t, const AnnotationStyle& st) { return measure(t, st); };
        s.copyImage = [this] { ++copiedImages; };
        s.stampsFolder = Url::fileURL(dir.file("Stamps"));
        return s;
    }

    std::shared_ptr<EditorModel> open(Image image = solidImage(400, 300), EditorModel::Services s = {}) {
        if (!s.scheduler) s = services();
        return EditorModel::create(file, std::move(image), [](const MediaItem&) {}, [] {}, std::move(s));
    }

    void drain() {
        while (background->drain() + main->drain() > 0) {
        }
    }

    EditorPreferences storedPrefs() { return EditorPreferences::box(*defaults).load(); }
    void storePrefs(const std::function<void(EditorPreferences&)>& change) {
        EditorPreferences::box(*defaults).update(change);
    }

    static Annotation box(AnnotationKind kind, Rect r) { return Annotation(Uuid::random(), kind, r); }
    static Annotation counter(int64_t number, Point at = {100, 100}) {
        Annotation a(Uuid::random(), AnnotationKind::counter, Rect(at.x, at.y, 24, 24));
        a.number = number;
        return a;
    }
};

}  // namespace capture::test
