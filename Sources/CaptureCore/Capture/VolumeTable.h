#pragma once
// The filesystems mounted in this process and the UUIDs of the disks behind them: what a folder
// bookmark needs to find a folder on a removable disk that came back under another mount point.
// Read from /proc/self/mountinfo and the links of /dev/disk/by-uuid; tests build one by hand.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capture {

struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;  // the folder of the filesystem that appears here ("/" for the whole of it)
    std::string mountPoint;
    std::string fsType;
    std::string source;  // the device (or other source) the mount names
};

struct DiskUuid {
    std::string uuid;
    std::string devicePath;  // the canonical device node the link points at
    unsigned major = 0;
    unsigned minor = 0;
};

class VolumeTable {
public:
    VolumeTable() = default;
    VolumeTable(std::vector<MountEntry> mounts, std::vector<DiskUuid> disks);

    // What is mounted right now, with the disks' UUIDs (none where /dev/disk/by-uuid is missing).
    static VolumeTable current();
    // Lines that do not parse are skipped; octal escapes (\040 for a space) are decoded.
    static std::vector<MountEntry> parseMountInfo(std::string_view text);
    static std::vector<DiskUuid> readDiskUuids(const std::string& folder = "/dev/disk/by-uuid");

    const std::vector<MountEntry>& mounts() const { return mounts_; }
    const std::vector<DiskUuid>& disks() const { return disks_; }

    // The mount that holds an absolute canonical path: the deepest mount point above it, and of
    // several on the same point the one mounted last, which hides the others.
    const MountEntry* mountContaining(std::string_view path) const;
    // The UUID of the disk behind a mount, matched by device number or by device node.
    std::optional<std::string> uuidOf(const MountEntry& mount) const;
    // Every mount of the filesystem with this UUID (compared without regard to case), newest first.
    std::vector<const MountEntry*> mountsOf(std::string_view uuid) const;

    // The part of `path` below `base` ("" when they are equal); nothing when `path` is not inside.
    // Whole components only: "/media/usb2" is not inside "/media/usb".
    static std::optional<std::string> relativePath(std::string_view path, std::string_view base);

private:
    std::vector<MountEntry> mounts_;
    std::vector<DiskUuid> disks_;
};

}  // namespace capture
