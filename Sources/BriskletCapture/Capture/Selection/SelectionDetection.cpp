#include "BriskletCapture/Capture/Selection/SelectionDetection.h"

#include <limits>
#include <utility>

#include "BriskletCapture/Capture/Selection/ElementProbe.h"
#include "BriskletCapture/Shell/Permissions.h"

namespace capture::app {

namespace {

class PoolExecutor : public Executor {
public:
    void post(std::function<void()> work) override { TaskPool::shared().run(std::move(work)); }
};

class MainActorExecutor : public Executor {
public:
    void post(std::function<void()> work) override { MainActor::post(std::move(work)); }
};

// The owning process of a window, when it is one whose id means something here.
std::optional<int32_t> ownerOf(const ScreenSource::Window& window) {
    const auto& pid = window.source.pid;
    if (!window.source.local || !pid || *pid <= 0 || *pid > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(*pid);
}

}  // namespace

struct SelectionDetection::Query {
    CancellationToken token;
    std::shared_ptr<TimerHandle> rest;

    void cancel() const {
        token.cancel();
        if (rest) rest->cancel();
    }
};

struct SelectionDetection::State {
    Services services;
    std::function<void()> update;
    std::optional<Rect> element;
    std::shared_ptr<Query> elementQuery;
    std::optional<bool> trusted;
    bool finished = false;

    void cancelQuery() {
        if (elementQuery) elementQuery->cancel();
        elementQuery.reset();
    }
};

SelectionDetection::Services SelectionDetection::standard(std::shared_ptr<Scheduler> scheduler) {
    Services s;
    s.scheduler = std::move(scheduler);
    s.background = std::make_shared<PoolExecutor>();
    s.main = std::make_shared<MainActorExecutor>();
    s.accessibilityTrusted = [] { return Permissions::shared().accessibilityTrusted(); };
    s.space = [] { return ScreenSource::geometry(); };
    s.probe = ElementProbe::rect;
    return s;
}

SelectionDetection::SelectionDetection(Services services, std::function<void()> update)
    : state_(std::make_shared<State>()) {
    state_->services = std::move(services);
    state_->update = std::move(update);
}

SelectionDetection::~SelectionDetection() {
    finish();
}

std::optional<ScreenSource::Window> SelectionDetection::windowUnder(
    const std::vector<ScreenSource::Window>& windows, Point point) {
    for (const ScreenSource::Window& window : windows)
        if (window.rect.contains(point)) return window;
    return std::nullopt;
}

void SelectionDetection::queryElement(const Move& move) {
    State& s = *state_;
    if (s.finished) return;
    std::optional<ScreenSource::Window> window;
    std::optional<int32_t> pid;
    bool wanted = move.preferences.autoDetectWindows && move.preferences.detectElements &&
                  !move.selectingWindow && move.idle;
    if (wanted) window = windowUnder(move.windows, move.pointer);
    if (window) pid = ownerOf(*window);
    if (pid) {
        if (!s.trusted) s.trusted = s.services.accessibilityTrusted && s.services.accessibilityTrusted();
        wanted = *s.trusted;
    } else {
        wanted = false;
    }
    if (!wanted) {
        s.element.reset();
        return;
    }
    // Inside the known element nothing new can be learnt.
    if (s.element && s.element->contains(move.pointer)) return;
    s.cancelQuery();

    auto query = std::make_shared<Query>();
    s.elementQuery = query;
    std::weak_ptr<State> weak = state_;
    Point pointer = move.pointer;
    Rect within = window->rect;
    int32_t process = *pid;
    CancellationToken token = query->token;
    query->rest = s.services.scheduler->schedule(kRestSeconds, [weak, token, process, pointer, within] {
        auto state = weak.lock();
        if (!state || token.isCancelled()) return;
        // Read when the pointer has rested, not at every move.
        platform::ScreenGeometry space =
            state->services.space ? state->services.space() : platform::ScreenGeometry({});
        Probe probe = state->services.probe;
        std::shared_ptr<Executor> main = state->services.main;
        state->services.background->post([weak, token, probe, main, process, pointer,
                                          space = std::move(space), within] {
            // A lookup overtaken before it started is not worth a message to another application.
            if (token.isCancelled()) return;
            std::optional<Rect> found = probe ? probe(process, pointer, space, within) : std::nullopt;
            main->post([weak, token, found] {
                auto state = weak.lock();
                if (!state || state->finished || token.isCancelled()) return;
                state->element = found;
                state->elementQuery.reset();
                if (state->update) state->update();
            });
        });
    });
}

const std::optional<Rect>& SelectionDetection::element() const {
    return state_->element;
}

bool SelectionDetection::querying() const {
    return state_->elementQuery != nullptr;
}

void SelectionDetection::finish() {
    state_->finished = true;
    state_->cancelQuery();
}

}  // namespace capture::app
