#include "CaptureCore/Shared/Settings/JsonCoding.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace capture {

namespace coding {

namespace {
const char* kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendScalar(std::string& out, const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: out += "null"; break;
        case Json::value_t::boolean: out += j.get<bool>() ? "true" : "false"; break;
        case Json::value_t::number_integer: out += std::to_string(j.get<int64_t>()); break;
        case Json::value_t::number_unsigned: out += std::to_string(j.get<uint64_t>()); break;
        case Json::value_t::number_float: appendNumber(out, j.get<double>()); break;
        case Json::value_t::string: appendString(out, j.get_ref<const std::string&>()); break;
        case Json::value_t::binary: throw EncodingError("binary values are not JSON");
        case Json::value_t::discarded: throw EncodingError("discarded value");
        case Json::value_t::array:
        case Json::value_t::object: break;  // written by appendValue
    }
}

// An explicit stack rather than recursion: a value built in memory may nest arbitrarily deep,
// and writing it must not run out of call stack.
void appendValue(std::string& out, const Json& root) {
    struct Frame {
        const Json* container;
        Json::const_iterator next;
    };
    std::vector<Frame> stack;
    auto open = [&](const Json& j) {
        if (!j.is_structured()) {
            appendScalar(out, j);
            return;
        }
        out.push_back(j.is_array() ? '[' : '{');
        stack.push_back({&j, j.cbegin()});
    };
    open(root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.container->cend()) {
            out.push_back(top.container->is_array() ? ']' : '}');
            stack.pop_back();
            continue;
        }
        if (top.next != top.container->cbegin()) out.push_back(',');
        const Json& value = *top.next;
        if (top.container->is_object()) {
            appendString(out, top.next.key());
            out.push_back(':');
        }
        ++top.next;
        open(value);  // may grow the stack: `top` is not used after this
    }
}

// A value nested deeper than this is dropped while parsing. Nothing the system writes comes near
// it; a file that does was damaged or made to exhaust the readers.
constexpr int kMaxDepth = kMaxNesting;

// The deepest nesting of arrays and objects in the text, counted outside strings; exact for
// valid JSON, and a parse error is found by the parser anyway for anything else.
int nestingDepth(std::string_view text) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// Removes the members and elements that the parse callback discarded. Called on a value whose
// depth is already bounded by kMaxDepth, so recursion is bounded too.
void removeDiscarded(Json& j) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end();) {
            if (it->is_discarded()) {
                it = j.erase(it);
            } else {
                removeDiscarded(*it);
                ++it;
            }
        }
    } else if (j.is_array()) {
        for (auto it = j.begin(); it != j.end();) {
            if (it->is_discarded()) {
                it = j.erase(it);
            } else {
                removeDiscarded(*it);
                ++it;
            }
        }
    }
}
}  // namespace

char* formatNumber(char* buf, size_t size, double v) {
    if (!std::isfinite(v)) throw EncodingError("non-finite number");
    if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0)
        return std::to_chars(buf, buf + size, static_cast<long long>(v)).ptr;
    return std::to_chars(buf, buf + size, v).ptr;
}

void appendNumber(std::string& out, double v) {
    char buf[32];
    out.append(buf, formatNumber(buf, sizeof buf, v));
}

void appendString(std::string& out, std::string_view s) {
    auto plain = [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\'; };
    size_t first = 0;
    while (first < s.size() && plain(s[first])) ++first;
    if (first == s.size()) {  // nearly every string: one copy
        const size_t at = out.size();
        out.resize(at + s.size() + 2);
        char* d = out.data() + at;
        d[0] = '"';
        std::memcpy(d + 1, s.data(), s.size());
        d[s.size() + 1] = '"';
        return;
    }
    out.push_back('"');
    size_t run = 0;  // start of the bytes not yet copied
    for (size_t i = first; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default: {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            }
        }
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

std::string base64Encode(const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += kBase64[(n >> 6) & 63];
        out += kBase64[n & 63];
    }
    if (i + 1 == bytes.size()) {
        uint32_t n = bytes[i] << 16;
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += kBase64[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            if (c == '=') {
                if (i + 4 != text.size() || k < 2) return std::nullopt;
                v[k] = 0;
                ++pad;
            } else {
                if (pad) return std::nullopt;
                v[k] = value(c);
                if (v[k] < 0) return std::nullopt;
            }
        }
        uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<uint8_t>(n >> 16));
        if (pad < 2) out.push_back(static_cast<uint8_t>(n >> 8));
        if (pad < 1) out.push_back(static_cast<uint8_t>(n));
    }
    return out;
}

std::string serialize(const Json& value) {
    std::string out;
    appendValue(out, value);
    return out;
}

