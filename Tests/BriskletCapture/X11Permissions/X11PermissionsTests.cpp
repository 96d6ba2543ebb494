#include <gtest/gtest.h>

#include <QProcess>

#include "BriskletCapture/Shell/Permissions.h"
#include "Support/AwaitCallback.h"

using namespace capture;
using app::Permissions;

TEST(X11Permissions, AFreshProcessAndThisOneBothReadTheScreen) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    QProcess process;
    process.start(BRISKLET_APP_BINARY, {"--check-screen"});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);

    // The application's own deadline (0.8 s) is for an idle desktop; a test machine building in
    // parallel can take longer just to start the child.
    app::ProcessScreenProbe child(BRISKLET_APP_BINARY, {"--check-screen"}, std::chrono::seconds(10));
    auto sees = test::awaitCallback<bool>([&](std::function<void(bool)> done) { child.run(done); });
    ASSERT_TRUE(sees.has_value());
    EXPECT_TRUE(*sees);

    Permissions permissions(Permissions::systemServices());
    EXPECT_TRUE(permissions.screenCaptureAllowed());
    auto state = test::awaitCallback<Permissions::ScreenState>(
        [&](std::function<void(Permissions::ScreenState)> done) { permissions.screenState(done); });
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(*state, Permissions::ScreenState::allowed());
}
