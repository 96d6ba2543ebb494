#pragma once
// What the recording bar shows and what its buttons do: whether the recording is paused, the
// elapsed time as shown ("00:00"), and the four actions. The recording controller sets the
// actions once when it binds its models, `paused` on pause and resume, and `elapsed` from the
// recording clock; until then the buttons do nothing.
//
// Thread: main.

#include <QObject>
#include <QString>
#include <functional>

namespace capture::app {

class RecordingBarModel : public QObject {
    Q_OBJECT
public:
    explicit RecordingBarModel(QObject* parent = nullptr) : QObject(parent) {}

    bool paused() const { return paused_; }
    void setPaused(bool paused);
    const QString& elapsed() const { return elapsed_; }
    void setElapsed(const QString& elapsed);

    // Pause or resume; restart; delete the recording; stop and save it. No-ops until set.
    std::function<void()> togglePause = [] {};
    std::function<void()> restart = [] {};
    std::function<void()> deleteRecording = [] {};
    std::function<void()> stop = [] {};

signals:
    void pausedChanged(bool paused);
    void elapsedChanged(const QString& elapsed);

private:
    bool paused_ = false;
    QString elapsed_ = QStringLiteral("00:00");
};

}  // namespace capture::app
