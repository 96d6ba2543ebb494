#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <dirent.h>
#include <cstdio>
#include <filesystem>
#include <string>

#include "CaptureCore/Capture/FolderBookmark.h"
#include "CaptureCore/Capture/VolumeTable.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Support/TempDir.h"

using namespace capture;

namespace {

std::vector<uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

MountEntry mount(unsigned major, unsigned minor, std::string point, std::string root = "/",
                 std::string source = "") {
    return MountEntry{major, minor, std::move(root), std::move(point), "ext4", std::move(source)};
}

}  // namespace

TEST(MountInfo, ParsesFieldsEscapesAndSkipsBrokenLines) {
    std::string text =
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "61 28 8:33 / /media/me/My\\040Disk rw,nosuid shared:12 master:3 - vfat /dev/sdc1 rw,uid=1000\n"
        "62 28 8:34 /photos/2024 /mnt/사진 rw - ext4 /dev/sdc2 rw\n"
        "63 28 0:45 / /mnt/tab\\011and\\134slash rw - tmpfs tmpfs rw\n"
        "broken line\n"
        "64 28 8:35 / /mnt/nodash rw shared:1 ext4 /dev/sdc3 rw\n"
        "65 28 x:35 / /mnt/baddev rw - ext4 /dev/sdc3 rw\n"
        "66 28 8:36 relative /mnt/rel rw - ext4 /dev/sdc4 rw";  // no final newline
    auto mounts = VolumeTable::parseMountInfo(text);
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[0].source, "/dev/vda");
    EXPECT_EQ(mounts[0].major, 254u);
    EXPECT_EQ(mounts[1].mountPoint, "/media/me/My Disk");
    EXPECT_EQ(mounts[1].fsType, "vfat");
    EXPECT_EQ(mounts[1].source, "/dev/sdc1");
    EXPECT_EQ(mounts[1].major, 8u);
    EXPECT_EQ(mounts[1].minor, 33u);
    EXPECT_EQ(mounts[2].root, "/photos/2024");
    EXPECT_EQ(mounts[2].mountPoint, "/mnt/사진");
    EXPECT_EQ(mounts[3].mountPoint, "/mnt/tab\tand\\slash");
}

TEST(VolumeTable, FindsTheMountOfAPathAndTheDiskBehindIt) {
    VolumeTable table(
        {
            mount(254, 0, "/", "/", "/dev/vda"),
            mount(8, 33, "/media/usb", "/", "/dev/sdc1"),
            mount(8, 49, "/media/usb", "/", "/dev/sdd1"),  // mounted over the first one
            mount(0, 52, "/srv/data", "/", "/dev/sde1"),   // anonymous device number (btrfs)
            mount(0, 60, "/media/usb/inner", "/", "tmpfs"),
        },
        {{"ROOT-UUID", "/dev/vda", 254, 0},
         {"aaaa-1111", "/dev/sdc1", 8, 33},
         {"BBBB-2222", "/dev/sdd1", 8, 49},
         {"cccc-3333", "/dev/sde1", 8, 65}});

    struct Case {
        const char* path;
        const char* mountPoint;
        unsigned minor;
    } cases[] = {
        {"/home/me", "/", 0},
        {"/media/usb", "/media/usb", 49},
        {"/media/usb/Caps", "/media/usb", 49},
        {"/media/usb2/Caps", "/", 0},  // whole components only
        {"/media/usb/inner/x", "/media/usb/inner", 60},
    };
    for (const auto& c : cases) {
        const MountEntry* m = table.mountContaining(c.path);
        ASSERT_NE(m, nullptr) << c.path;
        EXPECT_EQ(m->mountPoint, c.mountPoint) << c.path;
        EXPECT_EQ(m->minor, c.minor) << c.path;
    }

    EXPECT_EQ(table.uuidOf(table.mounts()[1]), "aaaa-1111");
    EXPECT_EQ(table.uuidOf(table.mounts()[3]), "cccc-3333") << "matched by device node";
    EXPECT_EQ(table.uuidOf(table.mounts()[4]), std::nullopt);
    auto ofB = table.mountsOf("bbbb-2222");
    ASSERT_EQ(ofB.size(), 1u);
    EXPECT_EQ(ofB[0]->minor, 49u);
    EXPECT_TRUE(table.mountsOf("dddd").empty());

    EXPECT_EQ(VolumeTable::relativePath("/a/b/c", "/a"), "b/c");
    EXPECT_EQ(VolumeTable::relativePath("/a", "/a"), "");
    EXPECT_EQ(VolumeTable::relativePath("/a/b", "/"), "a/b");
    EXPECT_EQ(VolumeTable::relativePath("/ab", "/a"), std::nullopt);
}

