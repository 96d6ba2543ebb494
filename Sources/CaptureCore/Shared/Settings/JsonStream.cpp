#include "CaptureCore/Shared/Settings/JsonStream.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace capture::coding {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The length of the UTF-8 sequence at `p` (its lead byte at or above 0x80), or 0 when it is not
// one RFC 3629 allows: no overlong forms, no surrogates, nothing above U+10FFFF.
size_t utf8Sequence(const unsigned char* p, const unsigned char* end) {
    auto in = [](unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; };
    const size_t left = static_cast<size_t>(end - p);
    const unsigned char c = p[0];
    if (in(c, 0xC2, 0xDF)) return left >= 2 && in(p[1], 0x80, 0xBF) ? 2 : 0;
    if (in(c, 0xE0, 0xEF)) {
        if (left < 3) return 0;
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return in(p[1], lo, hi) && in(p[2], 0x80, 0xBF) ? 3 : 0;
    }
    if (in(c, 0xF0, 0xF4)) {
        if (left < 4) return 0;
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return in(p[1], lo, hi) && in(p[2], 0x80, 0xBF) && in(p[3], 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// strtod for the rare number from_chars cannot give (over- or underflow), in the C locale
// whatever the process's locale says the decimal point is.
double strtodC(const char* begin, const char* end) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string token(begin, end);
    return strtod_l(token.c_str(), nullptr, c);
}

}  // namespace

JsonReader::JsonReader(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {
    open_.reserve(16);
    // The tree's parser skips a byte-order mark and refuses a text that starts like one but is not.
    if (p_ != end_ && static_cast<unsigned char>(*p_) == 0xEF) {
        if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB || static_cast<unsigned char>(p_[2]) != 0xBF)
            fail("invalid byte-order mark");
        p_ += 3;
    }
}

void JsonReader::fail(const char* what) const {
    throw JsonSyntaxError(std::string(what) + " at byte " + std::to_string(p_ - begin_));
}


void JsonReader::expect(char c) {
    skipWhitespace();
    if (p_ == end_ || *p_ != c) fail("unexpected character");
    ++p_;
}


void JsonReader::literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
        fail("invalid literal");
    p_ += word.size();
}

void JsonReader::readNull() {
    if (peek() != Kind::null) fail("expected null");
    literal("null");
}

bool JsonReader::readBool() {
    if (peek() != Kind::boolean) fail("expected a boolean");
    if (*p_ == 't') {
        literal("true");
        return true;
    }
    literal("false");
    return false;
}

JsonReader::Number JsonReader::readNumber() {
    if (peek() != Kind::number) fail("expected a number");
    // A local cursor: the member would be stored back on every character (a char pointer may
    // alias anything), which was most of a number's cost.
    const char* const start = p_;
    const char* const stop = end_;
    const char* q = p_;
    const bool negative = *q == '-';
    if (negative) ++q;
    auto invalid = [&] {
        p_ = q;
        fail("invalid number");
    };
    if (q == stop || !isDigit(*q)) invalid();
    uint64_t digits = 0;  // exact while there are at most 18 digits
    const char* firstDigit = q;
    if (*q == '0')
        ++q;
    else
        while (q != stop && isDigit(*q)) digits = digits * 10 + static_cast<uint64_t>(*q++ - '0');
    if (q - firstDigit <= 18 && (q == stop || (*q != '.' && *q != 'e' && *q != 'E'))) {
        p_ = q;
        Number n{negative ? Number::integer : Number::unsignedInteger, 0, 0, 0};
        if (negative) {
            n.i = -static_cast<int64_t>(digits);
            n.d = static_cast<double>(n.i);
        } else {
            n.u = digits;
            n.d = static_cast<double>(n.u);
        }
        return n;
    }
    bool whole = true;
    if (q != stop && *q == '.') {
        whole = false;
        ++q;
        if (q == stop || !isDigit(*q)) invalid();
        while (q != stop && isDigit(*q)) ++q;
    }
    if (q != stop && (*q == 'e' || *q == 'E')) {
        whole = false;
        ++q;
        if (q != stop && (*q == '+' || *q == '-')) ++q;
        if (q == stop || !isDigit(*q)) invalid();
        while (q != stop && isDigit(*q)) ++q;
    }
    p_ = q;
    Number n{Number::floating, 0, 0, 0};
    // Like the tree: whole numbers that fit are integers (negative signed, others unsigned); the
    // rest, and whole numbers too large for 64 bits, are doubles.
    if (whole) {
        if (*start == '-') {
            auto [end, ec] = std::from_chars(start, p_, n.i);
            if (ec == std::errc() && end == p_) {
                n.type = Number::integer;
                n.d = static_cast<double>(n.i);
                return n;
            }
        } else {
            auto [end, ec] = std::from_chars(start, p_, n.u);
            if (ec == std::errc() && end == p_) {
                n.type = Number::unsignedInteger;
                n.d = static_cast<double>(n.u);
                return n;
            }
        }
    }
    auto [end, ec] = std::from_chars(start, p_, n.d);
    if (ec == std::errc::result_out_of_range)
        n.d = strtodC(start, p_);
    else if (ec != std::errc() || end != p_)
        fail("invalid number");
    if (!std::isfinite(n.d)) fail("number overflow");
    return n;
}

