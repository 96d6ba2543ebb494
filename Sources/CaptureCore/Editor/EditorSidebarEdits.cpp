#include "CaptureCore/Editor/EditorSidebarEdits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Shared/TextTrim.h"

namespace capture::SidebarEdits {

namespace {

// std::lround rounds halves away from zero, as the panel's texts want.
long rounded(double value) { return std::isfinite(value) ? std::lround(value) : 0; }

void editBackdrop(EditorModel& model, const std::function<void(Backdrop&)>& change,
                  std::optional<std::string> key) {
    edit(model, [&](AnnotationDocument& doc) { change(doc.backdrop); }, std::move(key));
}

void fitCanvas(EditorModel& model) {
    if (auto canvas = model.canvas()) {
        canvas->setFitting(true);
        canvas->applyFit();
    }
}

}  // namespace

std::string wholeText(double value) { return std::to_string(rounded(value)); }

std::string percentText(double value) { return std::to_string(rounded(value * 100)) + "%"; }

std::string signedHundredthsText(double value) {
    const long hundredths = rounded(value * 100);
    // Appended, not "+" + text: GCC 12 at -O3 warns falsely (-Wrestrict) about that operator.
    std::string text = hundredths < 0 ? "" : "+";
    text += std::to_string(hundredths);
    return text;
}

std::string degreesText(double value) { return std::to_string(rounded(value)) + "°"; }

std::string exposureText(double value) {
    const long tenths = rounded(value * 10);
    if (tenths == 0) return "0.0";
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f", double(tenths) / 10);
    return text;
}

void edit(EditorModel& model, const std::function<void(AnnotationDocument&)>& change,
          std::optional<std::string> key) {
    AnnotationDocument copy = model.doc();
    change(copy);
    model.commit(std::move(copy), std::move(key));
}

void bound(EditorModel& model, const std::string& key, const std::function<void(AnnotationDocument&)>& change) {
    edit(model, change, "doc." + key);
}

void chooseKind(EditorModel& model, BackdropKind kind) {
    if (kind == BackdropKind::image && !model.doc().backdrop.imageAsset) {
        model.chooseBackdropImage();
        return;
    }
    // Read before the change, so that the canvas's first drawing already has the picture.
    if (kind == BackdropKind::wallpaper) model.refreshWallpaper();
    editBackdrop(model, [kind](Backdrop& b) { b.kind = kind; }, "backdrop.kind");
    fitCanvas(model);
}

void chooseGradient(EditorModel& model, int64_t index) {
    editBackdrop(model, [index](Backdrop& b) { b.gradient = index; }, "doc.gradient");
}

bool borderOn(const Backdrop& backdrop) { return backdrop.borderOpacity > 0; }

void setBorder(EditorModel& model, bool on) {
    editBackdrop(model, [on](Backdrop& b) { b.borderOpacity = on ? kBorderOpacity : 0; }, "backdrop.border");
}

std::optional<SelectionRatio> shownRatio(const Backdrop& backdrop) {
    if (!backdrop.aspect) return std::nullopt;
    const SelectionRatio r = *backdrop.aspect;
    return SelectionRatio(std::max(r.width, r.height), std::min(r.width, r.height));
}

bool portrait(const Backdrop& backdrop) { return backdrop.aspect && backdrop.aspect->height > backdrop.aspect->width; }

void chooseRatio(EditorModel& model, std::optional<SelectionRatio> ratio) {
    editBackdrop(model, [&ratio](Backdrop& b) { b.aspect = ratio; }, std::nullopt);
}

void setPortrait(EditorModel& model, bool on) {
    if (!model.doc().backdrop.aspect) return;
    editBackdrop(
        model,
        [on](Backdrop& b) {
            const double small = std::min(b.aspect->width, b.aspect->height);
            const double large = std::max(b.aspect->width, b.aspect->height);
            b.aspect = on ? SelectionRatio(small, large) : SelectionRatio(large, small);
        },
        std::nullopt);
}

void align(EditorModel& model, int64_t x, int64_t y) {
    editBackdrop(
        model,
        [x, y](Backdrop& b) {
            b.alignX = x;
            b.alignY = y;
        },
        std::nullopt);
}

bool canSavePreset(const std::string& name) {
    return !trimmedSpaces(name).empty();
}

void choosePreset(EditorModel& model, const std::string& id) {
    edit(model, [&id](AnnotationDocument& doc) { doc.adjustments.preset = id; });
}

void resetAdjustments(EditorModel& model) {
    edit(model, [](AnnotationDocument& doc) { doc.adjustments = ImageAdjustments(); });
}

void setAutoCropSubject(EditorModel& model, bool on) {
    model.updatePreferences([on](EditorPreferences& p) { p.autoCropSubject = on; });
}

RemovalState removalState(const EditorModel& model) {
    if (!model.canRemoveBackground()) return RemovalState::unavailable;
    if (model.doc().backgroundRemoved) return RemovalState::done;
    return model.processing() ? RemovalState::busy : RemovalState::ready;
}

void removeWatermark(EditorModel& model) {
    edit(model, [](AnnotationDocument& doc) { doc.watermark.text.clear(); });
}

}  // namespace capture::SidebarEdits
