#include "CaptureCore/Editor/Imaging/ContentEdges.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace capture {

namespace ContentEdges {

namespace {

bool holds(std::span<const uint8_t> buffer, int64_t width, int64_t height, int64_t channels) {
    if (width <= 0 || height <= 0) return false;
    // Divides rather than multiplies, so sizes near the integer limits cannot wrap.
    const auto w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height), c = static_cast<uint64_t>(channels);
    return w <= buffer.size() / c / h;
}

std::vector<int64_t> pick(const std::vector<int64_t>& strength, int64_t span, int64_t limit) {
    const int64_t minimum = std::max<int64_t>(15 * span / 100, 3);
    const int64_t n = static_cast<int64_t>(strength.size()) - 1;
    std::vector<int64_t> candidates;
    for (int64_t p = 1; p <= n - 1; ++p)
        if (strength[p] >= minimum && strength[p] >= strength[p - 1] && strength[p] >= strength[p + 1])
            candidates.push_back(p);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](int64_t a, int64_t b) { return strength[a] > strength[b]; });
    if (static_cast<int64_t>(candidates.size()) > limit) candidates.resize(static_cast<size_t>(std::max<int64_t>(limit, 0)));
    std::sort(candidates.begin(), candidates.end());
    return candidates;
}

}  // namespace

namespace {
// |a − b| > 24 without widening, so the loops below vectorise.
inline uint32_t steps(uint8_t a, uint8_t b) { return static_cast<uint8_t>(a > b ? a - b : b - a) > 24; }
}  // namespace

Lines lines(std::span<const uint8_t> gray, int64_t width, int64_t height, int64_t limit) {
    if (width < 3 || height < 3 || !holds(gray, width, height, 1)) return {};
    const size_t w = static_cast<size_t>(width);
    std::vector<uint32_t> columnCounts(w + 1, 0);
    std::vector<int64_t> rows(static_cast<size_t>(height) + 1, 0);
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = gray.data() + static_cast<size_t>(y) * w;
        uint32_t* counts = columnCounts.data();
        for (size_t x = 1; x < w; ++x) counts[x] += steps(row[x], row[x - 1]);
        if (y > 0) {
            const uint8_t* above = row - w;
            uint32_t count = 0;
            for (size_t x = 0; x < w; ++x) count += steps(row[x], above[x]);
            rows[static_cast<size_t>(y)] = count;
        }
    }
    const std::vector<int64_t> columns(columnCounts.begin(), columnCounts.end());
    return {pick(columns, height, limit), pick(rows, width, limit)};
}

std::optional<Rect> trim(std::span<const uint8_t> rgba, int64_t width, int64_t height, int64_t tolerance) {
    if (!holds(rgba, width, height, 4)) return std::nullopt;
    auto at = [&](int64_t x, int64_t y) { return rgba.data() + (y * width + x) * 4; };
    auto match = [tolerance](const uint8_t* a, const uint8_t* b) {
        for (int c = 0; c < 4; ++c)
            if (std::abs(a[c] - b[c]) > tolerance) return false;
        return true;
    };
    const uint8_t* corners[4] = {at(0, 0), at(width - 1, 0), at(0, height - 1), at(width - 1, height - 1)};
    auto votes = [&](const uint8_t* colour) {
        int count = 0;
        for (const uint8_t* c : corners) count += match(colour, c);
        return count;
    };
    const uint8_t* background = corners[0];
    int best = votes(background);
    for (int i = 1; i < 4; ++i)
        if (const int v = votes(corners[i]); v > best) {
            best = v;
            background = corners[i];
        }
    uint8_t bg[4];
    std::copy(background, background + 4, bg);

    // Only each row's first and last content pixel matter, so rows are searched from both ends.
    int64_t minX = width, minY = height, maxX = -1, maxY = -1;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = at(0, y);
        int64_t first = 0;
        while (first < width && match(row + first * 4, bg)) ++first;
        if (first == width) continue;
        int64_t last = width - 1;
        while (last > first && match(row + last * 4, bg)) --last;
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        minY = std::min(minY, y);
        maxY = y;
    }
    if (maxX < 0) return std::nullopt;
    const Rect box(static_cast<double>(minX), static_cast<double>(minY), static_cast<double>(maxX - minX + 1),
                   static_cast<double>(maxY - minY + 1));
    if (maxX - minX + 1 == width && maxY - minY + 1 == height) return std::nullopt;
    return box;
}

std::optional<Rect> opaqueBounds(std::span<const uint8_t> alpha, int64_t width, int64_t height, uint8_t threshold) {
    if (!holds(alpha, width, height, 1)) return std::nullopt;
    int64_t minX = width, minY = height, maxX = -1, maxY = -1;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = alpha.data() + y * width;
        for (int64_t x = 0; x < width; ++x)
            if (row[x] > threshold) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = y;
            }
    }
    if (maxX < 0) return std::nullopt;
    return Rect(static_cast<double>(minX), static_cast<double>(minY), static_cast<double>(maxX - minX + 1),
                static_cast<double>(maxY - minY + 1));
}

std::optional<Rect> subjectCrop(const Rect& subject, int64_t imageWidth, int64_t imageHeight) {
    const double area = static_cast<double>(imageWidth) * static_cast<double>(imageHeight);
    if (!(area > 0) || imageWidth <= 0 || subject.isNull()) return std::nullopt;
    const double share = subject.width() * subject.height() / area;
    if (!(share > 0.01 && share < 0.85)) return std::nullopt;
    const double margin = std::max(0.04 * std::min(subject.width(), subject.height()), 4.0);
    const Rect grown = subject.insetBy(-margin, -margin)
                           .intersection(Rect(0, 0, static_cast<double>(imageWidth), static_cast<double>(imageHeight)));
    if (grown.isNull()) return std::nullopt;
    return grown.integral();
}

}  // namespace ContentEdges

namespace RedactGeometry {

Rect topLeftRect(const Rect& n, double imageWidth, double imageHeight) {
    return {n.minX() * imageWidth, (1 - n.maxY()) * imageHeight, n.width() * imageWidth, n.height() * imageHeight};
}

Rect expandFace(const Rect& f) {
    return {f.minX() - 0.15 * f.width(), f.minY() - 0.45 * f.height(), 1.3 * f.width(), 1.55 * f.height()};
}

Rect pad(const Rect& r, double m) { return {r.minX() - m, r.minY() - m, r.width() + 2 * m, r.height() + 2 * m}; }

Rect documentRect(const Rect& t, int64_t imageHeight, double scale) {
    const double s = std::max(scale, 0.25);
    return {t.minX() / s, (static_cast<double>(imageHeight) - t.maxY()) / s, t.width() / s, t.height() / s};
}

}  // namespace RedactGeometry
}  // namespace capture
