// Every test process runs with its own BRISKLET_CAPTURE_HOME so nothing touches a real home.
#include <gtest/gtest.h>

#include "Support/AllottedDisplay.h"
#include "Support/TempDir.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    capture::test::useAllottedDisplay();
    capture::test::ScopedHome home;
    return RUN_ALL_TESTS();
}
