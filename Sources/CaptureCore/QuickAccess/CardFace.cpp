#include "CaptureCore/QuickAccess/CardFace.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace capture::CardFace {

namespace {

bool savedOutside(CardAction action, const std::optional<MediaItem>& item) {
    return action == CardAction::save && item && !item->isTemporary();
}

bool isImage(const std::optional<MediaItem>& item) { return item && item->kind == MediaItem::Kind::image; }

}  // namespace

std::string title(CardAction action, const std::optional<MediaItem>& item) {
    if (savedOutside(action, item)) return "열기";
    return std::string(CardActions::title(action));
}

std::string symbol(CardAction action, const std::optional<MediaItem>& item) {
    if (savedOutside(action, item)) return "arrow.up.forward.app";
    return std::string(CardActions::symbol(action));
}

std::string hintTitle(CardAction action, const std::optional<MediaItem>& item) {
    if (action == CardAction::pin) return "화면에 고정";
    return title(action, item);
}

std::string time(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > double(INT_MAX)) return "--:--";
    const long long whole = std::llround(seconds);  // halves away from zero
    const long long magnitude = whole < 0 ? -whole : whole;
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld:%02lld", whole < 0 ? "-" : "", magnitude / 60, magnitude % 60);
    return text;
}

double dockHeight(double cardHeight) {
    const double computed = std::round(0.24 * cardHeight);
    return std::clamp(std::isfinite(computed) ? computed : 32.0, 32.0, 40.0);
}

double previewHeight(double cardHeight) { return std::max(40.0, cardHeight - dockHeight(cardHeight)); }

std::vector<CardAction> dockPills(const CardSlots& slots) {
    std::vector<CardAction> pills;
    for (CardAction a : {slots.centerTop, slots.centerBottom})
        if (a != CardAction::none) pills.push_back(a);
    return pills;
}

std::vector<CardAction> dockIcons(const CardSlots& slots, const std::optional<MediaItem>& item) {
    std::vector<CardAction> icons;
    for (CardAction a : {slots.bottomLeft, slots.bottomRight})
        if (a != CardAction::none) icons.push_back(a);
    const bool docked = slots.centerTop == CardAction::copyText || slots.centerBottom == CardAction::copyText ||
                        slots.bottomLeft == CardAction::copyText || slots.bottomRight == CardAction::copyText;
    if (isImage(item) && !docked) icons.push_back(CardAction::copyText);
    return icons;
}

std::vector<CardAction> overflowActions(const std::function<bool(CardAction)>& enabled) {
    std::vector<CardAction> listed;
    for (CardAction a : {CardAction::shrink, CardAction::upload, CardAction::copyText, CardAction::pin, CardAction::edit})
        if (enabled && enabled(a)) listed.push_back(a);
    return listed;
}

double barFraction(double remainingFraction) {
    if (std::isnan(remainingFraction)) return 1;
    return std::clamp(remainingFraction, 0.0, 1.0);
}

}  // namespace capture::CardFace
