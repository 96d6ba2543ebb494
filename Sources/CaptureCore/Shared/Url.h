#pragma once
// An absolute URL kept as its string. File URLs are built from absolute paths and give their
// path back percent-decoded; other schemes (http, https) are kept as given.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace capture {

class Url {
public:
    Url() = default;

    // "file://" + the absolute, percent-encoded path. A relative path is taken against the
    // current working directory; the path is standardized (no "." or "..").
    static Url fileURL(std::string_view path);
    // Parses an absolute URL string ("scheme:..."); anything without a scheme gives nothing.
    static std::optional<Url> parse(std::string_view absoluteString);

    const std::string& absoluteString() const { return string_; }
    bool isEmpty() const { return string_.empty(); }
    // Lower-cased scheme without the colon.
    std::string scheme() const;
    bool isFileURL() const { return scheme() == "file"; }
    // The decoded path of a file URL (empty for other schemes).
    std::string path() const;
    // The last path component of a file URL, and the same without its extension.
    std::string lastPathComponent() const;
    std::string pathExtension() const;
    Url deletingLastPathComponent() const;
    Url appending(std::string_view component) const;
    Url standardized() const;

    friend bool operator==(const Url&, const Url&) = default;
    friend auto operator<=>(const Url&, const Url&) = default;

private:
    explicit Url(std::string s) : string_(std::move(s)) {}
    std::string string_;
};

std::string percentEncodePath(std::string_view path);
std::string percentDecode(std::string_view text);
// Every `introducer` followed by two hex digits becomes the byte they spell ("%" for URLs, "\\x"
// for udev's link names); anything else, an introducer without two digits included, stays as is.
std::string decodeHexEscapes(std::string_view text, std::string_view introducer);

}  // namespace capture

template <>
struct std::hash<capture::Url> {
    size_t operator()(const capture::Url& u) const noexcept {
        return std::hash<std::string>{}(u.absoluteString());
    }
};
