#include "BriskletCapture/Capture/ChromeWindows.h"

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

}  // namespace capture::app::ChromeWindows
