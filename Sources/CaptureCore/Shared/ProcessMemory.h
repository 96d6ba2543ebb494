#pragma once
// How the process's allocator holds memory it no longer uses. The tray process lives for weeks and
// is busy in bursts (a capture, an editor, the history): by default glibc gives every thread that
// allocates an arena of its own and keeps what those arenas freed, and lets large blocks of pixels
// come from the arenas once a few have been freed, so the resident size only ever grows.
//
// Thread: any.
//
//   ProcessMemory::limitRetention();   // first thing in main(), before any thread starts
//   ProcessMemory::releaseFreed();     // when the process falls idle

#include <functional>

namespace capture::ProcessMemory {

// At most four arenas, and blocks of 4 MB or more (a picture's pixels) mapped on their own and
// returned to the system when freed. Call before the first thread is started.
void limitRetention();

// Hands the free memory of every arena back to the system, after running every release added
// below. Costs a walk of the heap: for when the process has fallen idle, not for every free.
void releaseFreed();

// Work for releaseFreed to run first, for as long as the process lives: a cache kept for the next
// burst of work lets go of what it holds. Runs on the thread that calls releaseFreed.
void addIdleRelease(std::function<void()> release);

}  // namespace capture::ProcessMemory