namespace {

Json parseDroppingDeepMembers(std::string_view text, bool& droppedMember) {
    droppedMember = false;
    try {
        if (nestingDepth(text) <= kMaxDepth) return Json::parse(text.begin(), text.end());
        droppedMember = true;
        // Too deep somewhere: the member of the document that holds it goes whole (nothing is kept
        // cut short), and the rest of the document stays readable. Below the limit nothing more is
        // built while the parser runs through it.
        bool tooDeep = false;
        Json parsed = Json::parse(text.begin(), text.end(), [&tooDeep](int depth, Json::parse_event_t event, Json&) {
            using E = Json::parse_event_t;
            if ((event == E::array_start || event == E::object_start) && depth >= kMaxDepth) {
                tooDeep = true;
                return false;
            }
            if ((event == E::array_end || event == E::object_end) && depth <= 1 && tooDeep) {
                tooDeep = depth == 0;  // the document itself is refused below
                return false;
            }
            return true;
        });
        if (parsed.is_discarded()) throw DecodingError("the document nests too deep");
        removeDiscarded(parsed);
        return parsed;
    } catch (const Json::exception& e) {
        throw DecodingError(e.what());
    }
}

}  // namespace

Json parse(std::string_view text) {
    bool dropped;
    return parseDroppingDeepMembers(text, dropped);
}

Json parse(const std::vector<uint8_t>& bytes) {
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Json parse(const std::vector<uint8_t>& bytes, bool& droppedMember) {
    return parseDroppingDeepMembers(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                    droppedMember);
}

double decodeDouble(const Json& j) {
    if (!j.is_number()) throw DecodingError("expected a number");
    return j.get<double>();
}

int64_t decodeInt64(const Json& j) {
    // Unsigned first: nlohmann counts unsigned numbers as integers too, and one above the largest
    // signed value would wrap negative.
    if (j.is_number_unsigned()) {
        uint64_t v = j.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            throw DecodingError("number out of range");
        return static_cast<int64_t>(v);
    }
    if (j.is_number_integer()) return j.get<int64_t>();
    if (j.is_number_float()) {
        double v = j.get<double>();
        if (v != std::floor(v) || std::fabs(v) > 9.2e18) throw DecodingError("not a whole number");
        return static_cast<int64_t>(v);
    }
    throw DecodingError("expected a whole number");
}

bool decodeBool(const Json& j) {
    if (!j.is_boolean()) throw DecodingError("expected a boolean");
    return j.get<bool>();
}

std::string decodeString(const Json& j) {
    if (!j.is_string()) throw DecodingError("expected a string");
    return j.get<std::string>();
}

Json encodeDouble(double value) {
    if (!std::isfinite(value)) throw EncodingError("non-finite number");
    return Json(value);
}

}  // namespace coding

void to_json(Json& j, const Date& d) { j = coding::encodeDouble(d.secondsSinceReferenceDate); }
void from_json(const Json& j, Date& d) { d.secondsSinceReferenceDate = coding::decodeDouble(j); }

void to_json(Json& j, const Uuid& u) { j = u.string(); }
void from_json(const Json& j, Uuid& u) {
    auto parsed = Uuid::parse(coding::decodeString(j));
    if (!parsed) throw DecodingError("not a UUID");
    u = *parsed;
}

void to_json(Json& j, const Url& u) { j = u.absoluteString(); }
void from_json(const Json& j, Url& u) {
    auto parsed = Url::parse(coding::decodeString(j));
    if (!parsed) throw DecodingError("not a URL");
    u = *parsed;
}

void to_json(Json& j, const Point& p) {
    j = Json::array({coding::encodeDouble(p.x), coding::encodeDouble(p.y)});
}
void from_json(const Json& j, Point& p) {
    if (!j.is_array() || j.size() != 2) throw DecodingError("expected [x, y]");
    p = Point{coding::decodeDouble(j[0]), coding::decodeDouble(j[1])};
}

void to_json(Json& j, const Size& s) {
    j = Json::array({coding::encodeDouble(s.width), coding::encodeDouble(s.height)});
}
void from_json(const Json& j, Size& s) {
    if (!j.is_array() || j.size() != 2) throw DecodingError("expected [width, height]");
    s = Size{coding::decodeDouble(j[0]), coding::decodeDouble(j[1])};
}

void to_json(Json& j, const Rect& r) {
    Json o, s;
    to_json(o, r.origin);
    to_json(s, r.size);
    j = Json::array({o, s});
}
void from_json(const Json& j, Rect& r) {
    if (!j.is_array() || j.size() != 2) throw DecodingError("expected [[x, y], [width, height]]");
    from_json(j[0], r.origin);
    from_json(j[1], r.size);
}

}  // namespace capture
