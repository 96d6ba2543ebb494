#include "CaptureCore/Editor/Imaging/BackdropGradients.h"

#include <algorithm>

namespace capture {

const BackdropGradient& backdropGradient(int64_t index) {
    const int64_t last = static_cast<int64_t>(backdropGradients.size()) - 1;
    return backdropGradients[static_cast<size_t>(std::clamp<int64_t>(index, 0, last))];
}

}  // namespace capture
