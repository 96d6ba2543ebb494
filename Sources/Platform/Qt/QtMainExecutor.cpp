#include "Platform/Qt/QtMainExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace capture::platform {

QtMainExecutor::QtMainExecutor() : context_(new QObject()) {
    if (auto* app = QCoreApplication::instance()) context_->moveToThread(app->thread());
}

QtMainExecutor::~QtMainExecutor() {
    // Work still queued for the context is dropped with it.
    context_->deleteLater();
}

void QtMainExecutor::post(std::function<void()> work) {
    QMetaObject::invokeMethod(
        context_, [work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

}  // namespace capture::platform
