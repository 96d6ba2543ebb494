#include "BriskletCapture/Capture/ChromeWindows.h"

#include <chrono>
#include <map>

namespace capture::app::ChromeWindows {

namespace {
std::set<int64_t>& storage() {
    static std::set<int64_t> numbers;
    return numbers;
}
}  // namespace

const std::set<int64_t>& numbers() { return storage(); }

bool contains(uint32_t windowNumber) { return storage().count(int64_t(windowNumber)) > 0; }

void insert(int64_t windowNumber) { storage().insert(windowNumber); }

void remove(int64_t windowNumber) { storage().erase(windowNumber); }

namespace {
std::map<int64_t, std::chrono::steady_clock::time_point>& left() {
    static std::map<int64_t, std::chrono::steady_clock::time_point> times;
    return times;
}
}  // namespace

void leaving(int64_t windowNumber) {
    left()[windowNumber] = std::chrono::steady_clock::now();
}

std::vector<int64_t> leavingWithin(double seconds) {
    const auto now = std::chrono::steady_clock::now();
    const auto span = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
    std::vector<int64_t> out;
    for (auto it = left().begin(); it != left().end();) {
        if (now - it->second >= span) {
            it = left().erase(it);
            continue;
        }
        out.push_back(it->first);
        ++it;
    }
    return out;
}

}  // namespace capture::app::ChromeWindows
