#include "CaptureCore/Shared/Url.h"

#include <array>

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "CaptureCore/Shared/FileSystem.h"

namespace capture {

std::string percentEncodePath(std::string_view path) {
    static const char* hex = "0123456789ABCDEF";
    // One table lookup a byte: the history decodes tens of thousands of paths per listing.
    static const std::array<bool, 256> kept = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[static_cast<size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        for (unsigned char c : std::string_view("/-_.~!$&'()*+,;=:@")) t[c] = true;
        return t;
    }();
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        bool keep = kept[c];
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

std::string decodeHexEscapes(std::string_view text, std::string_view introducer) {
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    const size_t n = introducer.size();
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
#ifdef BRISKLET_FUZZ_PLANTED_FAULT
        // Only in the fuzzers' self-check build: an escape cut short at the end reads one byte past.
        const bool room = i + n + 1 <= text.size();
#else
        const bool room = i + n + 1 < text.size();
#endif
        if (n > 0 && room && text.compare(i, n, introducer) == 0) {
            int hi = hexValue(text[i + n]), lo = hexValue(text[i + n + 1]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += n + 1;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string percentDecode(std::string_view text) { return decodeHexEscapes(text, "%"); }

Url Url::fileURL(std::string_view path) {
    std::string p(path);
    if (p.empty() || p[0] != '/') {
        char buf[4096];
        std::string cwd = getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
        p = cwd + "/" + p;
    }
    return Url("file://" + percentEncodePath(standardizedPath(p)));
}

std::optional<Url> Url::parse(std::string_view s) {
    size_t colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    if (!std::isalpha(static_cast<unsigned char>(s[0]))) return std::nullopt;
    for (size_t i = 1; i < colon; ++i) {
        char c = s[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    std::string scheme(s.substr(0, colon));
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "file") {
        // A file URL names an absolute path: "file:/p" or "file://host/p". "file:", "file://host"
        // and "file:relative" name nothing, and reading or writing them would act on the working
        // directory.
        std::string_view rest = s.substr(colon + 1);
        if (rest.substr(0, 2) == "//") rest = rest.substr(std::min(rest.find('/', 2), rest.size()));
        if (rest.empty() || rest[0] != '/') return std::nullopt;
    }
    return Url(std::string(s));
}

std::string Url::scheme() const {
    size_t colon = string_.find(':');
    if (colon == std::string::npos) return {};
    std::string out = string_.substr(0, colon);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Url::path() const {
    if (!isFileURL()) return {};
    std::string_view rest(string_);
    rest.remove_prefix(5);  // "file:"
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    }
    std::string p = percentDecode(rest);
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string Url::lastPathComponent() const { return capture::lastPathComponent(path()); }

std::string Url::pathExtension() const { return capture::pathExtension(path()); }

Url Url::deletingLastPathComponent() const { return fileURL(parentPath(path())); }

Url Url::appending(std::string_view component) const {
    return fileURL(path() + "/" + std::string(component));
}

Url Url::standardized() const { return isFileURL() ? fileURL(path()) : *this; }

}  // namespace capture
