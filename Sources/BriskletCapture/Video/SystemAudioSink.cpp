// The preview's sound through Qt Multimedia. QAudioSink lives on the main thread and pulls from a
// small ring that the player's audio thread fills; when the ring runs dry the device gets silence,
// so a pause or a seek never stalls the device and it never has to be reopened.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <QPointer>
#include <cstring>
#include <mutex>
#include <vector>

#include "BriskletCapture/Video/PreviewPlayer.h"

namespace capture::app {

namespace {

// Bytes shared by the audio thread (writer) and the device (reader on the main thread).
struct Ring {
    static constexpr int64_t kFrames = AudioSink::kSampleRate / 4;  // a quarter second
    std::mutex mutex;
    std::vector<int16_t> data = std::vector<int16_t>(size_t(kFrames) * AudioSink::kChannels);
    int64_t readAt = 0, filled = 0;  // in samples

    int64_t write(const int16_t* samples, int64_t frames) {
        std::lock_guard lock(mutex);
        const int64_t capacity = int64_t(data.size());
        const int64_t take = std::min(frames * AudioSink::kChannels, capacity - filled) / AudioSink::kChannels *
                             AudioSink::kChannels;
        for (int64_t i = 0; i < take; ++i) data[size_t((readAt + filled + i) % capacity)] = samples[i];
        filled += take;
        return take / AudioSink::kChannels;
    }
    int64_t read(char* out, int64_t bytes) {
        std::lock_guard lock(mutex);
        const int64_t capacity = int64_t(data.size());
        const int64_t samples = bytes / int64_t(sizeof(int16_t));
        const int64_t take = std::min(samples, filled);
        auto* target = reinterpret_cast<int16_t*>(out);
        for (int64_t i = 0; i < take; ++i) target[i] = data[size_t((readAt + i) % capacity)];
        std::memset(target + take, 0, size_t(samples - take) * sizeof(int16_t));
        readAt = (readAt + take) % capacity;
        filled -= take;
        return samples * int64_t(sizeof(int16_t));
    }
    int64_t queued() {
        std::lock_guard lock(mutex);
        return filled / AudioSink::kChannels;
    }
    void clear() {
        std::lock_guard lock(mutex);
        filled = 0;
    }
};

class RingDevice : public QIODevice {
public:
    explicit RingDevice(std::shared_ptr<Ring> ring) : ring_(std::move(ring)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 4096 + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override { return ring_->read(data, maxSize & ~qint64(3)); }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<Ring> ring_;
};

// The Qt objects of one sink. Thread: main.
struct Holder {
    QPointer<QAudioSink> sink;
    QMetaObject::Connection quitting;
    bool released = false;  // a device made after this would never be let go

    void release() {
        released = true;
        QObject::disconnect(quitting);
        if (QAudioSink* s = sink.data()) {
            // Stopped first: the sound system's thread no longer calls the ring once this returns.
            s->stop();
            delete s;
        }
    }
};

// Thread: open/write/flush/close on the audio thread; the Qt objects on the main thread.
class SystemAudioSink : public AudioSink {
public:
    SystemAudioSink() : ring_(std::make_shared<Ring>()) {}
    ~SystemAudioSink() override { close(); }

    bool open() override {
        if (opened_) return true;
        auto ring = ring_;
        auto* app = QCoreApplication::instance();
        if (!app) return false;
        // Made and started on the main thread, where Qt Multimedia wants it; without a device that
        // plays this format the ring simply fills and the preview plays silently.
        QMetaObject::invokeMethod(app, [app, ring, holder = holder_] {
            if (holder->released) return;
            QAudioFormat format;
            format.setSampleRate(kSampleRate);
            format.setChannelCount(kChannels);
            format.setSampleFormat(QAudioFormat::Int16);
            const QAudioDevice device = QMediaDevices::defaultAudioOutput();
            if (device.isNull() || !device.isFormatSupported(format)) return;
            auto* sink = new QAudioSink(device, format);
            auto* source = new RingDevice(ring);
            source->setParent(sink);
            sink->start(source);
            holder->sink = sink;
            // Quitting (a menu, a signal) may leave windows for the application's own end: the
            // stream stops while everything it reaches is still there.
            holder->quitting = QObject::connect(app, &QCoreApplication::aboutToQuit, app, [holder] { holder->release(); });
        });
        opened_ = true;
        return true;
    }
    int64_t write(const int16_t* samples, int64_t frames) override { return ring_->write(samples, frames); }
    int64_t queuedFrames() const override { return ring_->queued(); }
    void flush() override { ring_->clear(); }
    void close() override {
        if (!opened_) return;
        opened_ = false;
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [holder = holder_] { holder->release(); });
    }
    void release() override { holder_->release(); }

private:
    std::shared_ptr<Ring> ring_;
    std::shared_ptr<Holder> holder_ = std::make_shared<Holder>();
    bool opened_ = false;
};

}  // namespace

std::unique_ptr<AudioSink> makeSystemAudioSink() { return std::make_unique<SystemAudioSink>(); }

}  // namespace capture::app
