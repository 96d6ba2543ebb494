// Qt tests: offscreen unless the test folder asks for the real X server, and a private home.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "Support/AllottedDisplay.h"
#include "Support/TempDir.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    capture::test::useAllottedDisplay();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    capture::test::ScopedHome home;
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
