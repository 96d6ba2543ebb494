#include "CaptureCore/Recording/RecordingOverlayModels.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "CaptureCore/Capture/SelectionGeometry.h"

namespace capture {

namespace {
double clampTo(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }
}  // namespace

ClickEffectStyle::ClickEffectStyle(int count, double duration, double size, double opacity)
    : count_(std::min(std::max(count, 1), 5)),
      duration_(clampTo(duration, 0.3, 2.0)),
      size_(clampTo(size, 30, 100)),
      opacity_(clampTo(opacity, 0.2, 1.0)) {
    // A value that is no number would slip through min and max; the lower bound stands in for it.
    if (std::isnan(duration_)) duration_ = 0.3;
    if (std::isnan(size_)) size_ = 30;
    if (std::isnan(opacity_)) opacity_ = 0.2;
}

double ClickEffectStyle::ringDelay() const { return std::min(duration_ / count_ * 0.5, 0.12); }

double ClickEffectStyle::ringLifetime() const { return duration_ - (count_ - 1) * ringDelay(); }

std::vector<ClickEffectStyle::Ring> ClickEffectStyle::rings(double elapsed) const {
    std::vector<Ring> out;
    if (!(elapsed >= 0) || elapsed >= duration_) return out;
    const double delay = ringDelay();
    const double lifetime = ringLifetime();
    for (int i = 0; i < count_; ++i) {
        const double t = elapsed - i * delay;
        if (t < 0 || t >= lifetime) continue;
        const double q = 1 - t / lifetime;
        out.push_back({size_ * (0.3 + 0.7 * (1 - q * q)), opacity_ * q});
    }
    return out;
}

std::string_view title(KeyDisplayPosition position) {
    switch (position) {
        case KeyDisplayPosition::bottomCenter: return "아래 가운데";
        case KeyDisplayPosition::bottomLeft: return "아래 왼쪽";
        case KeyDisplayPosition::bottomRight: return "아래 오른쪽";
        case KeyDisplayPosition::topCenter: return "위 가운데";
        case KeyDisplayPosition::topLeft: return "위 왼쪽";
        case KeyDisplayPosition::topRight: return "위 오른쪽";
    }
    return "";
}

std::string_view title(CameraShape shape) {
    switch (shape) {
        case CameraShape::rectangle: return "직사각형";
        case CameraShape::square: return "정사각형";
        case CameraShape::circle: return "원";
    }
    return "";
}

std::string_view title(CameraSize size) {
    switch (size) {
        case CameraSize::small: return "작게";
        case CameraSize::medium: return "중간";
        case CameraSize::large: return "크게";
    }
    return "";
}

RecordingColor RecordingColor::make(double red, double green, double blue) {
    auto unit = [](double v) { return std::isnan(v) ? 0.0 : clampTo(v, 0, 1); };
    return {unit(red), unit(green), unit(blue)};
}

void to_json(Json& j, const RecordingColor& c) {
    j = Json::object();
    j["red"] = coding::encodeDouble(c.red);
    j["green"] = coding::encodeDouble(c.green);
    j["blue"] = coding::encodeDouble(c.blue);
}

void from_json(const Json& j, RecordingColor& c) {
    c.red = coding::require<double>(j, "red");
    c.green = coding::require<double>(j, "green");
    c.blue = coding::require<double>(j, "blue");
}

namespace KeyStrokeLabel {

const std::vector<std::pair<uint16_t, std::string_view>>& specialKeys() {
    // The Mac glyphs of Return, Delete, Escape and the like are not what a PC keyboard bears, so
    // these keys show their PC names; the arrows bear their arrows on every keyboard.
    static const std::vector<std::pair<uint16_t, std::string_view>> table{
        {36, "Enter"}, {76, "Enter"}, {48, "Tab"},    {49, "Space"},    {51, "Backspace"}, {117, "Delete"},
        {53, "Esc"},   {123, "←"},    {124, "→"},     {125, "↓"},       {126, "↑"},        {115, "Home"},
        {119, "End"},  {116, "PgUp"}, {121, "PgDn"},  {122, "F1"},      {120, "F2"},       {99, "F3"},
        {118, "F4"},   {96, "F5"},    {97, "F6"},     {98, "F7"},       {100, "F8"},       {101, "F9"},
        {109, "F10"},  {103, "F11"},  {111, "F12"},   {105, "F13"},     {107, "F14"},      {113, "F15"},
        {106, "F16"},  {64, "F17"},   {79, "F18"},    {80, "F19"},      {90, "F20"}};
    return table;
}

const std::vector<std::pair<uint16_t, std::string_view>>& ansi() {
    static const std::vector<std::pair<uint16_t, std::string_view>> table{
        {0, "A"},  {11, "B"}, {8, "C"},  {2, "D"},  {14, "E"}, {3, "F"},  {5, "G"},  {4, "H"},  {34, "I"},
        {38, "J"}, {40, "K"}, {37, "L"}, {46, "M"}, {45, "N"}, {31, "O"}, {35, "P"}, {12, "Q"}, {15, "R"},
        {1, "S"},  {17, "T"}, {32, "U"}, {9, "V"},  {13, "W"}, {7, "X"},  {16, "Y"}, {6, "Z"},  {29, "0"},
        {18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {23, "5"}, {22, "6"}, {26, "7"}, {28, "8"}, {25, "9"},
        {27, "-"}, {24, "="}, {33, "["}, {30, "]"}, {42, "\\"}, {41, ";"}, {39, "'"}, {43, ","}, {47, "."},
        {44, "/"}, {50, "`"}};
    return table;
}

bool needsModifier(uint16_t keyCode) { return keyCode == 49; }

namespace {

std::optional<std::string_view> find(const std::vector<std::pair<uint16_t, std::string_view>>& table, uint16_t code) {
    for (const auto& [k, text] : table)
        if (k == code) return text;
    return std::nullopt;
}

// The one character the key typed, upper-cased, when it is a printable ASCII one.
std::optional<std::string> typedCharacter(const std::string& characters) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(characters);
    int32_t start = 0, end = text.length();
    while (start < end && u_isUWhiteSpace(text.char32At(start))) start = text.moveIndex32(start, 1);
    while (end > start) {
        const int32_t before = text.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(text.char32At(before))) break;
        end = before;
    }
    if (start == end) return std::nullopt;
    icu::UnicodeString trimmed(text, start, end - start);
    const UChar32 first = trimmed.char32At(0);
    if (first < 33 || first > 127) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> graphemes(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return std::nullopt;
    graphemes->setText(trimmed);
    graphemes->first();
    if (graphemes->next() != trimmed.length()) return std::nullopt;  // more than one character
    std::string out;
    trimmed.toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace

std::optional<std::string> label(uint16_t keyCode, const std::optional<std::string>& characters,
                                 KeyModifiers modifiers, bool isRepeat) {
    if (isRepeat) return std::nullopt;
    const auto special = find(specialKeys(), keyCode);
    const bool commanding =
        (modifiers.rawValue & (KeyModifiers::control | KeyModifiers::option | KeyModifiers::command)) != 0;
    std::string key;
    if (!commanding) {
        if (!special || needsModifier(keyCode)) return std::nullopt;
        key = std::string(*special);
    } else if (special) {
        key = std::string(*special);
    } else {
        std::optional<std::string> typed = characters ? typedCharacter(*characters) : std::nullopt;
        if (typed) {
            key = *typed;
        } else if (auto printed = find(ansi(), keyCode)) {
            key = std::string(*printed);
        } else {
            return std::nullopt;
        }
    }
    // The same names and order as every other key combination the application shows.
    std::string out;
    auto add = [&out](std::string_view part) {
        if (!out.empty()) out += ' ';
        out += part;
    };
    if (modifiers.rawValue & KeyModifiers::control) add("Super");
    if (modifiers.rawValue & KeyModifiers::command) add("Ctrl");
    if (modifiers.rawValue & KeyModifiers::option) add("Alt");
    if (modifiers.rawValue & KeyModifiers::shift) add("Shift");
    add(key);
    return out;
}

}  // namespace KeyStrokeLabel

namespace KeyDisplayLayout {

Point origin(Size size, const Rect& area, KeyDisplayPosition position, double margin) {
    double x = 0, y = 0;
    switch (position) {
        case KeyDisplayPosition::bottomCenter:
        case KeyDisplayPosition::topCenter: x = area.midX() - size.width / 2; break;
        case KeyDisplayPosition::bottomLeft:
        case KeyDisplayPosition::topLeft: x = area.minX() + margin; break;
        case KeyDisplayPosition::bottomRight:
        case KeyDisplayPosition::topRight: x = area.maxX() - margin - size.width; break;
    }
    switch (position) {
        case KeyDisplayPosition::topCenter:
        case KeyDisplayPosition::topLeft:
        case KeyDisplayPosition::topRight: y = area.maxY() - margin - size.height; break;
        default: y = area.minY() + margin; break;
    }
    x = std::min(std::max(x, area.minX()), std::max(area.minX(), area.maxX() - size.width));
    y = std::min(std::max(y, area.minY()), std::max(area.minY(), area.maxY() - size.height));
    return {x, y};
}

double alpha(double elapsed, double duration) {
    if (!(elapsed >= 0) || elapsed >= duration) return 0;
    const double remaining = duration - elapsed;
    return remaining >= fade ? 1 : remaining / fade;
}

}  // namespace KeyDisplayLayout

namespace CameraLayout {

Size nominalSize(CameraShape shape, CameraSize size) {
    const int index = static_cast<int>(size);
    if (shape == CameraShape::rectangle) {
        static constexpr double widths[] = {180, 240, 300};
        return {widths[index], widths[index] * 9 / 16};
    }
    static constexpr double sides[] = {140, 180, 220};
    return {sides[index], sides[index]};
}

Size size(CameraShape shape, CameraSize size, const Rect& in) {
    const Size nominal = nominalSize(shape, size);
    const double s = std::min({1.0, std::max(in.width() - 2 * inset, 1.0) / nominal.width,
                               std::max(in.height() - 2 * inset, 1.0) / nominal.height});
    return {std::round(nominal.width * s), std::round(nominal.height * s)};
}

std::array<Point, 9> anchors(Size size, const Rect& in) {
    const double left = in.minX() + inset, right = in.maxX() - inset - size.width, centreX = in.midX() - size.width / 2;
    const double top = in.maxY() - inset - size.height, bottom = in.minY() + inset, centreY = in.midY() - size.height / 2;
    return {Point{left, top},     Point{centreX, top},     Point{right, top},
            Point{left, centreY}, Point{centreX, centreY}, Point{right, centreY},
            Point{left, bottom},  Point{centreX, bottom},  Point{right, bottom}};
}

Point defaultOrigin(Size size, const Rect& in) { return anchors(size, in)[8]; }

Point place(Point origin, Size size, const Rect& in) {
    const auto points = anchors(size, in);
    size_t nearest = 0;
    double best = std::hypot(points[0].x - origin.x, points[0].y - origin.y);
    for (size_t i = 1; i < points.size(); ++i) {
        const double d = std::hypot(points[i].x - origin.x, points[i].y - origin.y);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    if (best <= snapDistance) return points[nearest];
    const Rect inner = in.insetBy(inset, inset);
    if (!inner.isNull() && inner.width() >= size.width && inner.height() >= size.height)
        return SelectionGeometry::clamp(Rect(origin, size), inner).origin;
    return {in.midX() - size.width / 2, in.midY() - size.height / 2};
}

Point relocate(Point origin, Size oldSize, const Rect& from, const Rect& to, Size newSize) {
    auto fraction = [](double v) { return std::isnan(v) ? 0.0 : clampTo(v, 0, 1); };
    const double fx = fraction((origin.x - from.minX()) / std::max(from.width() - oldSize.width, 1.0));
    const double fy = fraction((origin.y - from.minY()) / std::max(from.height() - oldSize.height, 1.0));
    const Point proposal{to.minX() + fx * std::max(to.width() - newSize.width, 0.0),
                         to.minY() + fy * std::max(to.height() - newSize.height, 0.0)};
    return place(proposal, newSize, to);
}

}  // namespace CameraLayout

}  // namespace capture