double JsonReader::readDouble() { return readNumber().d; }

std::optional<int64_t> JsonReader::readInt64() {
    const Number n = readNumber();
    switch (n.type) {
        case Number::integer: return n.i;
        case Number::unsignedInteger:
            if (n.u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
            return static_cast<int64_t>(n.u);
        case Number::floating:
            if (n.d != std::floor(n.d) || std::fabs(n.d) > 9.2e18) return std::nullopt;
            return static_cast<int64_t>(n.d);
    }
    return std::nullopt;
}

void JsonReader::scanString(bool keep) {
    if (peek() != Kind::string) fail("expected a string");
    ++p_;
    const char* run = p_;  // bytes not yet copied to the scratch buffer
    bool escaped = false;
    for (;;) {
        if (p_ == end_) fail("unterminated string");
        const unsigned char c = static_cast<unsigned char>(*p_);
        if (c == '"') break;
        if (c < 0x20) fail("control character in a string");
        if (c >= 0x80) {
            const size_t n = utf8Sequence(reinterpret_cast<const unsigned char*>(p_), reinterpret_cast<const unsigned char*>(end_));
            if (n == 0) fail("invalid UTF-8");
            p_ += n;
            continue;
        }
        if (c != '\\') {
            const char* q = p_ + 1;
            const char* const end = end_;
            while (q != end && static_cast<unsigned char>(*q) >= 0x20 && static_cast<unsigned char>(*q) < 0x80 &&
                   *q != '"' && *q != '\\')
                ++q;
            p_ = q;
            continue;
        }
        if (!escaped) {
            escaped = true;
            scratch_.clear();
        }
        if (keep) scratch_.append(run, p_);
        ++p_;
        if (p_ == end_) fail("unterminated string");
        const char e = *p_++;
        switch (e) {
            case '"': scratch_.push_back('"'); break;
            case '\\': scratch_.push_back('\\'); break;
            case '/': scratch_.push_back('/'); break;
            case 'b': scratch_.push_back('\b'); break;
            case 'f': scratch_.push_back('\f'); break;
            case 'n': scratch_.push_back('\n'); break;
            case 'r': scratch_.push_back('\r'); break;
            case 't': scratch_.push_back('\t'); break;
            case 'u': {
                auto hex4 = [this]() -> uint32_t {
                    if (end_ - p_ < 4) fail("invalid \\u escape");
                    uint32_t v = 0;
                    for (int k = 0; k < 4; ++k) {
                        const int h = hexValue(p_[k]);
                        if (h < 0) fail("invalid \\u escape");
                        v = v << 4 | static_cast<uint32_t>(h);
                    }
                    p_ += 4;
                    return v;
                };
                uint32_t cp = hex4();
                if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone low surrogate");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') fail("lone high surrogate");
                    p_ += 2;
                    const uint32_t low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF) fail("lone high surrogate");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                if (keep) appendUtf8(scratch_, cp);
                break;
            }
            default: fail("invalid escape");
        }
        if (!keep) scratch_.clear();
        run = p_;
    }
    if (escaped) {
        if (keep) scratch_.append(run, p_);
        string_ = scratch_;
    } else {
        string_ = std::string_view(run, static_cast<size_t>(p_ - run));
    }
    ++p_;
}

std::string_view JsonReader::readString() {
    scanString(true);
    return string_;
}

void JsonReader::open(char kind) {
    ++p_;
    open_.push_back(kind);
    if (open_.size() > static_cast<size_t>(kMaxNesting)) throw NestedTooDeep("nested too deep");
    justOpened_ = true;
}

void JsonReader::beginArray() {
    if (peek() != Kind::array) fail("expected an array");
    open('[');
}

void JsonReader::beginObject() {
    if (peek() != Kind::object) fail("expected an object");
    open('{');
}

bool JsonReader::nextElement() {
    skipWhitespace();
    if (p_ != end_ && *p_ == ']') {
        ++p_;
        open_.pop_back();
        justOpened_ = false;
        return false;
    }
    if (!justOpened_) expect(',');
    justOpened_ = false;
    return true;
}

