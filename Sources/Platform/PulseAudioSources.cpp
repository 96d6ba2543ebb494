#include "Platform/PulseAudioSources.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

namespace capture::platform {

namespace {

struct Listing {
    PulseAudioSources* result;
    bool done = false;
    bool failed = false;
};

void onSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* listing = static_cast<Listing*>(userdata);
    if (eol != 0) {
        listing->failed = eol < 0;
        listing->done = true;
        return;
    }
    if (info->monitor_of_sink == PA_INVALID_INDEX)
        ++listing->result->inputs;
    else
        ++listing->result->monitors;
}

}  // namespace

PulseAudioSources PulseAudioSources::list(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    PulseAudioSources result;
    const auto deadline = Clock::now() + timeout;

    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) {
        result.error = "main loop";
        return result;
    }
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Brisklet Capture");
    pa_operation* operation = nullptr;
    Listing listing{&result};

    // One bounded turn of the loop; false once the deadline has passed.
    auto turn = [&]() -> bool {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0) return false;
        if (pa_mainloop_poll(loop) < 0) return false;
        return pa_mainloop_dispatch(loop) >= 0;
    };

    if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        result.error = context ? pa_strerror(pa_context_errno(context)) : "context";
    } else {
        bool timedOut = false;
        for (;;) {
            pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                result.error = pa_strerror(pa_context_errno(context));
                break;
            }
            if (!turn()) {
                timedOut = true;
                break;
            }
        }
        if (pa_context_get_state(context) == PA_CONTEXT_READY && !timedOut) {
            operation = pa_context_get_source_info_list(context, onSource, &listing);
            while (operation && !listing.done) {
                if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) break;
                if (!turn()) {
                    timedOut = true;
                    break;
                }
            }
            if (listing.done && !listing.failed)
                result.outcome = Outcome::listed;
            else if (!timedOut)
                result.error = pa_strerror(pa_context_errno(context));
        }
        if (timedOut) {
            result.outcome = Outcome::timedOut;
            result.error = "timed out";
        }
    }

    if (operation) {
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    if (result.outcome != Outcome::listed) {
        result.inputs = 0;
        result.monitors = 0;
    }
    return result;
}

}  // namespace capture::platform
