// The document's backdrop and the named canvas presets of the editor preferences. Preset commands
// load the stored preferences, change what they loaded and save it (never this editor's copy, which
// another editor may have outdated), then read the store again.
#include <algorithm>
#include <filesystem>

#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Editor/Imaging/EditorFilters.h"
#include "CaptureCore/Files/ImageExport.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/TextTrim.h"

namespace capture {

void EditorModel::refreshCanvasAfterPreferences() {
    if (auto canvas = canvas_.lock()) {
        if (canvas->fitting() && !canvas->dragging()) canvas->applyFit();
        canvas->redraw();
    }
}

void EditorModel::applyBackdrop(const Backdrop& backdrop) {
    if (backdrop.kind == BackdropKind::wallpaper) assets().refreshWallpaper();
    AnnotationDocument copy = doc_;
    copy.backdrop = backdrop;
    commit(std::move(copy));
    if (auto canvas = canvas_.lock()) {
        canvas->setFitting(true);
        canvas->applyFit();
    }
}

void EditorModel::chooseBackdropImage() {
    if (!services_.choosePicture) return;
    // The panel runs its own event loop, in which the window may close and let the model go.
    const std::shared_ptr<EditorModel> keep = shared_from_this();
    const std::optional<Url> file = services_.choosePicture(kBackdropPanelMessage);
    if (!file) return;
    Image picture;
    try {
        picture = services_.readImage(*file);
    } catch (const std::exception& e) {
        setMessage(e.what());
        return;
    }
    const Image backdropPicture = EditorFilters::downscaled(picture, kBackdropMaxSide);
    const std::string name = Uuid::random().string();
    // Kept on disk beside the stamp pictures, so that a preset naming it still draws it after a
    // restart, when the asset store no longer holds it.
    const std::string folder = services_.stampsFolder ? services_.stampsFolder->path()
                                                      : appendingPathComponent(AppFolders::support().path(), "Stamps");
    std::error_code e;
    std::filesystem::create_directories(folder, e);
    const ImageExport::Encoded png = ImageExport::encode(backdropPicture, CaptureImageFormat::png, 0.9, 1.0);
    if (e || png.format != CaptureImageFormat::png ||
        writeFileAtomically(appendingPathComponent(folder, name + ".png"), png.data)) {
        setMessage(kBackdropSaveFailedMessage);
        return;
    }
    assets().setImage(name, backdropPicture);
    AnnotationDocument copy = doc_;
    copy.backdrop.kind = BackdropKind::image;
    copy.backdrop.imageAsset = name;
    commit(std::move(copy));
    if (auto canvas = canvas_.lock()) {
        canvas->setFitting(true);
        canvas->applyFit();
    }
}

void EditorModel::savePreset(const std::string& name) {
    const std::string trimmed = trimmedWhiteSpace(name);
    if (trimmed.empty()) return;
    const Backdrop backdrop = doc_.backdrop;
    preferencesBox().update([&](EditorPreferences& p) {
        auto same = std::find_if(p.presets.begin(), p.presets.end(),
                                 [&](const CanvasPreset& preset) { return preset.name == trimmed; });
        if (same != p.presets.end())
            same->backdrop = backdrop;
        else
            p.presets.push_back(CanvasPreset{Uuid::random(), trimmed, backdrop});
    });
    reloadPreferences();
    refreshCanvasAfterPreferences();
    setMessage("‘" + trimmed + "’ 프리셋을 저장했어요.");
}

void EditorModel::deletePreset(const CanvasPreset& preset) {
    preferencesBox().update([&](EditorPreferences& p) {
        std::erase_if(p.presets, [&](const CanvasPreset& stored) { return stored.id == preset.id; });
        if (p.defaultPresetID == preset.id) p.defaultPresetID.reset();
    });
    reloadPreferences();
    refreshCanvasAfterPreferences();
}

void EditorModel::setDefaultPreset(const std::optional<CanvasPreset>& preset) {
    preferencesBox().update([&](EditorPreferences& p) {
        p.defaultPresetID = preset ? std::optional<Uuid>(preset->id) : std::nullopt;
    });
    reloadPreferences();
    refreshCanvasAfterPreferences();
}

void EditorModel::refreshWallpaper() { assets().refreshWallpaper(); }

}  // namespace capture
