#include "Platform/Pulse/PulseSourceList.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>

namespace capture::platform {

namespace {

PulseSource sourceOf(const pa_source_info& info) {
    PulseSource source;
    source.name = info.name ? info.name : "";
    source.description = info.description && *info.description ? info.description : source.name;
    source.monitor = info.monitor_of_sink != PA_INVALID_INDEX;
    source.channels = info.sample_spec.channels;
    return source;
}

// One listing in flight: the server's default source first, then every source.
struct Listing {
    PulseSourceList list;
    int pending = 0;
    bool failed = false;
    std::function<void(Listing&)> done;
};

void onServer(pa_context*, const pa_server_info* info, void* userdata) {
    auto* listing = static_cast<Listing*>(userdata);
    if (info && info->default_source_name) listing->list.defaultSource = info->default_source_name;
    if (!info) listing->failed = true;
    if (--listing->pending == 0 && listing->done) listing->done(*listing);
}

void onSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* listing = static_cast<Listing*>(userdata);
    if (eol == 0) {
        listing->list.sources.push_back(sourceOf(*info));
        return;
    }
    if (eol < 0) listing->failed = true;
    if (--listing->pending == 0 && listing->done) listing->done(*listing);
}

// Starts both queries; false when the context would not take them.
bool beginListing(pa_context* context, Listing& listing) {
    listing.pending = 2;
    pa_operation* server = pa_context_get_server_info(context, onServer, &listing);
    if (!server) return false;
    pa_operation_unref(server);
    pa_operation* sources = pa_context_get_source_info_list(context, onSource, &listing);
    if (!sources) {
        listing.pending = 1;  // the server answer still comes
        listing.failed = true;
        return true;
    }
    pa_operation_unref(sources);
    return true;
}

}  // namespace

std::vector<PulseSource> PulseSourceList::inputs() const {
    std::vector<PulseSource> result;
    std::copy_if(sources.begin(), sources.end(), std::back_inserter(result),
                 [](const PulseSource& s) { return !s.monitor; });
    return result;
}

PulseSourceList PulseSourceList::take(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    PulseSourceList result;

    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) {
        result.error = "main loop";
        return result;
    }
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Brisklet Capture");
    Listing listing;
    bool finished = false;
    listing.done = [&](Listing&) { finished = true; };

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
        bool ready = false;
        for (;;) {
            pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state) || !turn()) break;
        }
        if (!ready) {
            const int code = pa_context_errno(context);
            result.denied = code == PA_ERR_ACCESS;
            result.timedOut = PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
            result.error = result.timedOut ? "timed out" : pa_strerror(code);
        } else if (beginListing(context, listing)) {
            while (!finished && PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && turn()) {
            }
            if (finished && !listing.failed) {
                result = std::move(listing.list);
                result.reached = true;
            } else {
                result.timedOut = !finished && PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
                result.error = result.timedOut ? "timed out" : pa_strerror(pa_context_errno(context));
            }
        }
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    // The callbacks of a listing cut short refer to `listing`; the loop goes before it does.
    pa_mainloop_free(loop);
    return result;
}

// Everything below runs on the threaded main loop's thread, or under its lock.
struct PulseSourceWatch::State {
    Handler onChange;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_time_event* retry = nullptr;
    std::unique_ptr<Listing> listing;  // the listing in flight
    bool again = false;                // a change came while listing
    bool closing = false;

    void connect() {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        context = pa_context_new(api, "Brisklet Capture");
        if (!context) return scheduleRetry();
        pa_context_set_state_callback(context, &State::onState, this);
        pa_context_set_subscribe_callback(context, &State::onEvent, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) fail();
    }

    void dropContext() {
        if (!context) return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    void fail() {
        PulseSourceList lost;
        const int code = context ? pa_context_errno(context) : PA_ERR_INTERNAL;
        lost.denied = code == PA_ERR_ACCESS;
        lost.error = pa_strerror(code);
        dropContext();
        // A listing still in flight answers into nothing once its context is gone.
        if (listing) listing->done = nullptr;
        retired.push_back(std::move(listing));
        again = false;
        if (!closing) onChange(lost);
        scheduleRetry();
    }

    void scheduleRetry() {
        if (closing) return;
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        timeval when{};
        pa_timeval_add(pa_gettimeofday(&when), 2 * PA_USEC_PER_SEC);
        if (retry)
            api->time_restart(retry, &when);
        else
            retry = api->time_new(api, &when, &State::onRetry, this);
    }

    void refresh() {
        if (listing) {
            again = true;
            return;
        }
        listing = std::make_unique<Listing>();
        listing->done = [this](Listing& finished) {
            PulseSourceList list = std::move(finished.list);
            const bool failed = finished.failed;
            // This listing is still running its callback: retire it and free the ones before it.
            retired.clear();
            retired.push_back(std::move(listing));
            if (!failed) {
                list.reached = true;
                onChange(list);
            }
            if (again) {
                again = false;
                refresh();
            }
        };
        if (!beginListing(context, *listing)) fail();
    }

    static void onState(pa_context* c, void* userdata) {
        auto* self = static_cast<State*>(userdata);
        switch (pa_context_get_state(c)) {
            case PA_CONTEXT_READY: {
                self->retired.clear();
                pa_operation* op = pa_context_subscribe(
                    c, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
                    nullptr, nullptr);
                if (op) pa_operation_unref(op);
                self->refresh();
                break;
            }
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                self->fail();
                break;
            default:
                break;
        }
    }

    static void onEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* userdata) {
        static_cast<State*>(userdata)->refresh();
    }

    static void onRetry(pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
        auto* self = static_cast<State*>(userdata);
        self->retired.clear();
        if (!self->closing && !self->context) self->connect();
    }

    // Listings that finished or were cut off, freed when no libpulse callback can be inside them.
    std::vector<std::unique_ptr<Listing>> retired;
};

PulseSourceWatch::PulseSourceWatch(Handler onChange) : state_(std::make_unique<State>()) {
    state_->onChange = std::move(onChange);
    state_->loop = pa_threaded_mainloop_new();
    if (!state_->loop) return;
    pa_threaded_mainloop_set_name(state_->loop, "pulse-sources");
    pa_threaded_mainloop_lock(state_->loop);
    state_->connect();
    pa_threaded_mainloop_unlock(state_->loop);
    pa_threaded_mainloop_start(state_->loop);
}

PulseSourceWatch::~PulseSourceWatch() {
    if (!state_->loop) return;
    pa_threaded_mainloop_lock(state_->loop);
    state_->closing = true;
    state_->dropContext();
    if (state_->retry) {
        pa_threaded_mainloop_get_api(state_->loop)->time_free(state_->retry);
        state_->retry = nullptr;
    }
    pa_threaded_mainloop_unlock(state_->loop);
    pa_threaded_mainloop_stop(state_->loop);
    pa_threaded_mainloop_free(state_->loop);
}

}  // namespace capture::platform
