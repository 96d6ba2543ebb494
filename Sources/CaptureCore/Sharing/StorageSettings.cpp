#include "CaptureCore/Sharing/StorageSettings.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <vector>

#include "CaptureCore/History/HistoryTextMatch.h"
#include "CaptureCore/Sharing/StorageError.h"

namespace capture {

namespace {

bool isLowerAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Two lowercase letters, then one or more groups of "-" and lowercase letters or digits, then "-"
// and digits at the end ("us-east-1", "us-gov-west-1"): the whole text, no line break allowed.
bool validRegion(std::string_view region) {
    std::vector<std::string_view> groups;
    size_t start = 0;
    while (true) {
        size_t dash = region.find('-', start);
        groups.push_back(
            region.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    if (groups.size() < 3) return false;
    const std::string_view first = groups.front();
    if (first.size() != 2 || !(first[0] >= 'a' && first[0] <= 'z') || !(first[1] >= 'a' && first[1] <= 'z'))
        return false;
    for (size_t i = 1; i + 1 < groups.size(); ++i) {
        if (groups[i].empty()) return false;
        for (char c : groups[i])
            if (!isLowerAlnum(c)) return false;
    }
    if (groups.back().empty()) return false;
    for (char c : groups.back())
        if (!isDigit(c)) return false;
    return true;
}

// Exactly 32 lowercase hexadecimal digits.
bool validAccount(std::string_view account) {
    if (account.size() != 32) return false;
    for (char c : account)
        if (!isDigit(c) && !(c >= 'a' && c <= 'f')) return false;
    return true;
}

std::string lowercased(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace

std::string_view title(StorageProvider provider) {
    switch (provider) {
        case StorageProvider::r2:
            return "Cloudflare R2";
        case StorageProvider::s3:
            return "Amazon S3";
    }
    return {};
}

const SettingsBox<StorageSettings>& StorageSettings::box() {
    static const SettingsBox<StorageSettings> shared(kDefaultsKey, StorageSettings{});
    return shared;
}

SettingsBox<StorageSettings> StorageSettings::box(UserDefaults& defaults) {
    return SettingsBox<StorageSettings>(kDefaultsKey, StorageSettings{}, &defaults);
}

bool StorageSettings::validBucket() const {
    if (bucket.size() < 3 || bucket.size() > 63) return false;
    if (!isLowerAlnum(bucket.front()) || !isLowerAlnum(bucket.back())) return false;
    for (char c : bucket)
        if (!isLowerAlnum(c) && c != '.' && c != '-') return false;
    return bucket.find("..") == std::string::npos;
}

std::optional<Url> StorageSettings::endpoint() const {
    if (!validBucket()) return std::nullopt;
    switch (provider) {
        case StorageProvider::s3:
            if (!validRegion(region) || region.starts_with("cn-")) return std::nullopt;
            return Url::parse("https://s3." + region + ".amazonaws.com");
        case StorageProvider::r2:
            if (!validAccount(account)) return std::nullopt;
            return Url::parse("https://" + account + ".r2.cloudflarestorage.com");
    }
    return std::nullopt;
}

std::string StorageSettings::signingRegion() const {
    return provider == StorageProvider::r2 ? std::string("auto") : region;
}

StorageSettings StorageSettings::typedIn() const {
    StorageSettings out = *this;
    out.account = lowercased(historySearchText(account));
    out.bucket = historySearchText(bucket);
    out.region = lowercased(historySearchText(region));
    return out;
}

void StorageSettings::checkSavable() const {
    if (!endpoint()) throw StorageError::configuration();
    if (validity < kMinimumValidity || validity > kMaximumValidity) throw StorageError::configuration();
}

void to_json(Json& j, const StorageSettings& s) {
    j = Json::object();
    j["provider"] = coding::encode(s.provider);
    j["account"] = s.account;
    j["bucket"] = s.bucket;
    j["region"] = s.region;
    j["validity"] = s.validity;
}

void from_json(const Json& j, StorageSettings& s) {
    s.provider = coding::require<StorageProvider>(j, "provider");
    s.account = coding::require<std::string>(j, "account");
    s.bucket = coding::require<std::string>(j, "bucket");
    s.region = coding::require<std::string>(j, "region");
    s.validity = coding::require<int64_t>(j, "validity");
}

std::optional<StorageCredentials> StorageCredentials::typedIn(std::string_view keyID, std::string_view key) {
    if (keyID.empty() && key.empty()) return std::nullopt;
    return StorageCredentials(historySearchText(keyID), historySearchText(key));
}

void StorageCredentials::checkUsable() const {
    if (accessKeyID.empty() || secretAccessKey.empty()) throw StorageError::configuration();
}

void to_json(Json& j, const StorageCredentials& c) {
    j = Json::object();
    j["accessKeyID"] = c.accessKeyID;
    j["secretAccessKey"] = c.secretAccessKey;
}

void from_json(const Json& j, StorageCredentials& c) {
    c.accessKeyID = coding::require<std::string>(j, "accessKeyID");
    c.secretAccessKey = coding::require<std::string>(j, "secretAccessKey");
}

}  // namespace capture
