#pragma once

#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

namespace capture::platform {

// Ends a record stream, its context and the threaded main loop they run on, in the order libpulse
// needs: callbacks are cleared under the loop's lock first, so none of them can run into an owner
// that is going away, and the loop's thread is stopped only after the lock is given back. Any of
// the three may already be null; all three are null afterwards.
inline void closePulseCapture(pa_threaded_mainloop*& loop, pa_context*& context, pa_stream*& stream) {
    if (!loop) return;
    pa_threaded_mainloop_lock(loop);
    if (stream) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
}

}  // namespace capture::platform
