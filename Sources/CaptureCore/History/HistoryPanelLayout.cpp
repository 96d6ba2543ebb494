#include "CaptureCore/History/HistoryPanelLayout.h"

#include <algorithm>
#include <cmath>

namespace capture::HistoryPanelLayout {

double round(double value) {
    return std::round(value);
}

Size stripCard(double scale) {
    return {round(150 * scale), round(94 * scale)};
}
Size gridCard(double scale) {
    return {round(168 * scale), round(105 * scale)};
}

double minimumColumnWidth(double scale) {
    return std::max(gridCard(scale).width - 12, 120.0);
}
double maximumColumnWidth(double scale) {
    return gridCard(scale).width + 20;
}

Rect frame(const Rect& visible, const Input& input) {
    const double s = input.scale;
    double width = 0, height = 0;
    if (input.expanded) {
        width = std::min(visible.width() - 40, 4 * round(168 * s) + 24 + 36 + 14);
        height = std::min(visible.height() - 20, 3 * (round(105 * s) + 34 + 12) + 118 + 34);
    } else {
        const double n = std::max(input.stripCount, 1);
        width = std::min(visible.width() - 40, std::max(560.0, n * round(150 * s) + (n - 1) * 10 + 24));
        height = round(94 * s) + 64 + 34 + 8;
    }
    const double x = round(visible.midX() - width / 2);
    const double y = input.position == HistoryPreferences::PanelPosition::top ? visible.maxY() - height - 10
                                                                              : visible.minY() + 10;
    return Rect(x, y, width, height).integral();
}

}  // namespace capture::HistoryPanelLayout
