#pragma once
// The user's naming pattern for saved files, such as "브리스클릿 캡처 {date} {time}": {tokens} are
// replaced by values of the capture, a "/" written in the pattern makes sub-folders, and every
// path component is made a safe single file or folder name. A pure value: it touches no file.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/Shared/Date.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"

namespace capture {

struct FileNameTemplate {
    // The kind of file being named: chooses the {kind} value and the fallback pattern.
    enum class Kind { screenshot, recording, gif, scrolling, edited, combined };
    static constexpr std::array<Kind, 6> allKinds{Kind::screenshot, Kind::recording, Kind::gif,
                                                  Kind::scrolling,  Kind::edited,    Kind::combined};
    static std::string_view rawValue(Kind kind);
    // Exactly the six raw values, case-sensitive.
    static std::optional<Kind> kindFromRaw(std::string_view raw);
    static std::string_view label(Kind kind);
    static std::string_view defaultPrefix(Kind kind);

    // What a pattern is rendered with. `locale` is an ICU locale id such as "ko_KR" and names only
    // the month; `timeZone` is an Olson id such as "Asia/Seoul" and is used by every date and time
    // token. An empty locale is the process's default locale, an empty zone the zone current at
    // rendering (what the capture road wants; tests name a zone).
    struct Context {
        Date date;
        Kind kind = Kind::screenshot;
        std::optional<std::string> appName;
        std::optional<std::string> windowTitle;
        std::string locale;
        std::string timeZone;
    };

    // Window titles are cut to this many characters (extended grapheme clusters).
    static constexpr size_t maxTitleLength = 80;
    // A sanitised component never exceeds this many UTF-8 bytes.
    static constexpr size_t maxComponentBytes = 200;

    std::string pattern;

    FileNameTemplate() = default;
    explicit FileNameTemplate(std::string pattern) : pattern(std::move(pattern)) {}

    // The relative path, components joined by "/", never empty, without an extension. A pattern
    // that yields no component renders the kind's standard pattern instead.
    std::string render(const Context& context) const;
    // The pattern with every known token replaced and nothing sanitised. Unknown tokens and an
    // unclosed brace stay as written; a "/" inside a value becomes "-".
    std::string substitute(const Context& context) const;

    // Splits any name at "/" into its non-empty sanitised components; callers take the last as the
    // file name and the others as nested folders. "." and ".." never survive, nor does an absolute
    // path.
    static std::vector<std::string> sanitizedComponents(std::string_view name);
    // One component made safe; may come out empty.
    static std::string sanitizeComponent(std::string_view component);

    // The kind's prefix followed by " {date} {time}".
    static FileNameTemplate standard(Kind kind);
    static const FileNameTemplate screenshot;
    static const FileNameTemplate recording;

    // The name `pattern` would give, with sample application and window names, and "." plus the
    // extension when one is given. An empty `timeZone` is the current zone.
    static std::string preview(std::string_view pattern, Kind kind, Date date,
                               std::optional<std::string_view> fileExtension, std::string_view locale,
                               std::string_view timeZone = {});

    // The Olson id of the zone the system uses now.
    static std::string currentTimeZone();

    friend bool operator==(const FileNameTemplate&, const FileNameTemplate&) = default;
};

inline const FileNameTemplate FileNameTemplate::screenshot{"브리스클릿 캡처 {date} {time}"};
inline const FileNameTemplate FileNameTemplate::recording{"브리스클릿 녹화 {date} {time}"};

void to_json(Json& j, const FileNameTemplate::Kind& kind);
void from_json(const Json& j, FileNameTemplate::Kind& kind);
void to_json(Json& j, const FileNameTemplate& value);
void from_json(const Json& j, FileNameTemplate& value);

}  // namespace capture

template <>
struct std::hash<capture::FileNameTemplate> {
    size_t operator()(const capture::FileNameTemplate& value) const noexcept {
        return std::hash<std::string>{}(value.pattern);
    }
};
