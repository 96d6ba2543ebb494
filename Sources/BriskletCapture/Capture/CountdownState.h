#pragma once
// The number a capture countdown shows, published to its view.

#include <QObject>

namespace capture::app {

class CountdownState : public QObject {
    Q_OBJECT
public:
    // Starts at `total`.
    explicit CountdownState(int total, QObject* parent = nullptr);

    int remaining() const { return remaining_; }
    int total() const { return total_; }
    void setRemaining(int remaining);
    // How much of the ring is drawn: remaining over total, 0 when the total is below 1.
    double progress() const;

signals:
    void remainingChanged(int remaining);

private:
    int remaining_;
    int total_;
};

}  // namespace capture::app
