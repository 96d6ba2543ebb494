#include "BriskletCapture/Tools/ColorSampler.h"

#include <memory>

#include "BriskletCapture/Capture/Selection/ScreenSelection.h"

namespace capture::app::ColorSampler {

namespace {
// The open sampling: the overlays hold the session weakly, so it lives here until it ends.
std::shared_ptr<ScreenSelection> gOpen;
}  // namespace

void sample(Completion done, SelectionEnvironment environment) {
    if (ScreenSelection::active() || gOpen) {
        if (done) done(std::nullopt);
        return;
    }
    ScreenSelection::Options options;
    options.pickColor = true;
    auto session = ScreenSelection::create(
        std::move(options),
        [done](std::optional<ScreenSelection::Result> result) {
            // The session ends inside its own call; it goes once that call has returned.
            MainActor::post([] { gOpen.reset(); });
            if (!done) return;
            if (!result || !result->color) return done(std::nullopt);
            const PixelBGRA& p = *result->color;
            done(std::array<double, 3>{p.r / 255.0, p.g / 255.0, p.b / 255.0});
        },
        std::move(environment));
    gOpen = session;
    session->show();
    // An overlay that could not open has finished already.
    if (session->isFinished()) MainActor::post([] { gOpen.reset(); });
}

}  // namespace capture::app::ColorSampler
