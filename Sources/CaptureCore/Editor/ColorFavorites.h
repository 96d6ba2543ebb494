#pragma once
// The favourite colours of the panels' colour control: the eight quick defaults shown while there
// are none, the near-equal test (red, green and blue each within 0.04, alpha ignored) that marks
// the current swatch and removes duplicates, pinning and resetting, and what choosing a swatch
// does to the colour being edited. The favourites live in EditorPreferences::favoriteColors;
// pin() and reset() write only that field through the box and leave EditorModel::prefs alone.
//
// Thread: main for the writers; the rest is pure.
//
// Usage: favourites = ColorFavorites::pin(box, current);

#include <array>
#include <vector>

#include "CaptureCore/Editor/Annotations/RGBA.h"
#include "CaptureCore/Editor/EditorPreferences.h"

namespace capture::ColorFavorites {

inline constexpr size_t kLimit = EditorPreferences::kFavoriteColorLimit;
extern const std::array<RGBA, 8> quickDefaults;

bool nearEqual(const RGBA& a, const RGBA& b);
// The favourites, or the quick defaults when there are none.
std::vector<RGBA> swatches(const std::vector<RGBA>& favorites);
// The colour first and opaque, near-equal entries of `shown` removed, at most eight.
std::vector<RGBA> pinned(const std::vector<RGBA>& shown, const RGBA& color);
// The swatch's colour; an opaque swatch keeps the alpha of `current`.
RGBA chosen(const RGBA& current, const RGBA& swatch);

// Pins `color` over the favourites as stored now (another control may have pinned one since
// this control read them) and stores the result; answers the new favourites.
std::vector<RGBA> pin(const SettingsBox<EditorPreferences>& box, const RGBA& color);
// Stores no favourites (the quick defaults show again).
void reset(const SettingsBox<EditorPreferences>& box);

}  // namespace capture::ColorFavorites
