#pragma once
// Element lookup over AT-SPI2 (libatspi). libatspi keeps process-wide state and is not thread-safe,
// so every call into it happens on one thread of its own, which runs its own GLib main context for
// the library's D-Bus traffic; callers on any thread hand it a request and wait with a deadline.
// An application that does not answer delays only that one request: each D-Bus call gets the time
// left until the request's deadline, and a caller never waits past it.

#include <memory>

#include "Platform/ElementLocator.h"

namespace capture::platform {

class AtSpiElementLocator : public ElementLocator {
public:
    // The one instance of the process; its thread starts at the first call.
    static std::shared_ptr<AtSpiElementLocator> shared();

    ~AtSpiElementLocator() override;
    AtSpiElementLocator(const AtSpiElementLocator&) = delete;
    AtSpiElementLocator& operator=(const AtSpiElementLocator&) = delete;

    // Finds the application by process id among those registered on the accessibility bus, the
    // top-level accessible of it under the point that best matches `window`, and walks from there
    // to the deepest accessible under the point. Joins the bus at first use, and while there is none
    // tries again at most every few seconds. libatspi cannot start over within a process, so once
    // the bus it joined goes away every lookup answers nothing until the program starts again.
    std::optional<Rect> elementAt(int32_t pid, Point point, const Rect& window,
                                  double timeoutSeconds) override;

private:
    AtSpiElementLocator();
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace capture::platform