TEST(VolumeTable, ReadsDiskLinksAndTheRunningSystem) {
    std::string device;
    if (DIR* dev = ::opendir("/dev")) {
        while (dirent* e = ::readdir(dev)) {
            struct stat st;
            std::string p = std::string("/dev/") + e->d_name;
            if (::lstat(p.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
                device = p;
                break;
            }
        }
        ::closedir(dev);
    }
    test::TempDir dir;
    std::string file = dir.write("plain", "x");
    ASSERT_EQ(::symlink(file.c_str(), dir.file("not-a-disk").c_str()), 0);
    ASSERT_EQ(::symlink("/nonexistent/dev", dir.file("dangling").c_str()), 0);
    if (!device.empty()) {
        ASSERT_EQ(::symlink(device.c_str(), dir.file("12\\x2d34").c_str()), 0);
    }

    auto disks = VolumeTable::readDiskUuids(dir.path());
    if (device.empty()) {
        EXPECT_TRUE(disks.empty());
    } else {
        ASSERT_EQ(disks.size(), 1u);
        EXPECT_EQ(disks[0].uuid, "12-34");
        EXPECT_EQ(disks[0].devicePath, device);
        struct stat st;
        ASSERT_EQ(::stat(device.c_str(), &st), 0);
        EXPECT_EQ(disks[0].major, major(st.st_rdev));
    }
    EXPECT_TRUE(VolumeTable::readDiskUuids(dir.file("missing")).empty());

    VolumeTable now = VolumeTable::current();
    const MountEntry* root = now.mountContaining("/");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mountPoint, "/");
}

TEST(FolderBookmarkData, RoundTripsAndRefusesWhatItCannotRead) {
    FolderBookmark b{"/media/usb/캡처", "AAAA-1111", "/캡처"};
    auto back = FolderBookmark::fromData(b.data());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, b);
    auto data = b.data();
    std::string text(data.begin(), data.end());
    EXPECT_NE(text.find("\"version\":1"), std::string::npos) << text;

    FolderBookmark plain{"/home/me/x", std::nullopt, std::nullopt};
    auto plainBack = FolderBookmark::fromData(plain.data());
    ASSERT_TRUE(plainBack);
    EXPECT_EQ(*plainBack, plain);

    for (const char* bad : {
             "",
             "not json",
             "[]",
             R"({"path":"/a"})",
             R"({"version":2,"path":"/a"})",
             R"({"version":"1","path":"/a"})",
             R"({"version":1.5,"path":"/a"})",
             R"({"version":1,"path":"relative/a"})",
             R"({"version":1,"path":""})",
             R"({"version":1,"path":"/a","volumeUUID":7})",
             R"({"version":1,"path":"/a","volumeUUID":"u","volumePath":"inner"})",
         })
        EXPECT_FALSE(FolderBookmark::fromData(bytes(bad))) << bad;
}

TEST(FolderBookmarkMake, CanonicalPathAndPlaceInsideTheFilesystem) {
    test::TempDir dir;
    std::string disk = dir.file("mnt/disk");
    ASSERT_FALSE(createDirectories(disk + "/photos/Caps"));
    ASSERT_EQ(::symlink((disk + "/photos/Caps").c_str(), dir.file("link").c_str()), 0);
    VolumeTable table({mount(254, 0, "/"), mount(8, 33, disk, "/exported")},
                      {{"USB-UUID", "/dev/sdc1", 8, 33}});

    auto b = FolderBookmark::make(dir.file("link"), table);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->path, disk + "/photos/Caps") << "links are resolved";
    EXPECT_EQ(b->volumeUuid, "USB-UUID");
    EXPECT_EQ(b->volumePath, "/exported/photos/Caps") << "a bind mount's root is part of the place";

    auto onRoot = FolderBookmark::make(dir.path(), table);
    ASSERT_TRUE(onRoot);
    EXPECT_EQ(onRoot->volumeUuid, std::nullopt) << "the root disk has no UUID in this table";

    EXPECT_FALSE(FolderBookmark::make(dir.file("missing"), table));
    EXPECT_FALSE(FolderBookmark::make(dir.write("file", "x"), table));
}

