#include "Platform/Desktop/AtSpiElementLocator.h"

// libatspi before anything else: GLib's headers must not meet other libraries' macros.
#include <atspi/atspi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "CaptureCore/Shared/Diagnostics.h"

namespace capture::platform {

namespace {

using Steady = std::chrono::steady_clock;

// Bounds on what other processes may make us walk through.
constexpr int kMaxApplications = 512;
constexpr int kMaxTopLevels = 64;
constexpr int kMaxDepth = 64;
// While the bus is missing, joining it is tried again no sooner than this.
constexpr auto kReconnectDelay = std::chrono::seconds(5);
// How long past its deadline a caller waits for the worker to hand over a finished answer.
constexpr auto kHandOver = std::chrono::milliseconds(20);

// One GObject reference.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : p_(p) {}
    ~Ref() { reset(); }
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) reset(std::exchange(other.p_, nullptr));
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset(T* p = nullptr) {
        if (p_) g_object_unref(p_);
        p_ = p;
    }

private:
    T* p_ = nullptr;
};

// The error out-parameter of one libatspi call at a time.
class Error {
public:
    ~Error() { clear(); }
    GError** out() {
        clear();
        return &error_;
    }
    bool failed() const { return error_ != nullptr; }

private:
    void clear() {
        if (error_) g_error_free(error_);
        error_ = nullptr;
    }
    GError* error_ = nullptr;
};

// The time a request has left, handed to each D-Bus call that libatspi makes for it.
class Budget {
public:
    explicit Budget(Steady::time_point deadline) : deadline_(deadline) {}
    bool next() const {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Steady::now()).count();
        if (left <= 0) return false;
        // A start-up allowance of 0 keeps libatspi from granting young applications 15 seconds.
        atspi_set_timeout(int(std::min<long long>(left, INT_MAX)), 0);
        return true;
    }

private:
    Steady::time_point deadline_;
};

struct Request {
    int32_t pid = 0;
    Point point;
    Rect window;
    Steady::time_point deadline;

    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::optional<Rect> result;
};

std::optional<Rect> extentsOf(AtspiAccessible* accessible, const Budget& budget) {
    if (!budget.next()) return std::nullopt;
    Ref<AtspiComponent> component(atspi_accessible_get_component_iface(accessible));
    if (!component || !budget.next()) return std::nullopt;
    Error error;
    AtspiRect* r = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out());
    if (!r) return std::nullopt;
    Rect extents(r->x, r->y, r->width, r->height);
    g_free(r);
    // Failed calls come back as a rectangle of -1s.
    if (error.failed() || extents.size.width < 0 || extents.size.height < 0) return std::nullopt;
    return extents;
}

bool containsPixel(const Rect& r, int x, int y) {
    return x >= r.origin.x && x < r.origin.x + r.size.width && y >= r.origin.y &&
           y < r.origin.y + r.size.height;
}

double area(const Rect& r) {
    return r.isEmpty() ? 0 : r.width() * r.height();
}

// How well a top-level's extents match the window the point lies in: overlap over union.
double match(const Rect& extents, const Rect& window) {
    double overlap = area(extents.intersection(window));
    double total = area(extents) + area(window) - overlap;
    return total > 0 ? overlap / total : 0;
}

int pixel(double v) {
    double f = std::floor(v);
    return f <= double(INT_MIN) ? INT_MIN : f >= double(INT_MAX) ? INT_MAX : int(f);
}

}  // namespace

struct AtSpiElementLocator::Worker {
    Worker() : context(g_main_context_new()), parking(g_main_context_new()), thread([this] { run(); }) {}

    ~Worker() {
        quit.store(true);
        g_main_context_wakeup(context);
        thread.join();
        g_main_context_unref(context);
        g_main_context_unref(parking);
    }

