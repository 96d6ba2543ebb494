#pragma once
// What the microphone and camera sources share: how one that ended by itself tells the user (a
// notice through the bus, posted to the main actor, so the source's own thread never waits on the
// interface), how a start runs on the source's queue, and how a stream is closed there.

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "CaptureCore/Shared/Concurrency.h"

namespace capture::app {

using CaptureSourceNotice = std::function<void(const std::string& title, const std::string& detail)>;

// The bus's notice. Thread: main.
CaptureSourceNotice busNotice();
// Runs `notice` on the main actor; nothing when it is empty. Thread: any.
void postNotice(const CaptureSourceNotice& notice, std::string title, std::string detail);

// Runs a source's start on its queue; the future resolves when `work` returns, or with what it threw.
template <class Work>
std::future<void> startOn(SerialQueue& queue, Work work) {
    auto promise = std::make_shared<std::promise<void>>();
    std::future<void> future = promise->get_future();
    queue.async([promise, work = std::move(work)]() mutable {
        try {
            work();
            promise->set_value();
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future;
}

// Hands a stream's last reference to the source's queue: closing a stream waits for its thread,
// which may be inside a handler waiting for the source's lock, so it is never closed in place.
template <class Stream>
void closeOn(SerialQueue& queue, std::shared_ptr<Stream> stream) {
    if (stream) queue.async([stream = std::move(stream)] {});
}

}  // namespace capture::app
