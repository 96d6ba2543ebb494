#include "BriskletCapture/Capture/Selection/OverlayState.h"

namespace capture::app {

bool OverlayLoupe::sameAs(const OverlayLoupe& o) const {
    if (image.has_value() != o.image.has_value()) return false;
    if (image && !image->sharesStorageWith(*o.image)) return false;
    return crop == o.crop && visible == o.visible && across == o.across && size == o.size && grid == o.grid &&
           hex == o.hex && hint == o.hint && coordinates == o.coordinates;
}

}  // namespace capture::app
