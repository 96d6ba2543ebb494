#pragma once
// The small values and pure rules behind the three overlays a recording can burn into its frames:
// click rings, the key-stroke label and the camera bubble. Shared by the effects that draw them,
// the preferences that store their choices, the settings and toolbar that list them, and the
// camera preview that sizes and places the bubble on screen.
//
// Geometry is in the caller's units (screen points, or pixels of a frame) in a space whose y grows
// upwards: "bottom" is the smaller y. Thread: any (no state).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Shared/Settings/RawEnum.h"

namespace capture {

// How one mouse press is drawn; every value of the type is in range.
class ClickEffectStyle {
public:
    struct Ring {
        double diameter = 0;
        double alpha = 0;
        friend bool operator==(const Ring&, const Ring&) = default;
    };

    static constexpr double ringWidth = 2;  // points, before scaling

    // Clamps count to 1…5, duration to 0.3…2.0 s, size to 30…100 pt and opacity to 0.2…1.0.
    ClickEffectStyle(int count, double duration, double size, double opacity);

    int count() const { return count_; }
    double duration() const { return duration_; }
    double size() const { return size_; }
    double opacity() const { return opacity_; }

    // Start offset between successive rings of one press.
    double ringDelay() const;
    // How long each single ring lives.
    double ringLifetime() const;
    // The filled dot shown while the button is held.
    double holdDiameter() const { return size_ * 0.72; }

    // The rings of a press `elapsed` seconds ago, oldest first; empty before the press and once
    // the last ring has gone.
    std::vector<Ring> rings(double elapsed) const;

    friend bool operator==(const ClickEffectStyle&, const ClickEffectStyle&) = default;

private:
    int count_;
    double duration_;
    double size_;
    double opacity_;
};

// The modifiers of a key stroke, in the stored (Mac) sense: `command` is the PC's Ctrl, `option`
// Alt, `control` Super.
struct KeyModifiers {
    static constexpr uint32_t control = 1;
    static constexpr uint32_t option = 2;
    static constexpr uint32_t shift = 4;
    static constexpr uint32_t command = 8;
    uint32_t rawValue = 0;

    bool contains(uint32_t flags) const { return (rawValue & flags) == flags; }
    friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

enum class KeyDisplayPosition { bottomCenter, bottomLeft, bottomRight, topCenter, topLeft, topRight };
enum class CameraShape { rectangle, square, circle };
enum class CameraSize { small, medium, large };

template <>
struct RawEnumNames<KeyDisplayPosition> {
    static constexpr std::array<std::string_view, 6> names{"bottomCenter", "bottomLeft", "bottomRight",
                                                           "topCenter",    "topLeft",    "topRight"};
};
template <>
struct RawEnumNames<CameraShape> {
    static constexpr std::array<std::string_view, 3> names{"rectangle", "square", "circle"};
};
template <>
struct RawEnumNames<CameraSize> {
    static constexpr std::array<std::string_view, 3> names{"small", "medium", "large"};
};

std::string_view title(KeyDisplayPosition position);
std::string_view title(CameraShape shape);
std::string_view title(CameraSize size);

// A colour of the click rings, components 0…1 as made in code; decoding keeps what is stored.
struct RecordingColor {
    double red = 0;
    double green = 0;
    double blue = 0;

    static RecordingColor make(double red, double green, double blue);  // clamps each to 0…1
    static RecordingColor clickBlue() { return {0.07, 0.22, 1.0}; }
    friend bool operator==(const RecordingColor&, const RecordingColor&) = default;
};
void to_json(Json& j, const RecordingColor& c);
// Requires "red", "green" and "blue" as numbers.
void from_json(const Json& j, RecordingColor& c);

namespace KeyStrokeLabel {
// The key codes that have a label of their own (Return, arrows, function keys…), 35 of them, with
// the names those keys bear on a PC keyboard.
const std::vector<std::pair<uint16_t, std::string_view>>& specialKeys();
// The character each letter, digit and punctuation key bears on a US keyboard, 47 of them.
const std::vector<std::pair<uint16_t, std::string_view>>& ansi();
// Special keys shown only with Ctrl, Alt or Super held: Space alone.
bool needsModifier(uint16_t keyCode);

// The label of a key stroke, e.g. "Ctrl Shift Z", or nothing: a repeat, a plain letter, Shift with
// a letter and Space without Ctrl, Alt or Super never show. Nothing typed is ever shown without a
// modifier, so text someone types is not burnt into the movie.
std::optional<std::string> label(uint16_t keyCode, const std::optional<std::string>& characters,
                                 KeyModifiers modifiers, bool isRepeat);
}  // namespace KeyStrokeLabel

namespace KeyDisplayLayout {
inline constexpr double edgeMargin = 40;
inline constexpr double horizontalPadding = 14;
inline constexpr double verticalPadding = 8;
inline constexpr double cornerRadius = 8;
inline constexpr double fade = 0.2;  // seconds

// The lower-left corner of a label of `size` inside `area`, kept inside it.
Point origin(Size size, const Rect& area, KeyDisplayPosition position, double margin);
// Full at once, fading out over the last `fade` seconds; 0 outside the duration.
double alpha(double elapsed, double duration);
}  // namespace KeyDisplayLayout

namespace CameraLayout {
inline constexpr double inset = 24;
inline constexpr double snapDistance = 32;

Size nominalSize(CameraShape shape, CameraSize size);
// The nominal size shrunk (never grown) to leave the inset free on both sides, whole points.
Size size(CameraShape shape, CameraSize size, const Rect& in);
// Nine origins: top-left, top-centre, top-right, middle-left, centre, middle-right, bottom-left,
// bottom-centre, bottom-right.
std::array<Point, 9> anchors(Size size, const Rect& in);
Point defaultOrigin(Size size, const Rect& in);
// Snaps a dragged origin to an anchor within `snapDistance`, else keeps it inside the inset frame,
// else centres the bubble.
Point place(Point origin, Size size, const Rect& in);
// The same relative place in another rectangle, snapped like place().
Point relocate(Point origin, Size oldSize, const Rect& from, const Rect& to, Size newSize);
}  // namespace CameraLayout

}  // namespace capture
