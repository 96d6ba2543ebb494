#include "CaptureCore/QuickAccess/CardGesture.h"

#include <cmath>

namespace capture::CardGesture {

Outcome classify(Size translation, double edge) {
    const double outward = translation.width * edge;
    const bool horizontal = std::fabs(translation.width) >= std::fabs(translation.height);
    if (outward >= 6 && horizontal) return Outcome::swipe;
    if (outward <= -30 && horizontal) return Outcome::fileDrag;
    // Upwards with little drift towards the edge: the user lifts the file off the card.
    if (translation.height >= 30 && outward <= 12) return Outcome::fileDrag;
    return Outcome::none;
}

bool dismisses(double distance, double velocity) { return distance > 80 || velocity > 300; }

double tilt(double offset) { return offset * 0.03; }

bool isHorizontal(double dx, double dy) { return dx != 0 && std::fabs(dx) >= 1.35 * std::fabs(dy); }

}  // namespace capture::CardGesture
