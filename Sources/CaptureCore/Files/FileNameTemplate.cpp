#include "CaptureCore/Files/FileNameTemplate.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace capture {

namespace {

constexpr std::array<std::string_view, 6> kRawValues{"screenshot", "recording", "gif",
                                                     "scrolling",  "edited",    "combined"};
constexpr std::array<std::string_view, 6> kLabels{"스크린샷", "녹화", "GIF", "스크롤 캡처", "편집", "합치기"};
constexpr std::array<std::string_view, 6> kPrefixes{"브리스클릿 캡처", "브리스클릿 녹화",
                                                    "브리스클릿 GIF",  "브리스클릿 스크롤",
                                                    "브리스클릿 편집", "브리스클릿 합치기"};

size_t indexOf(FileNameTemplate::Kind kind) {
    return static_cast<size_t>(kind);
}

// Characters that some file system or file manager refuses or reads specially in a name.
bool isIllegalScalar(UChar32 c) {
    switch (c) {
        case '\\':
        case ':':
        case '?':
        case '%':
        case '*':
        case '|':
        case '"':
        case '<':
        case '>':
        case '/':
            return true;
        default:
            return false;
    }
}

// Marks that reorder the text around them when it is displayed: a window title holding one could
// show "gpj.exe" as "exe.jpg" in a file manager.
bool isBidiFormatScalar(UChar32 c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
           c == 0x061C;
}

bool isLineBreakScalar(UChar32 c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// A whole character is replaced when any of its scalars is unsafe, so a combining mark after ":"
// or "/" cannot carry the scalar through.
bool mustReplace(const icu::UnicodeString& text, int32_t start, int32_t end) {
    for (int32_t i = start; i < end;) {
        UChar32 c = text.char32At(i);
        if (isIllegalScalar(c) || isLineBreakScalar(c) || c == '\t' || u_charType(c) == U_CONTROL_CHAR ||
            isBidiFormatScalar(c))
            return true;
        i = text.moveIndex32(i, 1);
    }
    return false;
}

icu::BreakIterator& characterIterator() {
    // One per thread: break iterators are not safe to share, and making one costs far more than
    // segmenting a name.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !it) throw std::runtime_error("ICU character break iterator unavailable");
        return it;
    }();
    return *iterator;
}

// Offsets of the extended grapheme cluster boundaries, 0 and the length included.
std::vector<int32_t> characterBoundaries(const icu::UnicodeString& text) {
    std::vector<int32_t> bounds;
    icu::BreakIterator& it = characterIterator();
    it.setText(text);
    for (int32_t b = it.first(); b != icu::BreakIterator::DONE; b = it.next()) bounds.push_back(b);
    if (bounds.empty()) bounds.push_back(0);
    // Drop the iterator's reference to a string about to go away.
    it.setText(icu::UnicodeString());
    return bounds;
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string firstCharacters(std::string_view text, size_t count) {
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::vector<int32_t> bounds = characterBoundaries(u);
    if (bounds.size() - 1 <= count) return toUtf8(u);
    return toUtf8(u.tempSubStringBetween(0, bounds[count]));
}

std::string replacingSlashes(std::string value) {
    for (char& c : value)
        if (c == '/') c = '-';
    return value;
}

std::unique_ptr<icu::TimeZone> makeZone(const std::string& id) {
    if (id.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
}

std::string formatDate(const FileNameTemplate::Context& context, const char* pattern,
                       const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString(pattern, -1, US_INV), locale, status);
    if (U_FAILURE(status)) return {};
    formatter.adoptTimeZone(makeZone(context.timeZone).release());
    icu::UnicodeString out;
    formatter.format(static_cast<UDate>(context.date.unixSeconds() * 1000.0), out);
    return toUtf8(out);
}

std::string unixSeconds(Date date) {
    double s = std::floor(date.unixSeconds());
    if (!std::isfinite(s)) return "0";
    // Clamped into the range that converts without undefined behaviour.
    if (s <= -9.2e18) return "-9200000000000000000";
    if (s >= 9.2e18) return "9200000000000000000";
    return std::to_string(static_cast<long long>(s));
}

std::optional<std::string> tokenValue(std::string_view name, const FileNameTemplate::Context& context) {
    struct DatePattern {
        std::string_view token;
        const char* pattern;
    };
    static constexpr DatePattern kDatePatterns[] = {
        {"date", "yyyy-MM-dd"}, {"time", "HH.mm.ss"}, {"ms", "SSS"}, {"yyyy", "yyyy"}, {"yy", "yy"},
        {"MM", "MM"},           {"dd", "dd"},         {"HH", "HH"},  {"mm", "mm"},     {"ss", "ss"},
    };
    for (const auto& d : kDatePatterns)
        if (d.token == name) return formatDate(context, d.pattern, icu::Locale("en_US_POSIX"));
    if (name == "month") {
        icu::Locale locale =
            context.locale.empty() ? icu::Locale::getDefault() : icu::Locale(context.locale.c_str());
        return formatDate(context, "LLLL", locale);
    }
    if (name == "unix") return unixSeconds(context.date);
    if (name == "app") return context.appName.value_or("");
    if (name == "title")
        return context.windowTitle ? firstCharacters(*context.windowTitle, FileNameTemplate::maxTitleLength)
                                   : std::string();
    if (name == "kind") return std::string(FileNameTemplate::label(context.kind));
    return std::nullopt;
}

void trimDotsAndSpaces(std::vector<std::string>& characters) {
    auto trimmable = [](const std::string& c) { return c == "." || c == " "; };
    size_t begin = 0;
    while (begin < characters.size() && trimmable(characters[begin])) ++begin;
    size_t end = characters.size();
    while (end > begin && trimmable(characters[end - 1])) --end;
    characters = std::vector<std::string>(characters.begin() + static_cast<std::ptrdiff_t>(begin),
                                          characters.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace

std::string_view FileNameTemplate::rawValue(Kind kind) {
    return kRawValues[indexOf(kind)];
}

std::optional<FileNameTemplate::Kind> FileNameTemplate::kindFromRaw(std::string_view raw) {
    for (size_t i = 0; i < kRawValues.size(); ++i)
        if (kRawValues[i] == raw) return allKinds[i];
    return std::nullopt;
}

std::string_view FileNameTemplate::label(Kind kind) {
    return kLabels[indexOf(kind)];
}
std::string_view FileNameTemplate::defaultPrefix(Kind kind) {
    return kPrefixes[indexOf(kind)];
}

FileNameTemplate FileNameTemplate::standard(Kind kind) {
    return FileNameTemplate(std::string(defaultPrefix(kind)) + " {date} {time}");
}

std::string FileNameTemplate::substitute(const Context& context) const {
    std::string out;
    std::string_view rest = pattern;
    while (true) {
        size_t open = rest.find('{');
        if (open == std::string_view::npos) {
            out += rest;
            break;
        }
        out += rest.substr(0, open);
        size_t close = rest.find('}', open + 1);
        if (close == std::string_view::npos) {
            out += rest.substr(open);
            break;
        }
        std::string_view name = rest.substr(open + 1, close - open - 1);
        if (auto value = tokenValue(name, context))
            out += replacingSlashes(std::move(*value));
        else
            out += rest.substr(open, close - open + 1);
        rest = rest.substr(close + 1);
    }
    return out;
}

std::string FileNameTemplate::sanitizeComponent(std::string_view component) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(component.data(), static_cast<int32_t>(component.size())));
    std::vector<int32_t> bounds = characterBoundaries(text);

    std::vector<std::string> characters;
    characters.reserve(bounds.size());
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        std::string c = mustReplace(text, bounds[k], bounds[k + 1])
                            ? std::string("_")
                            : toUtf8(text.tempSubStringBetween(bounds[k], bounds[k + 1]));
        if ((c == " " || c == "_") && !characters.empty() && characters.back() == c) continue;
        characters.push_back(std::move(c));
    }
    trimDotsAndSpaces(characters);

    size_t bytes = 0;
    for (const auto& c : characters) bytes += c.size();
    if (bytes > maxComponentBytes) {
        size_t kept = 0;
        bytes = 0;
        while (kept < characters.size() && bytes + characters[kept].size() <= maxComponentBytes)
            bytes += characters[kept++].size();
        characters.resize(kept);
        trimDotsAndSpaces(characters);
    }

    std::string out;
    for (const auto& c : characters) out += c;
    return out;
}

std::vector<std::string> FileNameTemplate::sanitizedComponents(std::string_view name) {
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        size_t end = slash == std::string_view::npos ? name.size() : slash;
        if (end > start) {
            std::string component = sanitizeComponent(name.substr(start, end - start));
            if (!component.empty()) components.push_back(std::move(component));
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return components;
}

std::string FileNameTemplate::render(const Context& context) const {
    std::vector<std::string> components = sanitizedComponents(substitute(context));
    if (components.empty()) components = sanitizedComponents(standard(context.kind).substitute(context));
    std::string out;
    for (size_t i = 0; i < components.size(); ++i) {
        if (i > 0) out += '/';
        out += components[i];
    }
    return out;
}

std::string FileNameTemplate::preview(std::string_view pattern, Kind kind, Date date,
                                      std::optional<std::string_view> fileExtension, std::string_view locale,
                                      std::string_view timeZone) {
    Context context{date,
                    kind,
                    std::string("앱 이름"),
                    std::string("창 제목"),
                    std::string(locale),
                    timeZone.empty() ? currentTimeZone() : std::string(timeZone)};
    std::string name = FileNameTemplate(std::string(pattern)).render(context);
    if (fileExtension && !fileExtension->empty()) {
        name += '.';
        name += *fileExtension;
    }
    return name;
}

std::string FileNameTemplate::currentTimeZone() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    if (zone) zone->getID(id);
    return toUtf8(id);
}

void to_json(Json& j, const FileNameTemplate::Kind& kind) {
    j = std::string(FileNameTemplate::rawValue(kind));
}

void from_json(const Json& j, FileNameTemplate::Kind& kind) {
    kind = coding::decodeRaw<FileNameTemplate::Kind>(j, FileNameTemplate::kindFromRaw);
}

void to_json(Json& j, const FileNameTemplate& value) {
    j = Json{{"pattern", value.pattern}};
}

void from_json(const Json& j, FileNameTemplate& value) {
    value = FileNameTemplate(coding::require<std::string>(j, "pattern"));
}

}  // namespace capture
