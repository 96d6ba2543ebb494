#include "BriskletCapture/Widgets/UiTiming.h"

#include "Platform/Qt/QtScheduler.h"

namespace capture::app {

UiTiming& UiTiming::shared() {
    static UiTiming timing{SystemClock::shared(), std::make_shared<platform::QtScheduler>()};
    return timing;
}

}  // namespace capture::app
