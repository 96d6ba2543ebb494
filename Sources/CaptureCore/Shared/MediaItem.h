#pragma once
// One captured or produced file, passed between every subsystem.

#include <optional>
#include <string>
#include <string_view>

#include "CaptureCore/Shared/Date.h"
#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Shared/Url.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture {

struct MediaItem {
    enum class Kind { image, video, gif, text };
    enum class Source {
        area,
        window,
        screen,
        previousArea,
        timer,
        freeze,
        scrolling,
        element,
        recording,
        editor,
        videoEditor,
        imported,
        ocr
    };

    Uuid id;
    Url url;
    Kind kind = Kind::image;
    Source source = Source::area;
    Date created;
    std::optional<Size> pixelSize;
    std::optional<double> duration;
    std::optional<Rect> screenRect;

    // True when the file lies inside the managed folder of unsaved captures (lexically; links
    // are not resolved here).
    bool isTemporary() const;

    static std::string_view rawValue(Kind kind);
    static std::string_view rawValue(Source source);
    static std::optional<Kind> kindFromRaw(std::string_view raw);
    static std::optional<Source> sourceFromRaw(std::string_view raw);

    friend bool operator==(const MediaItem&, const MediaItem&) = default;
};

void to_json(Json& j, const MediaItem& item);
void from_json(const Json& j, MediaItem& item);

}  // namespace capture

template <>
struct std::hash<capture::MediaItem> {
    size_t operator()(const capture::MediaItem& item) const noexcept;
};
