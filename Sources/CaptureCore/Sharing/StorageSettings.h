#pragma once
// The connection to the user's own bucket at Cloudflare R2 or Amazon S3: which provider, account,
// bucket and region, how long a shared link stays valid, and the access key pair. The settings
// are one JSON object under "settings.personalStorage"; the keys never appear in it and live in
// the desktop's secret store as the JSON of `StorageCredentials`.
//
// The settings' own decoder is strict (all five keys, each of its type); the box is lenient:
// stored JSON that does not decode is laid over the defaults key by key, so a damaged or missing
// "validity" reads back as 86400 and the other keys stay.
//
// Unusable settings throw nothing here: they show as a false `validBucket()` or a missing
// `endpoint()`. Nothing is trimmed or lowercased by the checks; `typedIn()` does that once, the
// way the settings form turns what was typed into what is saved.
//
// Thread: any (plain values).
//
//   StorageSettings s;
//   s.provider = StorageProvider::s3;
//   s.region = "eu-west-1";
//   s.bucket = "my.bucket-1";
//   s.endpoint();       // https://s3.eu-west-1.amazonaws.com
//   s.signingRegion();  // "eu-west-1" ("auto" for R2)

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Shared/Settings/RawEnum.h"
#include "CaptureCore/Shared/Settings/SettingsBox.h"
#include "CaptureCore/Shared/Url.h"

namespace capture {

// Pickers list the providers in declaration order: R2 first, then S3. The raw value is the id.
enum class StorageProvider { r2, s3 };

template <>
struct RawEnumNames<StorageProvider> {
    static constexpr std::array<std::string_view, 2> names{"r2", "s3"};
};

// "Cloudflare R2", "Amazon S3".
std::string_view title(StorageProvider provider);

struct StorageSettings {
    static constexpr const char* kDefaultsKey = "settings.personalStorage";
    // The link validities the storage accepts at save, in seconds: one minute to seven days.
    static constexpr int64_t kMinimumValidity = 60;
    static constexpr int64_t kMaximumValidity = 604800;

    StorageProvider provider = StorageProvider::r2;
    std::string account;  // the R2 account id; ignored for S3
    std::string bucket;
    std::string region = "us-east-1";  // the S3 region; ignored for R2, which signs with "auto"
    int64_t validity = 86400;          // seconds a shared (download) link stays valid

    // The box over the standard defaults store, and one over another store (tests, tools).
    static const SettingsBox<StorageSettings>& box();
    static SettingsBox<StorageSettings> box(UserDefaults& defaults);

    // 3 to 63 of a-z, 0-9, "." and "-", a letter or digit at both ends, no "..". Case-sensitive.
    bool validBucket() const;
    // The service's base address (https, no path), objects path-style below it with the bucket
    // as the first component; nothing when the bucket, or the S3 region or R2 account, is not
    // usable. S3 regions in China ("cn-…") are refused: they live under another domain.
    std::optional<Url> endpoint() const;
    // "auto" for R2; the stored region, as it is, for S3.
    std::string signingRegion() const;

    // The settings as typed into the form become the settings saved: account and region lose
    // white space and line breaks at both ends and are lowercased; the bucket is only trimmed,
    // so a bucket typed in capitals stays invalid and is refused rather than silently renamed.
    StorageSettings typedIn() const;
    // Throws StorageError::configuration when these settings may not be saved: no endpoint, or a
    // validity outside kMinimumValidity to kMaximumValidity.
    void checkSavable() const;

    friend bool operator==(const StorageSettings&, const StorageSettings&) = default;
};

void to_json(Json& j, const StorageSettings& settings);
void from_json(const Json& j, StorageSettings& settings);

// The access key pair of one bucket. Its JSON ("accessKeyID", "secretAccessKey", both required)
// is the data of the bucket's secret item; it is never logged.
struct StorageCredentials {
    std::string accessKeyID;
    std::string secretAccessKey;

    StorageCredentials() = default;
    StorageCredentials(std::string accessKeyID, std::string secretAccessKey)
        : accessKeyID(std::move(accessKeyID)), secretAccessKey(std::move(secretAccessKey)) {}

    // The two key fields of the form: nothing when both are empty (the stored keys are kept),
    // otherwise both trimmed of white space and line breaks at both ends. A field of spaces only
    // counts as typed and comes out empty, which `checkUsable()` then refuses.
    static std::optional<StorageCredentials> typedIn(std::string_view keyID, std::string_view key);
    // Throws StorageError::configuration when the key ID or the secret is empty.
    void checkUsable() const;

    friend bool operator==(const StorageCredentials&, const StorageCredentials&) = default;
};

void to_json(Json& j, const StorageCredentials& credentials);
void from_json(const Json& j, StorageCredentials& credentials);

}  // namespace capture