    void post(std::function<void()> work) {
        auto* item = new std::function<void()>(std::move(work));
        g_main_context_invoke_full(
            context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            item, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    void run() {
        g_main_context_push_thread_default(context);
        while (!quit.load()) {
            g_main_context_iteration(context, TRUE);
            if (connected) keepHome();
        }
        desktop.reset();
        g_main_context_pop_thread_default(context);
    }

    void serve(Request& request) {
        std::optional<Rect> result;
        if (Steady::now() < request.deadline) result = locate(request);
        {
            std::lock_guard lock(request.mutex);
            request.done = true;
            request.result = result;
        }
        request.answered.notify_all();
    }

    // libatspi puts a connection it opens straight to an application onto the process's default main
    // context, which the application's event loop runs on another thread; moving every connection
    // away and back makes the library hook all of them onto this thread's context again.
    void rehomeAll() {
        atspi_set_main_context(parking);
        atspi_set_main_context(context);
    }

    // After each turn of the loop: a new direct connection of an application means a new rehoming.
    void keepHome() {
        if (!desktop || !desktop.get()->children) return;
        GPtrArray* apps = desktop.get()->children;
        std::set<std::string> direct;
        bool fresh = false;
        for (guint i = 0; i < apps->len; ++i) {
            auto* app = static_cast<AtspiAccessible*>(g_ptr_array_index(apps, i));
            AtspiApplication* owner = app ? app->parent.app : nullptr;
            if (!owner || !owner->bus || owner->bus == bus || !owner->bus_name) continue;
            direct.insert(owner->bus_name);
            if (!homed.count(owner->bus_name)) fresh = true;
        }
        if (fresh) rehomeAll();
        homed = std::move(direct);
    }

    bool connect() {
        if (connected) {
            if (dbus_connection_get_is_connected(bus)) return true;
            // libatspi cannot start over within one process: after atspi_exit it keeps the registry's
            // disposed entry and never lists an application again. So detection ends here.
            desktop.reset();
            homed.clear();
            pids.clear();
            connected = false;
            gone = true;
            logEvent("capture", "accessibility bus went away; element detection is off until the next start",
                     Diagnostics::Level::warning);
        }
        if (gone) return false;
        Steady::time_point now = Steady::now();
        if (now < nextAttempt) return false;
        nextAttempt = now + kReconnectDelay;
        // Finding and joining the bus can block on a session bus or X server that does not answer; it
        // happens here, before libatspi hooks the connection onto any main context. While there is no
        // bus the library is left untouched, so a later attempt starts clean.
        if (!atspi_get_a11y_bus()) return false;
        // With this thread's context named first, whatever the library defers while it starts up is
        // queued here; afterwards the connection it attached to the default context comes back too.
        rehomeAll();
        int status = atspi_init();
        if (status != 0 && status != 1) {
            atspi_exit();
            return false;
        }
        rehomeAll();
        bus = atspi_get_a11y_bus();
        connected = bus != nullptr;
        return connected;
    }

    Ref<AtspiAccessible> application(int32_t pid, const Budget& budget) {
        Error error;
        if (!budget.next()) return {};
        int count = atspi_accessible_get_child_count(desktop.get(), error.out());
        if (error.failed() || count <= 0) return {};
        count = std::min(count, kMaxApplications);
        std::map<std::string, int32_t> seen;
        Ref<AtspiAccessible> found;
        int i = 0;
        for (; i < count && !found; ++i) {
            if (!budget.next()) return {};
            Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, error.out()));
            AtspiApplication* owner = app ? app.get()->parent.app : nullptr;
            if (!owner || !owner->bus_name) continue;
            std::string name = owner->bus_name;
            auto known = pids.find(name);
            int32_t process = 0;
            if (known != pids.end()) {
                process = known->second;
            } else {
                guint id = atspi_accessible_get_process_id(app.get(), error.out());
                if (error.failed()) continue;
                process = int32_t(id);
            }
            seen[name] = process;
            if (process == pid) found = std::move(app);
        }
        // A full pass knows every application there is: names of those that left are dropped (the
        // bus never hands a unique name out twice, so a kept one can only be stale, never wrong).
        if (i == count && !found)
            pids = std::move(seen);
        else
            pids.merge(seen);
        return found;
    }

