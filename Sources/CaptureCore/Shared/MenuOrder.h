#pragma once
// Puts menu entries into the order the user chose and moves one entry within that order.

#include <algorithm>
#include <climits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace capture::MenuOrder {

// Entries named in `order` come first in its sequence (an id's first position counts); all
// others follow in the sequence they were given.
template <class Entry, class IdOf>
std::vector<Entry> sorted(const std::vector<Entry>& entries, const std::vector<std::string>& order, IdOf id) {
    std::unordered_map<std::string, int> position;
    for (size_t k = 0; k < order.size(); ++k) position.emplace(order[k], static_cast<int>(k));
    std::vector<std::pair<int, size_t>> ranked;
    ranked.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        auto it = position.find(id(entries[i]));
        ranked.emplace_back(it == position.end() ? INT_MAX : it->second, i);
    }
    std::sort(ranked.begin(), ranked.end());
    std::vector<Entry> out;
    out.reserve(entries.size());
    for (auto& [_, i] : ranked) out.push_back(entries[i]);
    return out;
}

// Swaps the element at `index` with the one `distance` away; out of range: unchanged.
inline std::vector<std::string> moving(std::vector<std::string> order, long index, long distance) {
    long count = static_cast<long>(order.size());
    long target = index + distance;
    if (index < 0 || index >= count || target < 0 || target >= count) return order;
    std::swap(order[static_cast<size_t>(index)], order[static_cast<size_t>(target)]);
    return order;
}

}  // namespace capture::MenuOrder
