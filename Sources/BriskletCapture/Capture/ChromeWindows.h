#pragma once
// The window numbers of our own panels (overlays, selection toolbar, countdown, markup, notices,
// scrolling-capture panels): every window list and every display grab leaves them out, whatever
// the preferences say. Each panel inserts its number when shown and removes it when it goes.
// Main thread only.

#include <cstdint>
#include <set>

namespace capture::app::ChromeWindows {

// The panels' own window ids (QWidget::winId()).
const std::set<int64_t>& numbers();
bool contains(uint32_t windowNumber);
void insert(int64_t windowNumber);
void remove(int64_t windowNumber);

}  // namespace capture::app::ChromeWindows
