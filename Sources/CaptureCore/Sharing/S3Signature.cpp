#include "CaptureCore/Sharing/S3Signature.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "CaptureCore/Sharing/StorageError.h"

namespace capture::S3Signature {

namespace {

// The parts of an object address that signing reads; the rest must be absent.
struct ObjectAddress {
    std::string scheme;  // "https"; "http" only to a test's loopback server
    std::string host;    // as written, with the port where one is given
    std::string path;    // percent-decoded
};

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// A host name of a URL that stands for itself: letters, digits and the characters a registered
// name may hold, or a bracketed IP literal. Escapes are refused: the signature covers the host as
// the storage reads it, and an escaped one would be signed in another form.
bool plainHost(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        for (char c : host.substr(1, host.size() - 2))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        return true;
    }
    for (unsigned char c : host)
        if (!isUnreserved(c) &&
            std::string_view("!$&'()*+,;=").find(static_cast<char>(c)) == std::string_view::npos)
            return false;
    return true;
}

// Splits an https address with a host and nothing but a path after it; anything else gives
// nothing. A "?" or "#" with nothing after it still counts as a query or fragment, and a ":"
// after the host as a port, so an address is never signed with a part quietly left off.
std::optional<ObjectAddress> split(const Url& url) {
    const std::string_view text = url.absoluteString();
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view scheme = text.substr(0, colon);
#ifdef BRISKLET_TEST_HOOKS
    // The tests' S3-compatible server listens on a loopback port over plain http.
    if (scheme == "http") {
        const std::string_view rest = text.substr(colon + 1);
        for (std::string_view loopback : {"//127.0.0.1:", "//[::1]:"}) {
            if (!rest.starts_with(loopback)) continue;
            const size_t slash = rest.find('/', 2);
            const std::string_view authority = rest.substr(2, slash == std::string_view::npos ? rest.npos : slash - 2);
            const std::string_view port = authority.substr(loopback.size() - 2);
            if (port.empty() || port.size() > 5 || rest.find_first_of("?#@") != std::string_view::npos) return std::nullopt;
            for (char c : port)
                if (c < '0' || c > '9') return std::nullopt;
            const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
            return ObjectAddress{"http", std::string(authority), percentDecode(path)};
        }
        return std::nullopt;
    }
#endif
    if (scheme != "https") return std::nullopt;
    std::string_view rest = text.substr(colon + 1);
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    const size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (authority.find('@') != std::string_view::npos) return std::nullopt;
    std::string_view host = authority;
    if (host.starts_with("[")) {
        const size_t close = host.find(']');
        if (close == std::string_view::npos || close + 1 != host.size()) return std::nullopt;
    } else if (host.find(':') != std::string_view::npos) {
        return std::nullopt;
    }
    if (!plainHost(host)) return std::nullopt;
    return ObjectAddress{"https", std::string(host), percentDecode(path)};
}

// Every byte but the unreserved ones as an upper-case %XX escape; "/" kept when `keepSlash`.
std::string encode(std::string_view text, bool keepSlash) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (isUnreserved(c) || (keepSlash && c == '/')) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

std::string hexString(const unsigned char* bytes, size_t size) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(hex[bytes[i] >> 4]);
        out.push_back(hex[bytes[i] & 0x0F]);
    }
    return out;
}

using Digest = std::array<unsigned char, 32>;

Digest hmac(const void* key, size_t keySize, std::string_view message) {
    Digest out{};
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key, static_cast<int>(keySize),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(), &length) ||
        length != out.size())
        throw StorageError::configuration();
    return out;
}

Digest hmac(const Digest& key, std::string_view message) {
    return hmac(key.data(), key.size(), message);
}

std::string sha256Hex(std::string_view text) {
    Digest digest{};
    unsigned int length = 0;
    if (!EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) ||
        length != digest.size())
        throw StorageError::configuration();
    return hexString(digest.data(), digest.size());
}

// "yyyyMMdd'T'HHmmss'Z'" in UTC, whole seconds rounded down. A time that is no number or lies
// outside years 1 to 9999 has no such form.
std::optional<std::string> requestTime(Date date) {
    const double unix = std::floor(date.unixSeconds());
    if (!std::isfinite(unix) || unix < -62135596800.0 || unix > 253402300799.0) return std::nullopt;
    const time_t seconds = static_cast<time_t>(unix);
    std::tm utc{};
    if (!gmtime_r(&seconds, &utc)) return std::nullopt;
    char text[96];  // room for any int, though the year is checked to four digits
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return std::string(text);
}

}  // namespace

Url presign(const Url& object, std::string_view method, std::string_view region,
            const StorageCredentials& credentials, int64_t expiresIn, Date date) {
    if (expiresIn < 1 || expiresIn > kMaximumExpiry) throw StorageError::configuration();
    if (method != "GET" && method != "PUT" && method != "DELETE") throw StorageError::configuration();
    const std::optional<ObjectAddress> address = split(object);
    if (!address) throw StorageError::configuration();
    if (credentials.accessKeyID.empty() || credentials.secretAccessKey.empty())
        throw StorageError::configuration();
    const std::optional<std::string> time = requestTime(date);
    if (!time) throw StorageError::configuration();

    const std::string dateStamp = time->substr(0, 8);
    const std::string scope = dateStamp + "/" + std::string(region) + "/s3/aws4_request";
    const std::string canonicalURI =
        encode(address->path.empty() ? std::string_view("/") : address->path, true);

    // Already in ordinal order of the encoded names, as the canonical form sorts them.
    const std::array<std::pair<std::string_view, std::string>, 5> parameters{{
        {"X-Amz-Algorithm", "AWS4-HMAC-SHA256"},
        {"X-Amz-Credential", credentials.accessKeyID + "/" + scope},
        {"X-Amz-Date", *time},
        {"X-Amz-Expires", std::to_string(expiresIn)},
        {"X-Amz-SignedHeaders", "host"},
    }};
    std::string canonicalQuery;
    for (const auto& [name, value] : parameters) {
        if (!canonicalQuery.empty()) canonicalQuery += '&';
        canonicalQuery += encode(name, false) + "=" + encode(value, false);
    }

    std::string host = address->host;
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const std::string canonicalRequest = std::string(method) + "\n" + canonicalURI + "\n" + canonicalQuery +
                                         "\nhost:" + host + "\n\nhost\nUNSIGNED-PAYLOAD";
    const std::string stringToSign =
        "AWS4-HMAC-SHA256\n" + *time + "\n" + scope + "\n" + sha256Hex(canonicalRequest);

    std::string firstKey = "AWS4" + credentials.secretAccessKey;
    Digest key = hmac(firstKey.data(), firstKey.size(), dateStamp);
    OPENSSL_cleanse(firstKey.data(), firstKey.size());
    key = hmac(key, region);
    key = hmac(key, "s3");
    key = hmac(key, "aws4_request");
    const Digest signature = hmac(key, stringToSign);
    OPENSSL_cleanse(key.data(), key.size());

    std::optional<Url> result =
        Url::parse(address->scheme + "://" + address->host + canonicalURI + "?" + canonicalQuery +
                   "&X-Amz-Signature=" + hexString(signature.data(), signature.size()));
    if (!result) throw StorageError::configuration();
    return *result;
}

}  // namespace capture::S3Signature
