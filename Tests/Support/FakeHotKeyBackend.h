#pragma once
// Hot keys without a desktop: registrations are kept in memory, combinations can be marked as
// held by another program, and press() plays a key press the way the system reports it.

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Platform/HotKeyBackend.h"

namespace capture::test {

class FakeHotKeyBackend : public platform::HotKeyBackend {
public:
    struct Registration {
        uint32_t keyCode;
        uint32_t modifiers;
        platform::HotKeyId id;
    };

    // Combinations another program holds: registering them is refused.
    std::set<std::pair<uint32_t, uint32_t>> heldElsewhere;
    // The keyboard mapping: native scan code to stored key code.
    std::map<uint32_t, uint32_t> scanCodes;

    std::optional<platform::HotKeyRef> registerHotKey(uint32_t keyCode, uint32_t modifiers,
                                                      platform::HotKeyId id) override {
        if (heldElsewhere.count({keyCode, modifiers}) || holds(keyCode, modifiers)) return std::nullopt;
        platform::HotKeyRef ref = next_++;
        live[ref] = {keyCode, modifiers, id};
        return ref;
    }
    void unregisterHotKey(platform::HotKeyRef ref) override { live.erase(ref); }
    void installHandler(Handler handler) override { handler_ = std::move(handler); }
    void removeHandler() override { handler_ = nullptr; }
    bool hasHandler() const override { return static_cast<bool>(handler_); }
    std::optional<uint32_t> keyCodeForScanCode(uint32_t scanCode) const override {
        auto it = scanCodes.find(scanCode);
        if (it == scanCodes.end()) return std::nullopt;
        return it->second;
    }

    bool holds(uint32_t keyCode, uint32_t modifiers) const {
        for (const auto& [ref, r] : live)
            if (r.keyCode == keyCode && r.modifiers == modifiers) return true;
        return false;
    }
    // The ids of the live registrations, in ascending order.
    std::vector<uint32_t> liveIds() const {
        std::set<uint32_t> ids;
        for (const auto& [ref, r] : live) ids.insert(r.id.id);
        return {ids.begin(), ids.end()};
    }
    // Reports a press of a registered combination to the handler; false when nothing holds it.
    bool press(uint32_t keyCode, uint32_t modifiers) {
        for (const auto& [ref, r] : live) {
            if (r.keyCode == keyCode && r.modifiers == modifiers) {
                if (handler_) handler_(r.id);
                return true;
            }
        }
        return false;
    }
    void pressId(platform::HotKeyId id) {
        if (handler_) handler_(id);
    }

    std::map<platform::HotKeyRef, Registration> live;

private:
    Handler handler_;
    platform::HotKeyRef next_ = 1;
};

}  // namespace capture::test
