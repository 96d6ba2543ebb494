#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <unordered_set>

#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/MediaItem.h"
#include "Support/TempDir.h"

using namespace capture;

namespace {
const char* kBase = R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","url":"file:///tmp/a.png",)"
                    R"("kind":"image","source":"area","created":10)";

MediaItem sample() {
    MediaItem item;
    item.id = *Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
    item.url = Url::fileURL("/tmp/a.png");
    item.created = Date{10};
    return item;
}
}  // namespace

TEST(MediaItem, DecodeTable) {
    struct Case {
        std::string json;
        bool decodes;
    } cases[] = {
        {std::string(kBase) + "}", true},
        {std::string(kBase) + R"(,"duration":null})", true},
        {std::string(kBase) + R"(,"pixelSize":[10,20],"screenRect":[[1,2],[3,4]],"extra":1})", true},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","url":"file:///a","kind":"image","source":"area"})", false},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","url":"file:///a","kind":"sound","source":"area","created":1})", false},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","url":"file:///a","kind":"image","source":"camera","created":1})", false},
        {std::string(kBase) + R"(,"duration":"long"})", false},
        {R"({"id":"nope","url":"file:///a","kind":"image","source":"area","created":1})", false},
    };
    for (const auto& c : cases) {
        Json j = coding::parse(c.json);
        if (c.decodes) {
            EXPECT_NO_THROW(coding::decode<MediaItem>(j)) << c.json;
        } else {
            EXPECT_ANY_THROW(coding::decode<MediaItem>(j)) << c.json;
        }
    }
    MediaItem nullDuration = coding::decode<MediaItem>(coding::parse(std::string(kBase) + R"(,"duration":null})"));
    EXPECT_FALSE(nullDuration.duration.has_value());
}

TEST(MediaItem, EncodesOnlyPresentKeysAndRoundTrips) {
    MediaItem item = sample();
    Json j = coding::encode(item);
    EXPECT_EQ(j.size(), 5u);
    EXPECT_EQ(j["id"], "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(j["url"], "file:///tmp/a.png");

    item.kind = MediaItem::Kind::video;
    item.source = MediaItem::Source::videoEditor;
    item.pixelSize = Size{1920, 1080};
    item.duration = 3.25;
    item.screenRect = Rect(0, 0, 960, 540);
    EXPECT_EQ(coding::decode<MediaItem>(coding::parse(coding::serialize(coding::encode(item)))), item);
}

TEST(MediaItem, EqualityAndHashCoverEveryField) {
    MediaItem a = sample(), b = sample();
    b.screenRect = Rect(0, 0, 1, 1);
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<MediaItem>{}(a), std::hash<MediaItem>{}(b));
    MediaItem c = sample();
    c.url = Url::fileURL("/tmp/b.png");
    EXPECT_NE(a, c) << "same id, other file: different values";
    std::unordered_set<MediaItem> set{a, b, c, sample()};
    EXPECT_EQ(set.size(), 3u);
}

TEST(MediaItem, IsTemporaryTable) {
    test::ScopedHome home;
    std::string managed = AppFolders::managedCaptures().path();
    struct Case {
        std::string path;
        bool temporary;
    } cases[] = {
        {managed + "/a.png", true},
        {managed + "/sub/a.png", true},
        {managed + "/sub/../b.png", true},
        {managed, false},
        {managed + "2/a.png", false},
        {managed + "/../a.png", false},
        {"/tmp/a.png", false},
    };
    for (const auto& c : cases) {
        MediaItem item = sample();
        item.url = Url::fileURL(c.path);
        EXPECT_EQ(item.isTemporary(), c.temporary) << c.path;
    }
}

TEST(AppFolders, LocationsUnderTheOverrideHome) {
    test::ScopedHome home;
    EXPECT_EQ(AppFolders::support().path(), home.path() + "/data/Brisklet Capture");
    EXPECT_EQ(AppFolders::managedCaptures().path(), home.path() + "/data/Brisklet Capture/Captures");
    EXPECT_EQ(AppFolders::logs().path(), home.path() + "/state/Brisklet Capture/Logs");
    EXPECT_EQ(AppFolders::defaultCaptures().path(), home.path() + "/Pictures/Brisklet 캡처");
    EXPECT_EQ(AppFolders::defaultRecordings().path(), home.path() + "/Videos/Brisklet 녹화");
    EXPECT_EQ(AppFolders::defaultsFile(), home.path() + "/config/Brisklet Capture/defaults.json");
}

TEST(AppFolders, XdgUserDirsAreHonoured) {
    test::TempDir dir;
    const char* savedOverride = std::getenv("BRISKLET_CAPTURE_HOME");
    std::string saved = savedOverride ? savedOverride : "";
    unsetenv("BRISKLET_CAPTURE_HOME");
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir.path() + "/cfg").c_str(), 1);
    dir.write("cfg/user-dirs.dirs", "# comment\nXDG_PICTURES_DIR=\"$HOME/사진\"\nXDG_VIDEOS_DIR=\"$HOME/\"\n");
    EXPECT_EQ(AppFolders::defaultCaptures().path(), dir.path() + "/사진/Brisklet 캡처");
    EXPECT_EQ(AppFolders::defaultRecordings().path(), dir.path() + "/Videos/Brisklet 녹화");
    // Start-up asks for these folders: whatever lies in the file's place gives the defaults at once.
    for (const bool fifo : {true, false}) {
        const std::string file = dir.file("cfg/user-dirs.dirs");
        ::unlink(file.c_str());
        ASSERT_EQ(fifo ? ::mkfifo(file.c_str(), 0600) : ::symlink("/dev/zero", file.c_str()), 0);
        EXPECT_EQ(AppFolders::defaultCaptures().path(), dir.path() + "/Pictures/Brisklet 캡처") << fifo;
    }
    setenv("HOME", oldHome.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    if (savedOverride) setenv("BRISKLET_CAPTURE_HOME", saved.c_str(), 1);
}
