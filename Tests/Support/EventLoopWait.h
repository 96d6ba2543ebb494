#pragma once
// Waits that keep the Qt event loop running, so posted main-thread work and signals arrive while a
// test waits for them. Header-only.

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace capture::test {

// Runs the event loop until `done` answers true; false after `ms` milliseconds.
inline bool waitForEvents(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Runs the event loop for `ms` milliseconds.
inline void settleEvents(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

}  // namespace capture::test
