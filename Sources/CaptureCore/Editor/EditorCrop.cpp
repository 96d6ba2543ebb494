// The frame of the edited picture: the crop tool's draft and its confirmation, the automatic crop
// to the content, and the quarter turns and mirror images that make a new base.
#include <algorithm>
#include <cmath>

#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Editor/Imaging/ContentEdges.h"
#include "CaptureCore/Editor/Imaging/EditorFilters.h"

namespace capture {

namespace {

constexpr const char* kNoContentMessage = "내용 경계를 찾지 못했어요.";
constexpr const char* kAutoCropMessage = "내용에 맞춰 잘랐어요. Return 키로 확정하세요.";
constexpr const char* kAutoCropStaleMessage = "이미지가 바뀌었어요. 다시 내용에 맞춰 주세요.";
constexpr int kContentSearchSide = 2048;
constexpr int64_t kTrimTolerance = 16;

// A box found on a reduced copy, back on the picture in document points.
Rect documentBox(const Rect& found, int reducedWidth, const Image& picture, double scale) {
    const double f = double(picture.width()) / reducedWidth;
    const double x0 = std::floor(found.minX() * f), y0 = std::floor(found.minY() * f);
    const double x1 = std::ceil(found.maxX() * f), y1 = std::ceil(found.maxY() * f);
    return RedactGeometry::documentRect(Rect(x0, y0, x1 - x0, y1 - y0), picture.height(), scale);
}

std::optional<Rect> contentRect(const Image& picture, double scale, const std::function<Image(const Image&)>& cutout) {
    const auto pixels = EditorFilters::rgba(picture, kContentSearchSide);
    if (!pixels) return std::nullopt;
    if (auto t = ContentEdges::trim(pixels->bytes, pixels->width, pixels->height, kTrimTolerance))
        return documentBox(*t, pixels->width, picture, scale);
    if (!cutout) return std::nullopt;
    Image cut;
    try {
        cut = cutout(picture);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto cutPixels = EditorFilters::rgba(cut, kContentSearchSide);
    if (!cutPixels) return std::nullopt;
    if (auto o = ContentEdges::opaqueBounds(EditorFilters::alphaChannel(*cutPixels), cutPixels->width,
                                            cutPixels->height, 8))
        return documentBox(*o, cutPixels->width, picture, scale);
    return std::nullopt;
}

}  // namespace

void EditorModel::cancelCrop() {
    if (tool_ == EditorTool::crop) setTool(cropReturnTool_);
}

void EditorModel::confirmCrop() {
    if (tool_ != EditorTool::crop || !cropDraft_) return;
    AnnotationDocument d = doc_;
    d.applyCrop(*cropDraft_);
    if (!(d == doc_)) {
        record();
        doc_ = std::move(d);
        changed();
    }
    setTool(cropReturnTool_);
    if (auto canvas = canvas_.lock()) {
        canvas->setFitting(true);
        canvas->applyFit();
    }
}

void EditorModel::resetCrop() {
    cropDraft_ = Rect(0, 0, doc_.imageSize.width, doc_.imageSize.height);
    // The work area shrinks back to the picture: the view returns to it fitted, or a draft dragged
    // off earlier would leave the picture in a corner with fitting already claimed.
    if (auto canvas = canvas_.lock()) {
        canvas->setFitting(true);
        canvas->applyFit();
    }
    redrawCanvas();
    publish();
}

void EditorModel::applyCropRatio() {
    const SelectionRatio ratio = effectiveCropRatio();
    if (!cropDraft_ || !(ratio.width > 0) || !(ratio.height > 0)) return;
    const Rect draft = *cropDraft_;
    if (!(draft.width() > 0) || !(draft.height() > 0)) return;
    const double r = ratio.width / ratio.height, c = draft.width() / draft.height();
    const Size size = r < c ? Size{r * draft.height(), draft.height()} : Size{draft.width(), draft.width() / r};
    cropDraft_ = Rect(draft.midX() - size.width / 2, draft.midY() - size.height / 2, size.width, size.height);
    redrawCanvas();
    publish();
}

void EditorModel::autoCrop() {
    if (tool_ != EditorTool::crop || processing_) return;
    const Image picture = adjustedForAnalysis();
    const Size imageSize = doc_.imageSize;
    const double scale = doc_.scale;
    const int64_t generation = baseGeneration_;
    processing_ = true;
    publish();
    std::weak_ptr<EditorModel> weak = weak_from_this();
    services_.background->post([weak, main = services_.mainThread, picture, imageSize, scale, generation,
                                cutout = services_.cutout] {
        std::optional<Rect> found = contentRect(picture, scale, cutout);
        main->post([weak, found, imageSize, generation] {
            auto self = weak.lock();
            if (!self) return;
            self->processing_ = false;
            if (self->tool_ != EditorTool::crop) {
                self->publish();
                return;
            }
            // Bounds of a picture that was turned, mirrored or replaced meanwhile would crop the
            // wrong part of the new one.
            if (self->baseGeneration_ != generation) {
                self->setMessage(kAutoCropStaleMessage);
                return;
            }
            const Rect whole(0, 0, imageSize.width, imageSize.height);
            if (!found || found->width() < 2 || found->height() < 2 || *found == whole) {
                self->setMessage(kNoContentMessage);
                return;
            }
            self->cropDraft_ = *found;
            self->redrawCanvas();
            self->setMessage(kAutoCropMessage);
        });
    });
}

void EditorModel::rotate(bool clockwise) {
    if (auto canvas = canvas_.lock()) canvas->finishTextEditing();
    Image turned = EditorFilters::rotated(base_, clockwise);
    if (turned.isNull()) return;
    textWords_.reset();
    edgeLines_.reset();
    setImage(std::move(turned), doc_.rotated(clockwise));
    if (auto canvas = canvas_.lock()) {
        canvas->setFitting(true);
        canvas->applyFit();
    }
}

void EditorModel::flip(bool horizontal) {
    if (auto canvas = canvas_.lock()) canvas->finishTextEditing();
    Image mirrored = EditorFilters::flipped(base_, horizontal);
    if (mirrored.isNull()) return;
    textWords_.reset();
    edgeLines_.reset();
    setImage(std::move(mirrored), doc_.flipped(horizontal));
}

}  // namespace capture
