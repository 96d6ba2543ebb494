#pragma once
// Lays 2 to 20 image files out as one picture. The first file is the base of a new annotation
// document and every other file becomes a movable image item beside it, so the result reopens in
// the editor piece by piece; the flattened picture is written as a PNG (with its edit sidecar when
// editable) under "브리스클릿 합치기 <date>.png", numbered when the name is taken.
//
// Everything that can refuse the job is decided from the files' headers before a pixel is decoded:
// the count, each file's size (and the reader's limits), the first file's resolution, and the
// canvas limits. Then each worker decodes one file, places it into the canvas and lets it go, so
// the flat result holds the canvas plus one decoded file per worker. Only the editable result
// keeps the item pictures, in the editor's asset cache, where the editor finds them. A failure
// leaves no file, no sidecar and no cached picture behind.
//
// Thread: any but the main thread (the shell runs it on a background task). The only shared state
// touched is the asset cache, under its own lock.
//
//   Url written = ImageCombiner::combineEditable(files, ImageCombiner::optionsBox().load(), folder, Date::systemNow());

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Editor/Annotations/AnnotationDocument.h"
#include "CaptureCore/Editor/Imaging/CombineLayout.h"
#include "CaptureCore/Editor/Storage/EditorAssets.h"
#include "CaptureCore/Shared/Date.h"
#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/Settings/SettingsBox.h"
#include "CaptureCore/Shared/Url.h"

namespace capture::app::ImageCombiner {

inline constexpr size_t kMinFiles = 2;
inline constexpr size_t kMaxFiles = 20;
inline constexpr int64_t kMaxSide = 30000;
inline constexpr int64_t kMaxPixels = 100'000'000;
inline constexpr const char* kPrefix = "브리스클릿 합치기";
inline constexpr const char* kOptionsKey = "settings.editor.combine";

// The options last used; a null `defaults` is the standard store.
SettingsBox<CombineOptions> optionsBox(UserDefaults* defaults = nullptr);

// The pixel size of a file's first image as its header states it; 100 × 100 when it cannot be
// read (the options window's diagram, which never decodes).
Size headerSize(const Url& file);
// Every file's header size in points: divided by the first file's scale, the one the combiner
// uses, so a diagram drawn from them shows the layout that is made. Decodes nothing it can avoid.
std::vector<Size> pointSizes(const std::vector<Url>& files);

// The layout of a job, from the files' headers alone.
struct Plan {
    double scale = 1;                 // of the first file, used for every file
    std::vector<Size> pixelSizes;     // of each file, as its header states
    AnnotationDocument doc;           // base size, scale and crop; items not yet added
    std::vector<Rect> rects;          // each file's rectangle in document space, the first one's at 0,0
    AnnotationDocument::PixelSize canvas;  // the crop in pixels at the document's scale
};

// Throws CaptureFileError: unreadable for a count outside 2…20 or a file that is no readable
// image, tooLarge for a file beyond the readers' limits, encodingFailed for a canvas above
// 30000 px a side or 100,000,000 px. Decodes nothing.
Plan plan(const std::vector<Url>& files, const CombineOptions& options);

// Where a canvas pixel rectangle (top-left origin) of a document rectangle lies. Rectangles that
// share an edge in document space share it here too, so no two images write one pixel.
struct PixelRect {
    int64_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};
PixelRect pixelRect(const AnnotationDocument& doc, const Rect& rect);

struct Environment {
    // Where the sidecar goes; unset: the editor's sidecar root.
    std::optional<std::string> sidecarRoot;
    // Unset: EditorAssets::shared().
    EditorAssets* assets = nullptr;
    // Files decoded at once; 0: one per processor, at most 8.
    int workers = 0;
};

struct Built {
    Image image;  // the flattened canvas, at the document's scale
    AnnotationDocument doc;
    Image base;  // the first file as decoded; only for the editable result
    // The PNG of each item picture by asset name, and of the base at the document's scale; only
    // when asked for (the editable result).
    std::map<std::string, std::vector<uint8_t>> assetPngs;
    std::vector<uint8_t> basePng;
};

// Decodes, places and releases each file. With `editable`, every item picture is entered in the
// asset cache under a new name and encoded for the sidecar, and the base is encoded too; on
// failure the pictures entered are taken out again. Writes no file.
Built build(const std::vector<Url>& files, const CombineOptions& options, bool editable,
            const Environment& environment = {});

// The PNG (at the document's scale) and its edit sidecar; answers the file written.
Url combineEditable(const std::vector<Url>& files, const CombineOptions& options, const Url& folder, Date date,
                    const Environment& environment = {});
// The flat PNG alone, at the document's scale; no sidecar and no cached picture.
Url combine(const std::vector<Url>& files, const CombineOptions& options, const Url& folder, Date date,
            const Environment& environment = {});

}  // namespace capture::app::ImageCombiner
