#include "CaptureCore/Sharing/CaptureRelease.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "CaptureCore/Shared/Version.h"

namespace capture {

void to_json(Json& j, const CaptureRelease& r) {
    j = Json::object();
    j["version"] = r.version;
    j["build"] = r.build;
    j["url"] = r.url.absoluteString();
    j["sha256"] = r.sha256;
    j["size"] = r.size;
    j["minimumSystem"] = r.minimumSystem;
    j["releasedAt"] = r.releasedAt;
    j["notes"] = r.notes;
}

void from_json(const Json& j, CaptureRelease& r) {
    r.version = coding::require<std::string>(j, "version");
    r.build = coding::require<int64_t>(j, "build");
    const auto address = coding::require<std::string>(j, "url");
    auto url = Url::parse(address);
    if (!url) throw DecodingError("url: not an address");
    r.url = *url;
    r.sha256 = coding::require<std::string>(j, "sha256");
    r.size = coding::require<int64_t>(j, "size");
    r.minimumSystem = coding::require<std::string>(j, "minimumSystem");
    r.releasedAt = coding::require<std::string>(j, "releasedAt");
    r.notes = coding::require<std::vector<std::string>>(j, "notes");
}

namespace AppVersion {

namespace {

std::vector<uint64_t> parts(std::string_view text) {
    std::vector<uint64_t> values;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('.', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            size_t digits = 0;
            while (digits < piece.size() && std::isdigit(static_cast<unsigned char>(piece[digits]))) ++digits;
            uint64_t value = 0;
            const auto [ptr, error] = std::from_chars(piece.data(), piece.data() + digits, value);
            (void)ptr;
            values.push_back(digits > 0 && error == std::errc() ? value : 0);
        }
        start = end + 1;
    }
    return values;
}

}  // namespace

std::string current() {
    const std::string embedded = kAppVersion;
    return embedded.empty() ? "0" : embedded;
}

bool known(std::string_view version) {
    const auto values = parts(version);
    return std::any_of(values.begin(), values.end(), [](uint64_t v) { return v > 0; });
}

Order compare(std::string_view a, std::string_view b) {
    const auto left = parts(a);
    const auto right = parts(b);
    for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const uint64_t l = i < left.size() ? left[i] : 0;
        const uint64_t r = i < right.size() ? right[i] : 0;
        if (l < r) return Order::ascending;
        if (l > r) return Order::descending;
    }
    return Order::same;
}

bool systemSatisfies(std::string_view minimum, std::string_view system) {
    const auto values = parts(system);
    std::string formatted;
    for (size_t i = 0; i < 3; ++i) {
        if (i) formatted += '.';
        formatted += std::to_string(i < values.size() ? values[i] : 0);
    }
    return compare(formatted, minimum) != Order::ascending;
}

bool systemSatisfies(std::string_view minimum) {
    struct utsname name {};
    if (::uname(&name) != 0) return false;
    // "6.1.0-18-amd64": the kernel's own suffix after the numbers is no part of its version.
    std::string_view release(name.release);
    const size_t cut = release.find_first_not_of("0123456789.");
    return systemSatisfies(minimum, release.substr(0, cut));
}

}  // namespace AppVersion

}  // namespace capture
