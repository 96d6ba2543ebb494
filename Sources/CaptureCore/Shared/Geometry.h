#pragma once
// CaptureCore/Shared: the basics: geometry, dates, URLs, UUIDs, files, diagnostics, threads.
// Plane geometry of doubles with the meanings the rest of the system relies on: the null rectangle
// (infinite origin) absorbs unions and is the result of an empty intersection; standardizing flips
// negative sizes; containment is half-open on the maximum edges.

#include <cmath>
#include <functional>
#include <limits>

namespace capture {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}

    static Rect null();
    static Rect infinite();

    bool isNull() const;
    // Zero width or height, or null.
    bool isEmpty() const;
    bool isInfinite() const;

    double minX() const;
    double minY() const;
    double maxX() const;
    double maxY() const;
    double midX() const;
    double midY() const;
    double width() const { return std::fabs(size.width); }
    double height() const { return std::fabs(size.height); }

    Rect standardized() const;
    // Smallest rectangle with whole-number edges that contains this one.
    Rect integral() const;
    Rect insetBy(double dx, double dy) const;
    Rect offsetBy(double dx, double dy) const;
    Rect unionWith(const Rect& other) const;
    Rect intersection(const Rect& other) const;
    bool intersects(const Rect& other) const;
    // Half-open: points on the maximum edges are outside.
    bool contains(Point p) const;
    bool contains(const Rect& other) const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace capture

template <>
struct std::hash<capture::Point> {
    size_t operator()(const capture::Point& p) const noexcept;
};
template <>
struct std::hash<capture::Size> {
    size_t operator()(const capture::Size& s) const noexcept;
};
template <>
struct std::hash<capture::Rect> {
    size_t operator()(const capture::Rect& r) const noexcept;
};

namespace capture {
inline void hashCombine(size_t& seed, size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
}  // namespace capture
