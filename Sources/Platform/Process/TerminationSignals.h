#pragma once
// SIGTERM, SIGINT and SIGHUP, delivered to the Qt main thread instead of ending the process on
// the spot, so the application can end its session cleanly (hot keys released, session marker
// removed) before it exits.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace capture::platform {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // One instance per process; `handler` runs on the main thread with the signal number.
    explicit TerminationSignals(std::function<void(int)> handler, QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    std::function<void(int)> handler_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace capture::platform
