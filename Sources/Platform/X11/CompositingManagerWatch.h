#pragma once
// Whether a compositing manager runs, followed as it starts and stops: the manager owns the X11
// selection _NET_WM_CM_S<screen>, and XFixes tells a client every time that selection gets a new
// owner or loses its owner (the manager exits or crashes). Translucent windows need a manager;
// without one their transparent pixels show black, so whatever makes such windows asks here and
// makes them again when the answer changes.
//
// One connection of its own to the X server, read on the Qt main loop. Main thread only.

#include <QObject>
#include <functional>
#include <memory>

namespace capture::platform {

class CompositingManagerWatch : public QObject {
    Q_OBJECT
public:
    // The application's watch over $DISPLAY; null when there is no X11 display or no XFixes.
    static CompositingManagerWatch* shared();

    // Watches the display `displayName` (null: $DISPLAY); check connected().
    explicit CompositingManagerWatch(const char* displayName = nullptr);
    ~CompositingManagerWatch() override;

    bool connected() const;
    // Asks the server now (one round trip) and remembers the answer.
    bool running();
    // The answer of the last question or notification, without asking.
    bool lastKnown() const { return running_; }

signals:
    // The selection changed owner: a manager started, stopped or was replaced.
    void changed(bool running);

private:
    void processEvents();

    struct State;
    std::unique_ptr<State> d_;
    bool running_ = false;
};

}  // namespace capture::platform
