#pragma once
// A process-wide set of threads that help a caller through a list of tasks. The caller always
// works through the list itself and the helpers only take what is left, so a caller that is itself
// a helper (or a thread of any pool) never waits for a thread that is not coming: nothing can
// deadlock, and with every helper busy the work is merely done by fewer threads. The threads are
// started when first wanted and kept while work keeps coming (starting a dozen threads costs
// milliseconds on a busy machine, a large share of a 2 MP PNG save or an editor flattening); one
// that has had nothing to do for the idle timeout ends, so an idle process holds none.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace capture::HelperThreads {

// Runs task(i) for every i in [0, count), on the calling thread and on up to `helpers` helper
// threads, and returns once all have finished. The first exception a task throws is rethrown here
// after the others finished; tasks not yet begun then do not run.
void forEach(size_t count, int helpers, const std::function<void(size_t)>& task);

// Helper threads alive now.
size_t threadCount();
// How long a helper waits for work before it ends; 10 s unless changed (tests shorten it).
void setIdleTimeout(std::chrono::milliseconds timeout);

// Grows in a child process after each fork(): state behind a lock another thread may have held at
// the fork (a cache of its own) is made afresh when it differs from the value it was made at.
uint64_t forkGeneration();

}  // namespace capture::HelperThreads
