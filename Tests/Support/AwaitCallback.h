#pragma once
// Runs the event loop until an asynchronous call answers (or `timeoutMs` passes) and returns the
// answer. A late answer after the time-out is dropped safely.

#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace capture::test {

template <class T, class Start>
std::optional<T> awaitCallback(Start start, int timeoutMs = 5000) {
    struct State {
        std::optional<T> value;
        QEventLoop* loop = nullptr;
    };
    auto state = std::make_shared<State>();
    QEventLoop loop;
    state->loop = &loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    start(std::function<void(T)>([state](T value) {
        if (state->value) return;
        state->value = std::move(value);
        if (state->loop) state->loop->quit();
    }));
    if (!state->value) loop.exec();
    state->loop = nullptr;
    return state->value;
}

}  // namespace capture::test
