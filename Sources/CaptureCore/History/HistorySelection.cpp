#include "CaptureCore/History/HistorySelection.h"

#include <algorithm>

namespace capture {

void HistorySelection::click(const Uuid& id, const std::vector<Uuid>& order, Modifier modifier) {
    switch (modifier) {
        case Modifier::command:
            if (!selected.erase(id)) selected.insert(id);
            anchor = id;
            focus = id;
            return;
        case Modifier::shift:
            if (anchor) {
                auto from = std::find(order.begin(), order.end(), *anchor);
                auto to = std::find(order.begin(), order.end(), id);
                if (from != order.end() && to != order.end()) {
                    if (to < from) std::swap(from, to);
                    selected = std::unordered_set<Uuid>(from, to + 1);
                    focus = id;
                    return;
                }
            }
            break;
        case Modifier::none:
            break;
    }
    selected = {id};
    anchor = id;
    focus = id;
}

void HistorySelection::select(const std::optional<Uuid>& id) {
    selected.clear();
    if (id) selected.insert(*id);
    anchor = id;
    focus = id;
}

void HistorySelection::selectAll(const std::vector<Uuid>& order) {
    selected = std::unordered_set<Uuid>(order.begin(), order.end());
    anchor = order.empty() ? std::nullopt : std::optional<Uuid>(order.front());
    if (!focus) focus = anchor;
}

void HistorySelection::keep(const std::vector<Uuid>& only) {
    std::unordered_set<Uuid> listed(only.begin(), only.end());
    std::erase_if(selected, [&](const Uuid& id) { return !listed.count(id); });
    if (anchor && !listed.count(*anchor)) anchor.reset();
    if (focus && !listed.count(*focus)) focus.reset();
}

std::vector<Uuid> HistorySelection::ordered(const std::vector<Uuid>& order) const {
    std::vector<Uuid> out;
    for (const auto& id : order)
        if (selected.count(id)) out.push_back(id);
    return out;
}

}  // namespace capture
