#include "CaptureCore/Shared/MediaItem.h"

#include <array>

#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/FileSystem.h"

namespace capture {

namespace {
constexpr std::array<std::string_view, 4> kKindNames{"image", "video", "gif", "text"};
constexpr std::array<std::string_view, 13> kSourceNames{
    "area",      "window",    "screen", "previousArea", "timer",    "freeze", "scrolling",
    "element",   "recording", "editor", "videoEditor",  "imported", "ocr"};
}  // namespace

std::string_view MediaItem::rawValue(Kind kind) { return kKindNames[static_cast<size_t>(kind)]; }
std::string_view MediaItem::rawValue(Source source) { return kSourceNames[static_cast<size_t>(source)]; }

std::optional<MediaItem::Kind> MediaItem::kindFromRaw(std::string_view raw) {
    for (size_t i = 0; i < kKindNames.size(); ++i)
        if (kKindNames[i] == raw) return static_cast<Kind>(i);
    return std::nullopt;
}

std::optional<MediaItem::Source> MediaItem::sourceFromRaw(std::string_view raw) {
    for (size_t i = 0; i < kSourceNames.size(); ++i)
        if (kSourceNames[i] == raw) return static_cast<Source>(i);
    return std::nullopt;
}

bool MediaItem::isTemporary() const {
    std::string itemPath = standardizedPath(url.path());
    std::string folder = standardizedPath(AppFolders::managedCaptures().path()) + "/";
    return itemPath.rfind(folder, 0) == 0;
}

void to_json(Json& j, const MediaItem& item) {
    j = Json::object();
    j["id"] = coding::encode(item.id);
    j["url"] = coding::encode(item.url);
    j["kind"] = std::string(MediaItem::rawValue(item.kind));
    j["source"] = std::string(MediaItem::rawValue(item.source));
    j["created"] = coding::encode(item.created);
    coding::encodeIfPresent(j, "pixelSize", item.pixelSize);
    coding::encodeIfPresent(j, "duration", item.duration);
    coding::encodeIfPresent(j, "screenRect", item.screenRect);
}

void from_json(const Json& j, MediaItem& item) {
    coding::requireObject(j);
    MediaItem out;
    out.id = coding::require<Uuid>(j, "id");
    out.url = coding::require<Url>(j, "url");
    out.kind = coding::decodeRaw<MediaItem::Kind>(coding::require<std::string>(j, "kind"),
                                                  MediaItem::kindFromRaw);
    out.source = coding::decodeRaw<MediaItem::Source>(coding::require<std::string>(j, "source"),
                                                      MediaItem::sourceFromRaw);
    out.created = coding::require<Date>(j, "created");
    out.pixelSize = coding::optional<Size>(j, "pixelSize");
    out.duration = coding::optional<double>(j, "duration");
    out.screenRect = coding::optional<Rect>(j, "screenRect");
    item = std::move(out);
}

}  // namespace capture

size_t std::hash<capture::MediaItem>::operator()(const capture::MediaItem& item) const noexcept {
    using capture::hashCombine;
    size_t seed = std::hash<capture::Uuid>{}(item.id);
    hashCombine(seed, std::hash<capture::Url>{}(item.url));
    hashCombine(seed, static_cast<size_t>(item.kind));
    hashCombine(seed, static_cast<size_t>(item.source));
    hashCombine(seed, std::hash<double>{}(item.created.secondsSinceReferenceDate));
    // An absent optional contributes a marker of its own, so absence never hashes like a value.
    auto optionalMarker = [&seed](bool present) { hashCombine(seed, present ? 1u : 0u); };
    optionalMarker(item.pixelSize.has_value());
    if (item.pixelSize) hashCombine(seed, std::hash<capture::Size>{}(*item.pixelSize));
    optionalMarker(item.duration.has_value());
    if (item.duration) hashCombine(seed, std::hash<double>{}(*item.duration));
    optionalMarker(item.screenRect.has_value());
    if (item.screenRect) hashCombine(seed, std::hash<capture::Rect>{}(*item.screenRect));
    return seed;
}