    // The top-level accessible of the application under the point; among several (a dialog over its
    // window), the one whose extents best match the window the point lies in.
    Ref<AtspiAccessible> topLevel(AtspiAccessible* app, int x, int y, const Rect& window,
                                  const Budget& budget) {
        Error error;
        if (!budget.next()) return {};
        int count = atspi_accessible_get_child_count(app, error.out());
        if (error.failed() || count <= 0) return {};
        count = std::min(count, kMaxTopLevels);
        Ref<AtspiAccessible> best;
        double bestMatch = -1;
        for (int i = 0; i < count; ++i) {
            if (!budget.next()) return {};
            Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(app, i, error.out()));
            if (!child) continue;
            std::optional<Rect> extents = extentsOf(child.get(), budget);
            if (!extents || !containsPixel(*extents, x, y)) continue;
            double m = match(*extents, window);
            if (m > bestMatch) {
                bestMatch = m;
                best = std::move(child);
            }
        }
        return best;
    }

    std::optional<Rect> locate(const Request& request) {
        Budget budget(request.deadline);
        if (!connect() || !budget.next()) return std::nullopt;
        if (!desktop) desktop.reset(atspi_get_desktop(0));
        if (!desktop) return std::nullopt;
        Ref<AtspiAccessible> app = application(request.pid, budget);
        if (!app) return std::nullopt;
        int x = pixel(request.point.x), y = pixel(request.point.y);
        Ref<AtspiAccessible> current = topLevel(app.get(), x, y, request.window, budget);
        if (!current) return std::nullopt;
        // Toolkits answer with the child under the point, not the deepest descendant: walk down.
        std::set<AtspiAccessible*> visited{current.get()};
        for (int depth = 0; depth < kMaxDepth; ++depth) {
            if (!budget.next()) return std::nullopt;
            Ref<AtspiComponent> component(atspi_accessible_get_component_iface(current.get()));
            if (!component || !budget.next()) break;
            Error error;
            Ref<AtspiAccessible> next(atspi_component_get_accessible_at_point(
                component.get(), x, y, ATSPI_COORD_TYPE_SCREEN, error.out()));
            if (error.failed() || !next || visited.count(next.get())) break;
            visited.insert(next.get());
            current = std::move(next);
        }
        return extentsOf(current.get(), budget);
    }

    GMainContext* context;
    // Never run: connections pass through it so that the library hooks them up anew.
    GMainContext* parking;
    std::atomic<bool> quit{false};

    // Used on the worker thread only.
    bool connected = false;
    bool gone = false;  // the bus we were connected to went away
    DBusConnection* bus = nullptr;
    Ref<AtspiAccessible> desktop;
    Steady::time_point nextAttempt{};
    std::set<std::string> homed;
    std::map<std::string, int32_t> pids;  // by unique bus name

    std::thread thread;  // last: starts once everything above is ready
};

std::shared_ptr<AtSpiElementLocator> AtSpiElementLocator::shared() {
    // Kept to the very end of the process: joining its thread at exit could wait on a bus that does
    // not answer, and the library's state outlives any one lookup anyway.
    static auto* instance = new std::shared_ptr<AtSpiElementLocator>(new AtSpiElementLocator());
    return *instance;
}

AtSpiElementLocator::AtSpiElementLocator() : worker_(std::make_unique<Worker>()) {}

AtSpiElementLocator::~AtSpiElementLocator() = default;

std::optional<Rect> AtSpiElementLocator::elementAt(int32_t pid, Point point, const Rect& window,
                                                   double timeoutSeconds) {
    if (pid <= 0 || !(timeoutSeconds > 0) || !std::isfinite(point.x) || !std::isfinite(point.y))
        return std::nullopt;
    auto request = std::make_shared<Request>();
    request->pid = pid;
    request->point = point;
    request->window = window;
    request->deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                            std::chrono::duration<double>(std::min(timeoutSeconds, 60.0)));
    Worker* worker = worker_.get();
    worker->post([worker, request] { worker->serve(*request); });
    std::unique_lock lock(request->mutex);
    request->answered.wait_until(lock, request->deadline + kHandOver, [&] { return request->done; });
    return request->done ? request->result : std::nullopt;
}

}  // namespace capture::platform
