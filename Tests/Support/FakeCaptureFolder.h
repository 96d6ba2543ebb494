#pragma once
// A capture folder that answers from the test: found at once, or chosen through the dialog step,
// or an error. It counts its steps and remembers the thread each last ran on, so a test sees which
// of them reached the disk from the main thread.

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "BriskletCapture/Capture/CaptureFolder.h"

namespace capture::test {

struct FakeCaptureFolder {
    Url folder;
    std::exception_ptr error;  // thrown by the find step
    // The find step answers nothing, so the folder must be chosen: the dialog step answers
    // `folder`, or nothing when the user backs out.
    bool mustChoose = false;
    bool backsOut = false;
    // Runs inside the dialog step, as the dialog's own event loop runs other work.
    std::function<void()> whileChoosing;

    int finds() const {
        std::lock_guard lock(mutex_);
        return finds_;
    }
    int asks() const {
        std::lock_guard lock(mutex_);
        return asks_;
    }
    std::thread::id findThread() const {
        std::lock_guard lock(mutex_);
        return findThread_;
    }
    std::thread::id askThread() const {
        std::lock_guard lock(mutex_);
        return askThread_;
    }

    // Steps over this fake, which must outlive them.
    app::CaptureFolderSteps steps() {
        app::CaptureFolderSteps s;
        s.find = [this]() -> std::optional<Url> {
            std::exception_ptr thrown;
            bool choose = false;
            Url answer;
            {
                std::lock_guard lock(mutex_);
                ++finds_;
                findThread_ = std::this_thread::get_id();
                thrown = error;
                choose = mustChoose;
                answer = folder;
            }
            if (thrown) std::rethrow_exception(thrown);
            if (choose) return std::nullopt;
            return answer;
        };
        s.ask = [this]() -> std::optional<Url> {
            {
                std::lock_guard lock(mutex_);
                ++asks_;
                askThread_ = std::this_thread::get_id();
            }
            if (whileChoosing) whileChoosing();
            if (backsOut) return std::nullopt;
            return folder;
        };
        return s;
    }

private:
    mutable std::mutex mutex_;
    int finds_ = 0, asks_ = 0;
    std::thread::id findThread_, askThread_;
};

}  // namespace capture::test
