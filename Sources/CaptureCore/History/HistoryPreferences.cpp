#include "CaptureCore/History/HistoryPreferences.h"

#include <cmath>

namespace capture {

const SettingsBox<HistoryPreferences>& HistoryPreferences::box() {
    static const SettingsBox<HistoryPreferences> shared(kDefaultsKey, HistoryPreferences{});
    return shared;
}

SettingsBox<HistoryPreferences> HistoryPreferences::box(UserDefaults& defaults) {
    return SettingsBox<HistoryPreferences>(kDefaultsKey, HistoryPreferences{}, &defaults);
}

HistoryPreferences HistoryPreferences::current() {
    return box().load().clamped();
}
HistoryPreferences HistoryPreferences::current(UserDefaults& defaults) {
    return box(defaults).load().clamped();
}

void HistoryPreferences::save() const {
    box().save(clamped());
}
void HistoryPreferences::save(UserDefaults& defaults) const {
    box(defaults).save(clamped());
}

HistoryPreferences HistoryPreferences::clamped() const {
    HistoryPreferences out = *this;
    out.retentionDays = retentionRange.clamp(retentionDays);
    out.maxCount = maxCountRange.clamp(maxCount);
    out.panelCards = panelCardRange.clamp(panelCards);
    out.panelScale = panelScaleRange.clamp(std::isfinite(panelScale) ? panelScale : 1.0);
    return out;
}

const std::array<HistoryPreferences::PanelPosition, 2>& HistoryPreferences::allPositions() {
    static const std::array<PanelPosition, 2> all{PanelPosition::top, PanelPosition::bottom};
    return all;
}
std::string_view HistoryPreferences::rawValue(PanelPosition position) {
    return position == PanelPosition::top ? "top" : "bottom";
}
std::optional<HistoryPreferences::PanelPosition> HistoryPreferences::positionFromRaw(std::string_view raw) {
    if (raw == "top") return PanelPosition::top;
    if (raw == "bottom") return PanelPosition::bottom;
    return std::nullopt;
}
std::string_view HistoryPreferences::title(PanelPosition position) {
    return position == PanelPosition::top ? "위 가운데" : "아래 가운데";
}

const std::array<HistoryPreferences::PanelStyle, 2>& HistoryPreferences::allStyles() {
    static const std::array<PanelStyle, 2> all{PanelStyle::hud, PanelStyle::solid};
    return all;
}
std::string_view HistoryPreferences::rawValue(PanelStyle style) {
    return style == PanelStyle::hud ? "hud" : "solid";
}
std::optional<HistoryPreferences::PanelStyle> HistoryPreferences::styleFromRaw(std::string_view raw) {
    if (raw == "hud") return PanelStyle::hud;
    if (raw == "solid") return PanelStyle::solid;
    return std::nullopt;
}
std::string_view HistoryPreferences::title(PanelStyle style) {
    return style == PanelStyle::hud ? "반투명" : "단색";
}

void to_json(Json& j, const HistoryPreferences& p) {
    j = Json::object();
    j["enabled"] = p.enabled;
    j["retentionDays"] = p.retentionDays;
    j["maxCount"] = p.maxCount;
    j["floatingPanel"] = p.floatingPanel;
    j["panelPosition"] = std::string(HistoryPreferences::rawValue(p.panelPosition));
    j["panelCards"] = p.panelCards;
    j["panelScale"] = coding::encodeDouble(p.panelScale);
    j["panelStyle"] = std::string(HistoryPreferences::rawValue(p.panelStyle));
    j["defaultFilter"] = coding::encode(p.defaultFilter);
    j["openAtLaunch"] = p.openAtLaunch;
}

void from_json(const Json& j, HistoryPreferences& p) {
    using coding::require;
    coding::requireObject(j);
    HistoryPreferences out;
    out.enabled = require<bool>(j, "enabled");
    out.retentionDays = require<int64_t>(j, "retentionDays");
    out.maxCount = require<int64_t>(j, "maxCount");
    out.floatingPanel = require<bool>(j, "floatingPanel");
    out.panelPosition = coding::decodeRaw<HistoryPreferences::PanelPosition>(
        require<std::string>(j, "panelPosition"), HistoryPreferences::positionFromRaw);
    out.panelCards = require<int64_t>(j, "panelCards");
    out.panelScale = require<double>(j, "panelScale");
    out.panelStyle = coding::decodeRaw<HistoryPreferences::PanelStyle>(require<std::string>(j, "panelStyle"),
                                                                       HistoryPreferences::styleFromRaw);
    out.defaultFilter = require<HistoryKindFilter>(j, "defaultFilter");
    out.openAtLaunch = require<bool>(j, "openAtLaunch");
    p = out;
}

}  // namespace capture
