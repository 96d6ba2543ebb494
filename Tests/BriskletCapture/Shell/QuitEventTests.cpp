#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "BriskletCapture/Shell/QuitRequests.h"
#include "Shell.h"

using namespace capture;
using capture::test::Shell;

// QCoreApplication::quit() during a recording must not end the event loop.
TEST(QuitEvent, TheApplicationsQuitGoesThroughTheCheck) {
    for (auto state : {app::RecordingState::recording, app::RecordingState::idle}) {
        Shell s;
        app::AppDependencies d = s.dependencies();
        d.exitApplication = [] { QCoreApplication::exit(0); };
        s.launch(std::move(d));
        s.recording->setState(state);
        app::QuitRequests filter(s.delegate);
        QCoreApplication::instance()->installEventFilter(&filter);
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        QTimer refused;  // only fires when quitting was refused; gone with this iteration
        refused.setSingleShot(true);
        QObject::connect(&refused, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        refused.start(300);
        const int status = QCoreApplication::exec();
        QCoreApplication::instance()->removeEventFilter(&filter);
        if (state == app::RecordingState::recording) {
            EXPECT_EQ(status, 7);
            ASSERT_EQ(s.notices->shown.size(), 1u);
            EXPECT_EQ(s.notices->shown[0].first, "녹화를 먼저 종료해 주세요");
            EXPECT_EQ(s.logCount("[app] quit"), 0u);
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(s.logCount("[app] quit"), 1u);
        }
    }
}
