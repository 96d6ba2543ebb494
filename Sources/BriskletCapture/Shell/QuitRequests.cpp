#include "BriskletCapture/Shell/QuitRequests.h"

#include <QCoreApplication>
#include <QEvent>

#include "BriskletCapture/AppDelegate.h"

namespace capture::app {

bool QuitRequests::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        // The delegate ends the loop itself once the check and the teardown have run.
        if (auto delegate = delegate_.lock()) delegate->requestTermination();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace capture::app
