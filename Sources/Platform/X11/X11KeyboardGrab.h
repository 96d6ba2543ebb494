#pragma once
// The keyboard grab on Qt's own X11 connection, so that the grabbed keys reach the Qt window they
// are grabbed for. Without an X11 display every grab is refused.

#include <optional>

#include "Platform/KeyboardGrab.h"

namespace capture::platform {

class X11KeyboardGrab final : public KeyboardGrab {
public:
    X11KeyboardGrab() = default;
    ~X11KeyboardGrab() override;  // releases a grab still held
    X11KeyboardGrab(const X11KeyboardGrab&) = delete;
    X11KeyboardGrab& operator=(const X11KeyboardGrab&) = delete;

    bool grab(uint64_t window) override;
    void release() override;
    bool held() const override { return held_; }

private:
    bool held_ = false;
};

}  // namespace capture::platform
