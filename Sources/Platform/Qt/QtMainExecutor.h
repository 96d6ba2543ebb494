#pragma once
// The main actor of the application: work posted from any thread runs on the Qt main thread, in
// the order it was posted, from the event loop.

#include <QObject>
#include <QPointer>
#include <functional>

#include "CaptureCore/Shared/Concurrency.h"

namespace capture::platform {

class QtMainExecutor : public Executor {
public:
    // Create on the main thread, after the application object.
    QtMainExecutor();
    ~QtMainExecutor() override;
    void post(std::function<void()> work) override;

private:
    QObject* context_;  // lives on the main thread; posted work runs in its thread
};

}  // namespace capture::platform
