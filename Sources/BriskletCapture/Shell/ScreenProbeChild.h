#pragma once
// Asks a fresh process whether it could read the screen: the program is started in its probe mode
// and its exit status is the answer. The wait never blocks the caller's event loop.

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

namespace capture::app {

class ScreenProbeChild {
public:
    virtual ~ScreenProbeChild() = default;
    // `done` runs once, on the thread that called run(), with true only for exit status 0.
    virtual void run(std::function<void(bool)> done) = 0;
};

class ProcessScreenProbe : public QObject, public ScreenProbeChild {
    Q_OBJECT
public:
    ProcessScreenProbe(QString program, QStringList arguments,
                       std::chrono::milliseconds deadline = std::chrono::milliseconds(800),
                       QObject* parent = nullptr);
    // Our own executable with "--check-screen".
    static std::shared_ptr<ProcessScreenProbe> ownExecutable();
    // Children still running are killed; their answers are dropped.
    ~ProcessScreenProbe() override;

    void run(std::function<void(bool)> done) override;

private:
    QString program_;
    QStringList arguments_;
    std::chrono::milliseconds deadline_;
};

}  // namespace capture::app
