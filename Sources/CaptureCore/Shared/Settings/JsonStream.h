#pragma once
// JSON text read and written in one pass, without the tree, for the few documents large enough
// for the tree to cost (an annotation document of a thousand items is read on every open and
// written on every save). The reader accepts exactly the texts coding::parse accepts (RFC 8259,
// UTF-8 checked, a leading byte-order mark skipped) and reads numbers to the same values; what
// the writer writes is what coding::serialize writes for the same values. Keys are written in
// the order given: a writer that must match the tree's output writes them sorted.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/Shared/Settings/JsonCoding.h"

namespace capture::coding {

// Arrays and objects nest deeper than coding::parse keeps. Its rule for such a text (the member
// of the document that holds the deep value goes) is the tree's own, so a caller that meets this
// reads the text through the tree.
struct NestedTooDeep : DecodingError {
    using DecodingError::DecodingError;
};

// The text is not JSON at all (as against a value of the wrong shape, which readers take in
// their stride or refuse with a plain DecodingError).
struct JsonSyntaxError : DecodingError {
    using DecodingError::DecodingError;
};

class JsonReader {
public:
    enum class Kind { null, boolean, number, string, array, object };

    explicit JsonReader(std::string_view text);

    // The kind of the next value, after white space; DecodingError where no value starts.
    Kind peek() {
        skipWhitespace();
        if (p_ == end_) fail("unexpected end of text");
        switch (*p_) {
            case '{': return Kind::object;
            case '[': return Kind::array;
            case '"': return Kind::string;
            case 't':
            case 'f': return Kind::boolean;
            case 'n': return Kind::null;
            default:
                if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return Kind::number;
                fail("unexpected character");
        }
    }

    // Each read takes one whole value and throws DecodingError on another kind.
    void readNull();
    bool readBool();
    double readDouble();  // any number, as decodeDouble reads it
    // A number as decodeInt64 reads it: nothing for a fraction or one out of range (still taken).
    std::optional<int64_t> readInt64();
    // Escapes resolved; valid until the next string or key is read.
    std::string_view readString();

    // Containers: begin, then call next until it returns false, which has also taken the close.
    void beginArray();
    bool nextElement();  // true when an element follows; read or skip it next
    void beginObject();
    bool nextKey(std::string_view& key);  // true with the key when a member follows; its value is next

    void skipValue();
    // Takes the next value and returns its text, for parts small enough to read through the tree.
    std::string_view rawValue();
    // Only white space may remain.
    void finish();

private:
    struct Number {
        enum Type { integer, unsignedInteger, floating } type;
        int64_t i;
        uint64_t u;
        double d;
    };
    Number readNumber();
    void skipWhitespace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    void expect(char c);
    void open(char kind);
    void literal(std::string_view word);
    [[noreturn]] void fail(const char* what) const;
    void scanString(bool keep);

    const char* begin_;
    const char* p_;
    const char* end_;
    std::vector<char> open_;  // '[' or '{' for each container begun and not yet closed
    bool justOpened_ = false;
    std::string scratch_;
    std::string_view string_;
};

class JsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);
    void value(double v);  // EncodingError on a non-finite number
    void integer(int64_t v);
    void boolean(bool v);
    void string(std::string_view v);
    void null();
    // A value already serialized.
    void raw(std::string_view json);

    std::string& text() { return out_; }

private:
    size_t separator(char* buf);  // the comma due before the next value, if any, into buf
    void open(char bracket);
    void close(char bracket);

    std::string out_;
    std::vector<char> first_;  // per open container: nothing written in it yet
    bool afterKey_ = false;
};

// Lenient reads, as coding::lenient reads a member: a value of another kind is skipped and
// gives the fallback.
double readDoubleOr(JsonReader& r, double fallback);
int64_t readInt64Or(JsonReader& r, int64_t fallback);
bool readBoolOr(JsonReader& r, bool fallback);
std::string readStringOr(JsonReader& r, std::string fallback);
// null or a value of another kind gives nothing.
std::optional<std::string> readOptionalString(JsonReader& r);

template <class E, class FromRaw>
E readRawOr(JsonReader& r, E fallback, FromRaw fromRaw) {
    if (r.peek() != JsonReader::Kind::string) {
        r.skipValue();
        return fallback;
    }
    const std::optional<E> v = fromRaw(r.readString());
    return v ? *v : fallback;
}

}  // namespace capture::coding
