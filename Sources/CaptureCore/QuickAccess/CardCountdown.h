#pragma once
// The auto-close clock of one quick-access card. It reads no clock of its own: every call takes
// the current date, so the card controller's 0.25 s ticker and its tests decide what "now" is.
// While any hold is present the clock stands; releasing the last hold restarts it with at least
// half a second left, so a card the pointer just left never vanishes under it.
//
//   CardCountdown c(10, now);
//   c.hold(CardCountdown::Hold::hover, now);            // stops at the time left
//   c.release(CardCountdown::Hold::hover, later, false); // runs again from `later`
//   if (c.isExpired(tick)) close();

#include <optional>
#include <set>
#include <string_view>

#include "CaptureCore/Shared/Date.h"

namespace capture {

struct CardCountdown {
    enum class Hold { hover, busy, editing, pinned, disabled };

    double lifetime = 0;
    std::set<Hold> holds;
    double left = 0;  // may fall below zero while the clock runs
    std::optional<Date> resumedAt;

    CardCountdown() = default;
    // Runs at once with the whole lifetime left; the lifetime is taken as given.
    CardCountdown(double lifetime, Date now);

    bool isRunning() const { return resumedAt.has_value(); }
    double remaining(Date at) const;
    // Only without holds: a held card never expires, whatever is left.
    bool isExpired(Date at) const;

    void hold(Hold reason, Date at);
    // With `restart` the whole lifetime is given back even while other holds keep the clock
    // standing; a clock that was already running keeps its start.
    void release(Hold reason, Date at, bool restart);

    static std::string_view rawValue(Hold hold);
    static std::optional<Hold> holdFromRaw(std::string_view raw);

    friend bool operator==(const CardCountdown&, const CardCountdown&) = default;
};

}  // namespace capture
