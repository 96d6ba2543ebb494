#pragma once
// A bookmark of a folder: enough to find it again after its disk was unplugged and mounted
// somewhere else. It keeps the folder's canonical path and, when the disk behind it has a UUID,
// that UUID and the folder's path inside the filesystem. Stored as bytes: a small versioned JSON
// object ({"version":1,"path":…,"volumeUUID":…,"volumePath":…}).
//
// A folder that was renamed or moved within its filesystem is not followed: only its disk's
// mount point may change.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Capture/VolumeTable.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"

namespace capture {

struct FolderBookmark {
    static constexpr int64_t kVersion = 1;

    std::string path;  // canonical when the bookmark was made
    std::optional<std::string> volumeUuid;
    std::optional<std::string> volumePath;  // from the root of that filesystem, starting with "/"

    // Nothing when the folder does not exist or is not a directory.
    static std::optional<FolderBookmark> make(const std::string& folder, const VolumeTable& volumes);

    std::vector<uint8_t> data() const;
    // Nothing for bytes that are not a bookmark of a version this build reads.
    static std::optional<FolderBookmark> fromData(const std::vector<uint8_t>& data);

    struct Resolution {
        std::string path;
        bool stale = false;  // the folder is no longer where the bookmark says: make a new one
    };
    // Where the folder is now: its path when that still is a directory on the same filesystem,
    // else the same place inside the filesystem under wherever that is mounted now. Nothing when
    // neither holds the folder. Looks only; creates nothing.
    std::optional<Resolution> resolve(const VolumeTable& volumes) const;

    friend bool operator==(const FolderBookmark&, const FolderBookmark&) = default;
};

void to_json(Json& j, const FolderBookmark& b);
void from_json(const Json& j, FolderBookmark& b);

}  // namespace capture
