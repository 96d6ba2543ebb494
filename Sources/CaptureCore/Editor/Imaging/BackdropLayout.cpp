#include "CaptureCore/Editor/Imaging/BackdropLayout.h"

#include <algorithm>

namespace capture::BackdropLayout {

namespace {
double side(int64_t align) { return align < 0 ? 0 : (align == 0 ? 1 : 2); }
}  // namespace

Layout layout(Size c, const Backdrop& b) {
    if (!b.isActive()) return {c, Rect(0, 0, c.width, c.height)};
    const double m = std::max(b.padding, 0.0) + std::max(b.inset, 0.0);
    Size out{c.width + 2 * m, c.height + 2 * m};
    if (b.aspect && b.aspect->width > 0 && b.aspect->height > 0) {
        const double rho = b.aspect->width / b.aspect->height;
        if (rho > out.width / out.height)
            out.width = out.height * rho;
        else
            out.height = out.width / rho;
    }
    const double extraX = out.width - c.width - 2 * m;
    const double extraY = out.height - c.height - 2 * m;
    return {out, Rect(m + side(b.alignX) * extraX / 2, m + side(b.alignY) * extraY / 2, c.width, c.height)};
}

}  // namespace capture::BackdropLayout