bool JsonReader::nextKey(std::string_view& key) {
    skipWhitespace();
    if (p_ != end_ && *p_ == '}') {
        ++p_;
        open_.pop_back();
        justOpened_ = false;
        return false;
    }
    if (!justOpened_) expect(',');
    justOpened_ = false;
    skipWhitespace();
    if (p_ == end_ || *p_ != '"') fail("expected a key");
    key = readString();
    expect(':');
    return true;
}

void JsonReader::skipValue() {
    const size_t base = open_.size();
    std::string_view key;
    for (;;) {
        bool opened = false;
        switch (peek()) {
            case Kind::array:
                beginArray();
                opened = nextElement();
                break;
            case Kind::object:
                beginObject();
                opened = nextKey(key);
                break;
            case Kind::string: scanString(false); break;
            case Kind::number: readNumber(); break;
            case Kind::boolean: readBool(); break;
            case Kind::null: readNull(); break;
        }
        if (opened) continue;  // its first element is next
        // A value ended: close what ends with it, up to the next element of an open container.
        for (;;) {
            if (open_.size() == base) return;
            const bool more = open_.back() == '[' ? nextElement() : nextKey(key);
            if (more) break;
        }
    }
}

std::string_view JsonReader::rawValue() {
    skipWhitespace();
    const char* start = p_;
    skipValue();
    return std::string_view(start, static_cast<size_t>(p_ - start));
}

void JsonReader::finish() {
    skipWhitespace();
    // The tree's parser takes a NUL byte for the end of the input and ignores what follows it.
    if (p_ != end_ && *p_ != '\0') fail("text after the value");
}

// Each piece goes out in one append: std::string's own calls are not inlined (the library
// instantiates them), and a call per character was most of the writer's time.
size_t JsonWriter::separator(char* buf) {
    if (afterKey_) {
        afterKey_ = false;
        return 0;
    }
    if (first_.empty()) return 0;
    if (first_.back()) {
        first_.back() = 0;
        return 0;
    }
    buf[0] = ',';
    return 1;
}

void JsonWriter::open(char bracket) {
    char buf[2];
    size_t n = separator(buf);
    buf[n++] = bracket;
    out_.append(buf, n);
    first_.push_back(1);
}

void JsonWriter::close(char bracket) {
    out_ += bracket;
    first_.pop_back();
}

void JsonWriter::beginObject() { open('{'); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open('['); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::key(std::string_view name) {
    char buf[64];
    const bool plain = name.size() + 4 <= sizeof buf &&
                       std::all_of(name.begin(), name.end(), [](char c) {
                           return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\';
                       });
    size_t n = separator(buf);
    if (plain) {
        buf[n++] = '"';
        std::memcpy(buf + n, name.data(), name.size());
        n += name.size();
        buf[n++] = '"';
        buf[n++] = ':';
        out_.append(buf, n);
    } else {
        out_.append(buf, n);
        appendString(out_, name);
        out_ += ':';
    }
    afterKey_ = true;
}

void JsonWriter::value(double v) {
    char buf[40];
    const size_t n = separator(buf);
    out_.append(buf, formatNumber(buf + n, sizeof buf - n, v));
}

void JsonWriter::integer(int64_t v) {
    char buf[28];
    size_t n = separator(buf);
    auto res = std::to_chars(buf + n, buf + sizeof buf, v);
    out_.append(buf, static_cast<size_t>(res.ptr - buf));
}

void JsonWriter::boolean(bool v) {
    char buf[6];
    size_t n = separator(buf);
    out_.append(buf, n);
    out_ += v ? "true" : "false";
}

void JsonWriter::string(std::string_view v) {
    char buf[1];
    out_.append(buf, separator(buf));
    appendString(out_, v);
}

void JsonWriter::null() {
    char buf[1];
    out_.append(buf, separator(buf));
    out_ += "null";
}

void JsonWriter::raw(std::string_view json) {
    char buf[1];
    out_.append(buf, separator(buf));
    out_ += json;
}

double readDoubleOr(JsonReader& r, double fallback) {
    if (r.peek() == JsonReader::Kind::number) return r.readDouble();
    r.skipValue();
    return fallback;
}

int64_t readInt64Or(JsonReader& r, int64_t fallback) {
    if (r.peek() == JsonReader::Kind::number) return r.readInt64().value_or(fallback);
    r.skipValue();
    return fallback;
}

bool readBoolOr(JsonReader& r, bool fallback) {
    if (r.peek() == JsonReader::Kind::boolean) return r.readBool();
    r.skipValue();
    return fallback;
}

std::string readStringOr(JsonReader& r, std::string fallback) {
    if (r.peek() == JsonReader::Kind::string) return std::string(r.readString());
    r.skipValue();
    return fallback;
}

std::optional<std::string> readOptionalString(JsonReader& r) {
    if (r.peek() == JsonReader::Kind::string) return std::string(r.readString());
    r.skipValue();
    return std::nullopt;
}

}  // namespace capture::coding
