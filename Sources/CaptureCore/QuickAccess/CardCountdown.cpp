#include "CaptureCore/QuickAccess/CardCountdown.h"

#include <algorithm>
#include <array>
#include <utility>

namespace capture {

namespace {

constexpr std::array<std::pair<CardCountdown::Hold, std::string_view>, 5> kHoldNames{{
    {CardCountdown::Hold::hover, "hover"},
    {CardCountdown::Hold::busy, "busy"},
    {CardCountdown::Hold::editing, "editing"},
    {CardCountdown::Hold::pinned, "pinned"},
    {CardCountdown::Hold::disabled, "disabled"},
}};

// The least a card gets after its last hold goes, so it can be seen before it closes.
constexpr double kGraceAfterRelease = 0.5;

}  // namespace

CardCountdown::CardCountdown(double lifetime, Date now) : lifetime(lifetime), left(lifetime), resumedAt(now) {}

double CardCountdown::remaining(Date at) const {
    if (!resumedAt) return left;
    return left - at.secondsSince(*resumedAt);
}

bool CardCountdown::isExpired(Date at) const { return holds.empty() && remaining(at) <= 0; }

void CardCountdown::hold(Hold reason, Date at) {
    if (resumedAt) {
        left -= at.secondsSince(*resumedAt);
        resumedAt.reset();
    }
    holds.insert(reason);
}

void CardCountdown::release(Hold reason, Date at, bool restart) {
    holds.erase(reason);
    if (restart) left = lifetime;
    if (!holds.empty()) return;
    if (!resumedAt) {
        left = std::max(left, kGraceAfterRelease);
        resumedAt = at;
    }
}

std::string_view CardCountdown::rawValue(Hold hold) {
    for (const auto& [h, name] : kHoldNames)
        if (h == hold) return name;
    return {};
}

std::optional<CardCountdown::Hold> CardCountdown::holdFromRaw(std::string_view raw) {
    for (const auto& [h, name] : kHoldNames)
        if (name == raw) return h;
    return std::nullopt;
}

}  // namespace capture
