#include "CaptureCore/Shared/Shortcuts/SystemShortcuts.h"

#include <cmath>
#include <limits>

namespace capture {

namespace {

constexpr int64_t kNoKey = 65535;

// A number that holds a whole value representable as a 64-bit integer; Booleans are not numbers.
std::optional<int64_t> integerValue(const Json& j) {
    if (j.is_number_unsigned()) {
        uint64_t v = j.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(v);
    }
    if (j.is_number_integer()) return j.get<int64_t>();
    if (j.is_number_float()) {
        double d = j.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2e18 || d > 9.2e18) return std::nullopt;
        return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

void apply(const Json& entry, SystemShortcuts::Hotkey& key) {
    if (auto it = entry.find("enabled"); it != entry.end()) {
        if (it->is_boolean())
            key.enabled = it->get<bool>();
        else if (auto n = integerValue(*it))
            key.enabled = *n != 0;
    }
    auto value = entry.find("value");
    if (value == entry.end() || !value->is_object()) return;
    auto parameters = value->find("parameters");
    if (parameters == value->end() || !parameters->is_array() || parameters->size() < 3) return;
    std::vector<int64_t> numbers;
    for (const auto& element : *parameters) {
        auto n = integerValue(element);
        if (!n) return;
        numbers.push_back(*n);
    }
    if (numbers[1] == kNoKey) return;
    key.keyCode = numbers[1];
    key.modifierFlags = numbers[2];
}

}  // namespace

namespace SystemShortcuts {

const std::vector<Hotkey>& defaults() {
    static const std::vector<Hotkey> table{
        {28, 20, kShiftFlag | kCommandFlag, true, "화면을 파일로 저장"},
        {29, 20, kShiftFlag | kControlFlag | kCommandFlag, true, "화면을 클립보드로 복사"},
        {30, 21, kShiftFlag | kCommandFlag, true, "선택 영역을 파일로 저장"},
        {31, 21, kShiftFlag | kControlFlag | kCommandFlag, true, "선택 영역을 클립보드로 복사"},
        {184, 23, kShiftFlag | kCommandFlag, true, "스크린샷 및 기록 옵션"},
    };
    return table;
}

std::vector<Hotkey> current(const SymbolicHotKeySource& source) {
    std::optional<Json> dictionary = source.symbolicHotKeys();
    if (dictionary && !dictionary->is_object()) dictionary.reset();
    return screenshotKeys(dictionary);
}

std::vector<Hotkey> screenshotKeys(const std::optional<Json>& dictionary) {
    std::vector<Hotkey> keys = defaults();
    if (!dictionary || !dictionary->is_object()) return keys;
    for (auto& key : keys) {
        auto entry = dictionary->find(std::to_string(key.id));
        if (entry == dictionary->end() || !entry->is_object()) continue;
        apply(*entry, key);
    }
    return keys;
}

int64_t flagsFromCarbon(uint32_t carbonModifiers) {
    int64_t flags = 0;
    if (carbonModifiers & kCarbonCommand) flags |= kCommandFlag;
    if (carbonModifiers & kCarbonShift) flags |= kShiftFlag;
    if (carbonModifiers & kCarbonOption) flags |= kOptionFlag;
    if (carbonModifiers & kCarbonControl) flags |= kControlFlag;
    return flags;
}

std::vector<Hotkey> conflicts(const std::vector<AppKey>& appKeys, const std::vector<Hotkey>& system) {
    std::vector<Hotkey> colliding;
    for (const auto& key : system) {
        if (!key.enabled) continue;
        const int64_t modifiers = key.modifierFlags & kDeviceIndependentMask;
        for (const auto& app : appKeys) {
            if (static_cast<int64_t>(app.keyCode) == key.keyCode &&
                flagsFromCarbon(app.carbonModifiers) == modifiers) {
                colliding.push_back(key);
                break;
            }
        }
    }
    return colliding;
}

}  // namespace SystemShortcuts
}  // namespace capture
