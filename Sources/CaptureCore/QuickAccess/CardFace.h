#pragma once
// CaptureCore/QuickAccess: the rules of the card dock and the pinned pictures.
// What a card shows, apart from how it is painted: the words and symbols of its buttons, the
// duration badge, how its height splits between the preview and the dock, and which buttons the
// dock row and the overflow menu hold. The card widget asks these rules and only draws.
//
//   const double dock = CardFace::dockHeight(size.height);          // 38 at scale 1
//   for (CardAction a : CardFace::dockIcons(slots, item)) …         // edit, pin, copyText

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Shared/MediaItem.h"

namespace capture::CardFace {

// The label of an action on a card with this item: `save` reads "열기" once the file was saved
// outside the managed folder (it then opens the file), "저장" for a temporary file or no item.
std::string title(CardAction action, const std::optional<MediaItem>& item);
// The symbol name, with the same rule for `save` ("arrow.up.forward.app" when saved).
std::string symbol(CardAction action, const std::optional<MediaItem>& item);
// The longer words a tooltip uses: "화면에 고정" for `pin`, the title otherwise.
std::string hintTitle(CardAction action, const std::optional<MediaItem>& item);

// Minutes and seconds, "m:ss", seconds rounded half away from zero; no hours field (3725 s
// reads "62:05"). Not a number or beyond a day of seconds in an int reads "--:--".
std::string time(double seconds);

// round(0.24 × height) clamped to 32 … 40 points.
double dockHeight(double cardHeight);
// The rest of the card above the dock, at least 40 points.
double previewHeight(double cardHeight);

// The dock's icons after its two pills: the `bottomLeft` and `bottomRight` slots, then an extra
// text-copy icon for an image card unless a dock slot already holds `copyText`. `none` slots
// are left out.
std::vector<CardAction> dockIcons(const CardSlots& slots, const std::optional<MediaItem>& item);
// The two pills, prominent first, `none` left out.
std::vector<CardAction> dockPills(const CardSlots& slots);
// The overflow menu's actions in order, only those enabled now; `delete` is not among them
// (the menu always ends with it, after the reveal entry and a divider).
std::vector<CardAction> overflowActions(const std::function<bool(CardAction)>& enabled);

// The countdown bar's share of the preview's width: 0 … 1, a value that is not a number fills it.
double barFraction(double remainingFraction);

}  // namespace capture::CardFace
