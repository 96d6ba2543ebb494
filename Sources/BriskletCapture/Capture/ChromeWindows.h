#pragma once
// The window numbers of our own panels (overlays, selection toolbar, countdown, markup, notices,
// scrolling-capture panels): every window list and every display grab leaves them out, whatever
// the preferences say. Each panel inserts its number when shown (before its map request leaves)
// and removes it when it goes. Main thread only, but for shownNow().

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "CaptureCore/Shared/Concurrency.h"

namespace capture::app::ChromeWindows {

// The panels' own window ids (QWidget::winId()).
const std::set<int64_t>& numbers();
// The same, for a capture thread that reads them at every frame. Thread: any.
std::vector<uint32_t> shownNow();
bool contains(uint32_t windowNumber);
void insert(int64_t windowNumber);
void remove(int64_t windowNumber);

// A panel was just hidden. A compositing manager that fades windows out keeps showing it for a
// while after that; grabs in that while compose its area from the other windows.
void leaving(int64_t windowNumber);
// The panels hidden less than `seconds` ago.
std::vector<int64_t> leavingWithin(double seconds);
// Where the hiding times come from; null: the system clock.
void setClock(std::shared_ptr<Clock> clock);

}  // namespace capture::app::ChromeWindows
