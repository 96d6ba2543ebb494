#pragma once
// How a capture source that ended by itself tells the user: a notice through the bus, posted to
// the main actor, so the source's own thread never waits on the interface.

#include <functional>
#include <string>

namespace capture::app {

using CaptureSourceNotice = std::function<void(const std::string& title, const std::string& detail)>;

// The bus's notice. Thread: main.
CaptureSourceNotice busNotice();
// Runs `notice` on the main actor; nothing when it is empty. Thread: any.
void postNotice(const CaptureSourceNotice& notice, std::string title, std::string detail);

}  // namespace capture::app
