#include "BriskletCapture/Capture/ChromeWindows.h"

#include <map>
#include <mutex>

namespace capture::app::ChromeWindows {

namespace {
std::set<int64_t>& storage() {
    static std::set<int64_t> numbers;
    return numbers;
}
// A copy for other threads, changed with the set.
std::mutex& mirrorMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<uint32_t>& mirror() {
    static std::vector<uint32_t> numbers;
    return numbers;
}
void publish() {
    std::vector<uint32_t> copy;
    for (int64_t n : storage()) copy.push_back(uint32_t(n));
    std::lock_guard lock(mirrorMutex());
    mirror() = std::move(copy);
}
}  // namespace

const std::set<int64_t>& numbers() { return storage(); }

std::vector<uint32_t> shownNow() {
    std::lock_guard lock(mirrorMutex());
    return mirror();
}

bool contains(uint32_t windowNumber) { return storage().count(int64_t(windowNumber)) > 0; }

void insert(int64_t windowNumber) {
    if (storage().insert(windowNumber).second) publish();
}

void remove(int64_t windowNumber) {
    if (storage().erase(windowNumber) > 0) publish();
}

namespace {
std::map<int64_t, Date>& left() {
    static std::map<int64_t, Date> times;
    return times;
}
std::shared_ptr<Clock>& leavingClock() {
    static std::shared_ptr<Clock> clock = SystemClock::shared();
    return clock;
}
}  // namespace

void setClock(std::shared_ptr<Clock> clock) {
    leavingClock() = clock ? std::move(clock) : SystemClock::shared();
}

void leaving(int64_t windowNumber) {
    left()[windowNumber] = leavingClock()->now();
}

std::vector<int64_t> leavingWithin(double seconds) {
    const Date now = leavingClock()->now();
    std::vector<int64_t> out;
    for (auto it = left().begin(); it != left().end();) {
        if (!(now.secondsSince(it->second) < seconds)) {
            it = left().erase(it);
            continue;
        }
        out.push_back(it->first);
        ++it;
    }
    return out;
}

}  // namespace capture::app::ChromeWindows
