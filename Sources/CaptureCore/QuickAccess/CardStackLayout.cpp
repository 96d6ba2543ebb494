#include "CaptureCore/QuickAccess/CardStackLayout.h"

#include <algorithm>
#include <cmath>

namespace capture {

namespace {

constexpr double kCardWidth = 244;
constexpr double kCardHeight = 158;

int clampCount(int n) { return std::clamp(n, 1, CardStackLayout::maximum); }

}  // namespace

CardStackLayout::CardStackLayout(double scale, bool onLeft)
    : scale(std::isnan(scale) ? 0.75 : std::clamp(scale, 0.75, 1.5)), onLeft(onLeft) {}

Size CardStackLayout::cardSize() const { return {kCardWidth * scale, kCardHeight * scale}; }

Size CardStackLayout::panelSize(int cards) const {
    const int n = clampCount(cards);
    const Size card = cardSize();
    return {card.width + 2 * padding, n * card.height + (n - 1) * spacing + 2 * padding};
}

int CardStackLayout::capacity(const Rect& visible) const {
    // The largest n whose cards, with their spacing, fit the visible height less both margins.
    const double fit = (visible.height() - 2 * screenMargin + spacing - 2 * padding) / (cardSize().height + spacing);
    return clampCount(static_cast<int>(std::trunc(std::clamp(fit, -1.0, double(maximum) + 1))));
}

Rect CardStackLayout::panelFrame(const Rect& visible, int maxCards) const {
    const int n = clampCount(std::min(maxCards, capacity(visible)));
    const Size size = panelSize(n);
    const double inset = screenMargin - padding;
    const double x = onLeft ? visible.minX() + inset : visible.maxX() - inset - size.width;
    return Rect(x, visible.minY() + inset, size.width, size.height);
}

Rect CardStackLayout::cardFrame(int slot) const {
    const Size card = cardSize();
    return Rect(padding, padding + slot * (card.height + spacing), card.width, card.height);
}

}  // namespace capture
