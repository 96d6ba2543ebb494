#pragma once
// The selected history cards, the anchor of a Shift-click range and the card with the keyboard
// focus, changed the way a file browser does: a plain click selects one card, a Ctrl-click (the
// platform maps Command to Control) adds or removes one, a Shift-click selects the run from the
// anchor. The display order is always handed in; the selection does not know the list and may
// hold ids that are gone until `keep` prunes them.
//
// A plain value; thread: whoever owns it (the panel model, on the main thread).
//
//   sel.click(ids[2], ids, HistorySelection::Modifier::none);
//   sel.click(ids[5], ids, HistorySelection::Modifier::shift);  // 2…5

#include <optional>
#include <unordered_set>
#include <vector>

#include "CaptureCore/Shared/Uuid.h"

namespace capture {

struct HistorySelection {
    enum class Modifier { none, command, shift };

    std::unordered_set<Uuid> selected;
    std::optional<Uuid> anchor;
    std::optional<Uuid> focus;

    void click(const Uuid& id, const std::vector<Uuid>& order, Modifier modifier);
    // Selects the one entry, or clears the selection for nothing.
    void select(const std::optional<Uuid>& id);
    void selectAll(const std::vector<Uuid>& order);
    void keep(const std::vector<Uuid>& only);
    // The selected ids in display order (an id listed twice comes twice).
    std::vector<Uuid> ordered(const std::vector<Uuid>& order) const;

    friend bool operator==(const HistorySelection&, const HistorySelection&) = default;
};

}  // namespace capture
