#pragma once
// The release record that the update server answers with, and the order of version texts.
//
// The record is strict: all eight keys are required with their types (a missing key or a wrong
// type fails the whole check), other keys are ignored, and encoding writes the eight keys in
// their order.
//
//   CaptureRelease release = coding::decode<CaptureRelease>(coding::parse(body));
//   bool newer = AppVersion::compare(release.version, AppVersion::current()) == AppVersion::Order::descending;

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Shared/Url.h"

namespace capture {

struct CaptureRelease {
    std::string version;        // dotted numbers
    int64_t build = 0;          // carried, used by no rule
    Url url;                    // the signed archive
    std::string sha256;         // hexadecimal, compared without regard to case
    int64_t size = 0;           // bytes of the archive
    std::string minimumSystem;  // the lowest kernel release that runs it
    std::string releasedAt;     // carried
    std::vector<std::string> notes;

    friend bool operator==(const CaptureRelease&, const CaptureRelease&) = default;
};

void to_json(Json& j, const CaptureRelease& r);
void from_json(const Json& j, CaptureRelease& r);

namespace AppVersion {

enum class Order { ascending, same, descending };

// The version this build embeds; "0" when the build gave none.
std::string current();
// Whether a version text says anything: a build without one ("0", empty, no digits) never updates.
bool known(std::string_view version);
// descending: `a` is the newer. Parts are cut at ".", empty pieces dropped, each worth the
// decimal digits at its start (0 when none), a missing part worth 0: 1.10 > 1.9, 1.2 = 1.2.0,
// "3b" = 3.
Order compare(std::string_view a, std::string_view b);
// Whether the running kernel's release (major.minor.patch) is at least `minimum`.
bool systemSatisfies(std::string_view minimum);
// The same test against a given system version, for callers that know it.
bool systemSatisfies(std::string_view minimum, std::string_view system);

}  // namespace AppVersion

}  // namespace capture
