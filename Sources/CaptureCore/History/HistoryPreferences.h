#pragma once
// The user's settings of the capture history and its panel, one JSON object under
// "settings.history". The decoder is strict (all ten keys, exact types, known raw values) so the
// settings box's key-by-key repair keeps every stored member that fits and takes the default for
// the rest; numbers are clamped after reading and before saving.
//
// Thread: any (the box's store locks itself).
//
//   auto prefs = HistoryPreferences::current();
//   prefs.maxCount = 200;
//   prefs.save();

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "CaptureCore/History/HistoryFilter.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Shared/Settings/SettingsBox.h"

namespace capture {

struct HistoryPreferences {
    enum class PanelPosition { top, bottom };
    enum class PanelStyle { hud, solid };

    template <class T>
    struct Range {
        T lowerBound;
        T upperBound;
        T clamp(T value) const {
            return value < lowerBound ? lowerBound : (value > upperBound ? upperBound : value);
        }
    };

    static constexpr const char* kDefaultsKey = "settings.history";
    static constexpr Range<int64_t> retentionRange{0, 90};
    static constexpr Range<int64_t> maxCountRange{0, 1000};
    static constexpr Range<int64_t> panelCardRange{3, 20};
    static constexpr Range<double> panelScaleRange{0.8, 1.4};

    bool enabled = true;
    int64_t retentionDays = 30;  // 0: no age limit
    int64_t maxCount = 500;      // 0: no count limit
    bool floatingPanel = true;
    PanelPosition panelPosition = PanelPosition::top;
    int64_t panelCards = 10;
    double panelScale = 1.0;
    PanelStyle panelStyle = PanelStyle::hud;
    HistoryKindFilter defaultFilter = HistoryKindFilter::all;
    bool openAtLaunch = false;

    // The box over the standard defaults store, and one over another store (tests, tools).
    static const SettingsBox<HistoryPreferences>& box();
    static SettingsBox<HistoryPreferences> box(UserDefaults& defaults);
    // The stored value, read leniently and clamped. Never fails.
    static HistoryPreferences current();
    static HistoryPreferences current(UserDefaults& defaults);
    // Stores the clamped value; an unencodable value leaves the stored one as it was.
    void save() const;
    void save(UserDefaults& defaults) const;

    // A non-finite scale becomes 1.0 before clamping.
    HistoryPreferences clamped() const;

    static const std::array<PanelPosition, 2>& allPositions();
    static std::string_view rawValue(PanelPosition position);  // also the id
    static std::optional<PanelPosition> positionFromRaw(std::string_view raw);
    static std::string_view title(PanelPosition position);
    static const std::array<PanelStyle, 2>& allStyles();
    static std::string_view rawValue(PanelStyle style);  // also the id
    static std::optional<PanelStyle> styleFromRaw(std::string_view raw);
    static std::string_view title(PanelStyle style);

    friend bool operator==(const HistoryPreferences&, const HistoryPreferences&) = default;
};

void to_json(Json& j, const HistoryPreferences& p);
void from_json(const Json& j, HistoryPreferences& p);

}  // namespace capture