// The disk is simulated by a folder that the fake mount table says is a mount point; unplugging
// it leaves a regular file where it was mounted so nothing can be created there.
class FolderBookmarkResolve : public ::testing::Test {
protected:
    void SetUp() override {
        first = dir.file("media/usb");
        ASSERT_FALSE(createDirectories(first + "/Caps"));
        bookmark = *FolderBookmark::make(first + "/Caps", tableWith(first));
        ASSERT_EQ(bookmark.volumeUuid, "usb-uuid");
        ASSERT_EQ(bookmark.volumePath, "/Caps");
    }

    VolumeTable tableWith(std::optional<std::string> usbAt, std::string root = "/") const {
        std::vector<MountEntry> mounts{mount(254, 0, "/")};
        if (usbAt) mounts.push_back(mount(8, 33, *usbAt, root));
        return VolumeTable(mounts, {{"ROOT-UUID", "/dev/vda", 254, 0}, {"usb-uuid", "/dev/sdc1", 8, 33}});
    }

    // The disk comes back under `to`; its old mount point is gone.
    std::string remount(const std::string& name) {
        std::string to = dir.file("media/" + name);
        std::filesystem::rename(first, to);
        dir.write("media/usb", "unplugged");
        return to;
    }

    test::TempDir dir;
    std::string first;
    FolderBookmark bookmark;
};

TEST_F(FolderBookmarkResolve, SamePlaceSameDisk) {
    auto r = bookmark.resolve(tableWith(first));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, first + "/Caps");
    EXPECT_FALSE(r->stale);
}

TEST_F(FolderBookmarkResolve, DiskMountedElsewhereIsFoundAndStale) {
    std::string second = remount("usb1");
    auto r = bookmark.resolve(tableWith(second));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, second + "/Caps");
    EXPECT_TRUE(r->stale);
}

TEST_F(FolderBookmarkResolve, FolderLeftOnTheDiskBelowIsNotTakenForOurs) {
    // The disk moved to usb1, and the old path exists again on the root disk (an empty mount
    // point with a fresh folder in it).
    std::string second = dir.file("media/usb1");
    std::filesystem::rename(first, second);
    ASSERT_FALSE(createDirectories(first + "/Caps"));
    auto r = bookmark.resolve(tableWith(second));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, second + "/Caps");
    EXPECT_TRUE(r->stale);

    EXPECT_FALSE(bookmark.resolve(tableWith(std::nullopt))) << "our disk is not mounted at all";
}

TEST_F(FolderBookmarkResolve, RenameOnTheSameDiskIsNotFollowed) {
    std::filesystem::rename(first + "/Caps", first + "/Renamed");
    EXPECT_FALSE(bookmark.resolve(tableWith(first)));
}

TEST_F(FolderBookmarkResolve, BindMountMustShowTheFolder) {
    // Only /other of the disk is mounted under usb1: the folder /Caps is not visible there.
    std::string second = dir.file("media/usb1");
    ASSERT_FALSE(createDirectories(second + "/Caps"));
    std::filesystem::remove_all(first);
    dir.write("media/usb", "unplugged");
    EXPECT_FALSE(bookmark.resolve(tableWith(second, "/other")));
    EXPECT_TRUE(bookmark.resolve(tableWith(second, "/")));
}

TEST_F(FolderBookmarkResolve, WithoutUuidsOnlyThePathCounts) {
    FolderBookmark plain{first + "/Caps", std::nullopt, std::nullopt};
    auto r = plain.resolve(VolumeTable());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, first + "/Caps");
    EXPECT_FALSE(r->stale);

    // A disk whose UUID is unknown now: the path is trusted.
    auto trusted = bookmark.resolve(VolumeTable({mount(254, 0, "/"), mount(8, 33, first)}, {}));
    ASSERT_TRUE(trusted);
    EXPECT_EQ(trusted->path, first + "/Caps");

    remount("usb1");
    EXPECT_FALSE(plain.resolve(VolumeTable()));
}
