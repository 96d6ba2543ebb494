#pragma once
// Hot keys on X11: a passive key grab on the root window for every combination, made on a
// connection of our own so it works whatever Qt's platform plugin is (also offscreen). Each
// combination is grabbed with the Lock, NumLock and ScrollLock variants so that those states never
// disable a hot key. A grab that another client already holds (BadAccess, caught by an X error
// trap) is a refusal. Key presses are read from the connection through a socket notifier on the
// Qt main thread.

#include <memory>

#include "Platform/HotKeyBackend.h"

namespace capture::platform {

class X11HotKeys final : public HotKeyBackend {
public:
    // Connects to `displayName` (nullptr: $DISPLAY). Without a display every registration is refused.
    explicit X11HotKeys(const char* displayName = nullptr);
    ~X11HotKeys() override;
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    bool connected() const;

    std::optional<HotKeyRef> registerHotKey(uint32_t keyCode, uint32_t modifiers, HotKeyId id) override;
    void unregisterHotKey(HotKeyRef ref) override;
    void installHandler(Handler handler) override;
    void removeHandler() override;
    bool hasHandler() const override;
    std::optional<uint32_t> keyCodeForScanCode(uint32_t scanCode) const override;

    // Reads and dispatches what the connection has received; the socket notifier calls this.
    void processEvents();

private:
    struct State;
    std::unique_ptr<State> d_;
};

}  // namespace capture::platform
