#pragma once
// What the editor's side panel does to the open document and to the editor preferences, apart
// from any widget: the backdrop rows (kind, gradient, border, ratio and portrait, alignment), the
// adjust tab's preset and reset buttons, the watermark's removal, the state of the background
// removal button, and the value texts of the panel's sliders. The panel widget turns clicks into
// these calls and shows what these functions read, so every rule here runs without a display.
//
// Every document change goes through EditorModel::commit, which records nothing when the document
// ends as it was; a key merges successive changes within the model's merge window, none makes a
// step of its own.
//
// Thread: main (the model's).
//
// Usage: SidebarEdits::setBorder(*model, false);  SidebarEdits::percentText(0.125) == "13%"

#include <functional>
#include <optional>
#include <string>

#include "CaptureCore/Capture/SelectionRatio.h"
#include "CaptureCore/Editor/Imaging/Backdrop.h"

namespace capture {

class EditorModel;
struct AnnotationDocument;

namespace SidebarEdits {

// Value texts. Halves round away from zero: 2.5 → "3", −2.5 → "-3".
std::string wholeText(double value);
std::string percentText(double value);           // 0.125 → "13%"
std::string signedHundredthsText(double value);  // 0 → "+0", -1 → "-100"
std::string degreesText(double value);           // -45 → "-45°"
std::string exposureText(double value);          // stops, one decimal: 0 → "0.0", 0.5 → "+0.5"

// The border shows on while any opacity is left; turning it on gives this one.
inline constexpr double kBorderOpacity = 0.14;

// A change of the document recorded under `key` ("doc." is not added) or as a step of its own.
void edit(EditorModel& model, const std::function<void(AnnotationDocument&)>& change,
          std::optional<std::string> key = std::nullopt);
// What the panel's bound controls do: the key is recorded as "doc." + key.
void bound(EditorModel& model, const std::string& key, const std::function<void(AnnotationDocument&)>& change);

// The kind picker. Choosing an image backdrop while none was chosen before opens the chooser and
// changes nothing itself (the chooser sets the kind with the picture, a cancel keeps all); else
// the kind alone changes under "backdrop.kind" (the desktop picture read first for the desktop
// kind), and the canvas goes back to fitting even when the kind stayed.
void chooseKind(EditorModel& model, BackdropKind kind);
void chooseGradient(EditorModel& model, int64_t index);

bool borderOn(const Backdrop& backdrop);
void setBorder(EditorModel& model, bool on);

// The ratio as the picker shows it, larger side first; nothing for no ratio.
std::optional<SelectionRatio> shownRatio(const Backdrop& backdrop);
bool portrait(const Backdrop& backdrop);
// The listed (landscape) ratio as it stands, or none.
void chooseRatio(EditorModel& model, std::optional<SelectionRatio> ratio);
void setPortrait(EditorModel& model, bool portrait);
void align(EditorModel& model, int64_t x, int64_t y);

// The save button of the presets needs a name that is not blank once spaces and tabs (Unicode's
// too) are taken off its ends (line breaks count as text here; the save itself trims them).
bool canSavePreset(const std::string& name);

// The adjust tab. A preset keeps the intensity; the reset puts every adjustment back to neutral.
// Both are steps of their own.
void choosePreset(EditorModel& model, const std::string& id);
void resetAdjustments(EditorModel& model);
// The crop-to-subject switch: stored at once, and this editor reads the preferences again.
void setAutoCropSubject(EditorModel& model, bool on);

enum class RemovalState { unavailable, ready, busy, done };
// unavailable: this computer cannot cut a subject out; done wins over busy.
RemovalState removalState(const EditorModel& model);

// The watermark's text goes, its look stays, as one step.
void removeWatermark(EditorModel& model);

}  // namespace SidebarEdits

}  // namespace capture
