#pragma once
// BriskletCapture/Editor/Rendering: a document into pixels: renderer, annotation drawing, layers.
// The one place an annotation document becomes pixels: flattening a document over its picture,
// drawing its content into any painter (the flattening and the editor canvas), the backdrop that
// frames it, and the blur regions. Drawing happens in document space — points, y up, the picture
// over (0, 0, imageSize) — through the painter's transform. The colour and region kernels are the
// core's (EditorFilters); here they are laid out with QPainter on premultiplied images. A painter's
// own shadows and transparency layers do not exist in Qt: both are an offscreen layer, the shadow a
// blur of the layer's alpha. Reentrant; preview mode only on the main thread.

#include <QPainter>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "BriskletCapture/Editor/Rendering/DocumentPainting.h"
#include "CaptureCore/Editor/Annotations/AnnotationDocument.h"
#include "CaptureCore/Editor/Imaging/BlurPreviewCache.h"
#include "CaptureCore/Editor/Imaging/EditorFilters.h"
#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::EditorRenderer {

// What a drawing is for: the final render (blurs computed now, nothing cached), or the canvas
// preview with its blur cache and the key of the picture it shows.
struct Mode {
    BlurPreviewCache* cache = nullptr;
    int64_t imageKey = 0;

    static Mode exporting() { return {}; }
    static Mode preview(BlurPreviewCache& cache, int64_t imageKey) { return {&cache, imageKey}; }
    bool isPreview() const { return cache != nullptr; }
};

using EditorFilters::FilterPreset;
using EditorFilters::filterPresets;
using EditorFilters::adjustedImage;
using EditorFilters::rgba;
using EditorFilters::downscaled;
using EditorFilters::rotated;
using EditorFilters::flipped;

// The flattened document: backdrop, the adjusted picture (`adjusted` when the caller has it, else
// computed from `base`), annotations and watermark, at the document's scale. Null beyond the bitmap
// limits (32768 a side, 160,000,000 pixels) or when no bitmap can be made; never a partial image.
Image exportImage(const AnnotationDocument& doc, const Image& base, const std::optional<Image>& adjusted,
                  bool autoExpand);

// The picture and the annotations, clipped to `canvas`; the painter's transform maps document space
// to its device. `hidden` items are left out (never the draft); spotlights dim everything else.
void drawContent(QPainter& painter, const AnnotationDocument& doc, const Image& picture, const Rect& canvas,
                 const Mode& mode, const Annotation* draft = nullptr, const std::unordered_set<Uuid>& hidden = {});

// Paints the backdrop over `outer`.
void drawBackdrop(QPainter& painter, const Backdrop& backdrop, const Rect& outer, const Image& picture,
                  const Mode& mode);

// The small blurred copy behind a blurred backdrop, cached under `key` when one is given.
Image blurredBackdrop(const Image& picture, std::optional<int64_t> key);

// The average edge colour, cached under `key` when one is given; white when none can be found.
RGBA edgeFillColor(const Image& picture, std::optional<int64_t> key);

// A blur annotation: its tile stretched over the region inside the picture and the crop, or the
// hatched placeholder while a preview tile is being made or when it cannot be made.
void drawBlur(QPainter& painter, const Annotation& item, const AnnotationDocument& doc, const Image& picture,
              const Mode& mode);

// One annotation: blur regions here; every other kind through the annotation drawing
// (EditorAnnotationDrawing.h), which the canvas's preview mode copies from the item's picture once
// it has one (AnnotationPictures.h).
void draw(QPainter& painter, const Annotation& item, const AnnotationDocument& doc, const Image& picture,
          const Mode& mode);

// The painting primitives the annotation drawing shares, under the renderer's name too
// (DocumentPainting.h).
using DocumentPainting::deviceScale;
using DocumentPainting::drawPicture;
using DocumentPainting::qColor;

}  // namespace capture::EditorRenderer
