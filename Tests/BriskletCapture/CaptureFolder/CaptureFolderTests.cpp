#include <gtest/gtest.h>

#include <unistd.h>

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <filesystem>

#include "BriskletCapture/Capture/CaptureFolder.h"
#include "BriskletCapture/Services/QtFolderChooser.h"
#include "CaptureCore/Capture/FolderBookmark.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Support/FakeFolderChooser.h"
#include "Support/TempDir.h"

using namespace capture;
using app::CaptureFolder;
using app::CaptureFolderStore;

namespace {

// The two fields the folder works on, and one it must never disturb.
struct Preferences {
    Url folder;
    std::optional<std::vector<uint8_t>> folderBookmark;
    int64_t timer = 3;
};

std::vector<uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

class CaptureFolderTest : public ::testing::Test {
protected:
    CaptureFolder folder() {
        return CaptureFolder(CaptureFolderStore::over<Preferences>([this] { return stored; },
                                                                   [this](const Preferences& p) {
                                                                       stored = p;
                                                                       ++saves;
                                                                   }),
                             chooser, [this] {
                                 ++volumeReads;
                                 return volumes;
                             });
    }

    // A folder whose path can never be created: one of its parents is a regular file.
    std::string blocked(const std::string& name = "Caps") { return dir.write("blocker", "x") + "/" + name; }

    // A disk "mounted" at media/usb (as the fake mount table says), holding Caps.
    std::string plugDisk(const std::string& at = "media/usb") {
        std::string point = dir.file(at);
        EXPECT_FALSE(createDirectories(point + "/Caps"));
        volumes =
            VolumeTable({{254, 0, "/", "/", "ext4", "/dev/vda"}, {8, 33, "/", point, "vfat", "/dev/sdc1"}},
                        {{"ROOT", "/dev/vda", 254, 0}, {"7C1E-0A2B", "/dev/sdc1", 8, 33}});
        return point;
    }
    // The disk comes back at `to`; where it was mounted nothing can be created any more.
    std::string remount(const std::string& from, const std::string& to) {
        std::filesystem::rename(from, dir.file(to));
        std::filesystem::create_directories(std::filesystem::path(from).parent_path());
        dir.write(std::filesystem::relative(from, dir.path()).string(), "unplugged");
        return plugDiskAt(dir.file(to));
    }
    std::string plugDiskAt(const std::string& point) {
        volumes =
            VolumeTable({{254, 0, "/", "/", "ext4", "/dev/vda"}, {8, 33, "/", point, "vfat", "/dev/sdc1"}},
                        {{"ROOT", "/dev/vda", 254, 0}, {"7C1E-0A2B", "/dev/sdc1", 8, 33}});
        return point;
    }

    test::TempDir dir;
    std::shared_ptr<test::FakeFolderChooser> chooser = std::make_shared<test::FakeFolderChooser>();
    VolumeTable volumes;
    Preferences stored;
    int saves = 0;
    int volumeReads = 0;
};

}  // namespace

TEST(CaptureFolderUsable, CreatesFoldersAndRefusesWhatCannotBeWritten) {
    test::TempDir dir;
    std::string file = dir.write("file", "x");
    struct Case {
        std::string name;
        Url url;
        bool usable;
        bool existsAfter;
    } cases[] = {
        {"existing folder", Url::fileURL(dir.path()), true, true},
        {"missing, parents too", Url::fileURL(dir.file("a/b/캡처")), true, true},
        {"regular file", Url::fileURL(file), false, false},
        {"under a regular file", Url::fileURL(file + "/Caps"), false, false},
        {"not a file URL", *Url::parse("https://example.com/Caps"), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CaptureFolder::usable(c.url), c.usable) << c.name;
        if (c.url.isFileURL()) {
            EXPECT_EQ(isDirectory(c.url.path()), c.existsAfter) << c.name;
        }
    }
}

TEST(CaptureFolderUsable, ReadOnlyFolderIsNotUsable) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    test::TempDir dir;
    std::string locked = dir.file("locked");
    ASSERT_FALSE(createDirectories(locked));
    std::filesystem::permissions(locked,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(CaptureFolder::usable(Url::fileURL(locked)));
    EXPECT_FALSE(CaptureFolder::usable(Url::fileURL(locked + "/inner")));
}

TEST_F(CaptureFolderTest, UsableFolderIsReturnedWithNothingWrittenOrLookedUp) {
    std::string renamedAway = dir.file("old");
    ASSERT_FALSE(createDirectories(renamedAway));
    std::filesystem::rename(renamedAway, dir.file("new"));
    struct Case {
        const char* name;
        Url folder;
    } cases[] = {
        {"default folder on a fresh system", AppFolders::defaultCaptures()},
        {"existing folder", Url::fileURL(dir.path())},
        {"deleted folder, made again", Url::fileURL(dir.file("gone/Caps"))},
        {"renamed in a writable place, made again empty", Url::fileURL(renamedAway)},
    };
    for (const auto& c : cases) {
        stored = Preferences{c.folder, bytes("{\"version\":1,\"path\":\"/elsewhere\"}"), 3};
        EXPECT_EQ(folder().resolve(), c.folder) << c.name;
        EXPECT_TRUE(isDirectory(c.folder.path())) << c.name;
    }
    EXPECT_EQ(lastPathComponent(AppFolders::defaultCaptures().path()), "Brisklet 캡처");
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(volumeReads, 0) << "the bookmark is not looked at";
    EXPECT_TRUE(chooser->requests.empty());
}

TEST_F(CaptureFolderTest, UnusableFolderWhoseBookmarkDoesNotHelpAsksAndCancels) {
    std::string deleted = dir.file("deleted");
    ASSERT_FALSE(createDirectories(deleted));
    auto deletedBookmark = FolderBookmark::make(deleted, volumes)->data();
    std::filesystem::remove(deleted);
    dir.write("deleted", "now a file");
    struct Case {
        const char* name;
        std::optional<std::vector<uint8_t>> bookmark;
    } cases[] = {
        {"no bookmark", std::nullopt},
        {"bookmark that is not one", bytes("garbage")},
        {"bookmark of a folder that is gone", deletedBookmark},
    };
    for (const auto& c : cases) {
        chooser->requests.clear();
        stored = Preferences{Url::fileURL(blocked()), c.bookmark, 3};
        Preferences before = stored;
        EXPECT_THROW(folder().resolve(), CancellationError) << c.name;
        ASSERT_EQ(chooser->requests.size(), 1u) << c.name;
        EXPECT_EQ(chooser->requests[0].message, "캡처를 저장할 폴더를 고르세요. 지금 폴더에 쓸 수 없어요.");
        EXPECT_EQ(chooser->requests[0].buttonTitle, "선택");
        EXPECT_EQ(chooser->requests[0].directory, std::nullopt);
        EXPECT_EQ(stored.folder, before.folder) << c.name;
        EXPECT_EQ(stored.folderBookmark, before.folderBookmark) << c.name;
    }
    EXPECT_EQ(saves, 0);
}

TEST_F(CaptureFolderTest, DiskMountedElsewhereIsFoundAndItsStaleBookmarkRefreshed) {
    std::string usb = plugDisk();
    Url original = Url::fileURL(usb + "/Caps");
    stored = Preferences{original, folder().makeBookmark(original), 3};
    ASSERT_TRUE(stored.folderBookmark);
    auto oldBookmark = *stored.folderBookmark;

    std::string moved = remount(usb, "media/usb1");
    Url now = Url::fileURL(moved + "/Caps");
    EXPECT_EQ(folder().resolve(), now);
    EXPECT_TRUE(chooser->requests.empty());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(stored.folder, now);
    ASSERT_TRUE(stored.folderBookmark);
    EXPECT_NE(*stored.folderBookmark, oldBookmark);
    auto fresh = FolderBookmark::fromData(*stored.folderBookmark);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->path, moved + "/Caps");
    EXPECT_EQ(fresh->volumeUuid, "7C1E-0A2B");

    // From now on the folder is usable as stored: nothing more is written.
    EXPECT_EQ(folder().resolve(), now);
    EXPECT_EQ(saves, 1);
}

TEST_F(CaptureFolderTest, BookmarkThatIsNotStaleIsKeptAndTheFolderStillSaved) {
    std::string usb = plugDisk();
    Url there = Url::fileURL(usb + "/Caps");
    auto bookmark = folder().makeBookmark(there);
    stored = Preferences{Url::fileURL(blocked()), bookmark, 9};
    EXPECT_EQ(folder().resolve(), there);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(stored.folder, there);
    EXPECT_EQ(stored.folderBookmark, bookmark) << "the same bytes";
    EXPECT_EQ(stored.timer, 9);
}

TEST_F(CaptureFolderTest, FolderRenamedOnTheSameDiskIsChosenAgainAndStoredOverFreshPreferences) {
    std::string usb = plugDisk();
    ASSERT_FALSE(createDirectories(usb + "/Work/Caps"));
    Url original = Url::fileURL(usb + "/Work/Caps");
    stored = Preferences{original, folder().makeBookmark(original), 3};
    // Its parent was renamed and a file took the old name, so the old path cannot be made again.
    std::filesystem::rename(usb + "/Work", usb + "/Work 2");
    dir.write("media/usb/Work", "x");

    Url chosen = Url::fileURL(dir.file("chosen"));
    ASSERT_FALSE(createDirectories(chosen.path()));
    chooser->answers = {chosen};
    chooser->whileOpen = [this] { stored.timer = 7; };  // the settings window saved meanwhile

    EXPECT_EQ(folder().resolve(), chosen);
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(stored.folder, chosen);
    EXPECT_EQ(stored.timer, 7) << "preferences are loaded again after the panel closes";
    ASSERT_TRUE(stored.folderBookmark);
    auto b = FolderBookmark::fromData(*stored.folderBookmark);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->path, chosen.path());
}

TEST_F(CaptureFolderTest, ChoosingAFolderThatCannotBeWrittenIsACancellation) {
    Url unwritable = Url::fileURL(blocked("Chosen"));
    stored = Preferences{Url::fileURL(blocked()), std::nullopt, 3};
    Preferences before = stored;
    struct Case {
        const char* name;
        std::function<Url(const CaptureFolder&)> run;
    } cases[] = {
        {"resolve", [](const CaptureFolder& f) { return f.resolve(); }},
        {"resolveChoosing", [](const CaptureFolder& f) { return f.resolveChoosing(); }},
    };
    for (const auto& c : cases) {
        chooser->answers = {unwritable};
        EXPECT_THROW(c.run(folder()), CancellationError) << c.name;
        EXPECT_TRUE(chooser->answers.empty()) << c.name << ": the panel was shown";
    }
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(stored.folder, before.folder);
}

TEST_F(CaptureFolderTest, ResolveChoosingAlwaysAsksInTheStoredFolderAndStoresTheChoice) {
    Url current = Url::fileURL(dir.file("current"));
    ASSERT_FALSE(createDirectories(current.path()));
    stored = Preferences{current, std::nullopt, 3};

    EXPECT_THROW(folder().resolveChoosing(), CancellationError);
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests[0].directory, current);
    EXPECT_EQ(chooser->requests[0].message, "");
    EXPECT_EQ(chooser->requests[0].buttonTitle, "");
    EXPECT_EQ(saves, 0);

    Url chosen = Url::fileURL(dir.file("new/place"));
    chooser->answers = {chosen};
    chooser->whileOpen = [this] { stored.timer = 5; };
    EXPECT_EQ(folder().resolveChoosing(), chosen);
    EXPECT_TRUE(isDirectory(chosen.path()));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(stored.folder, chosen);
    EXPECT_EQ(stored.timer, 5);
    ASSERT_TRUE(stored.folderBookmark);
    EXPECT_EQ(FolderBookmark::fromData(*stored.folderBookmark)->path, chosen.path());
}

TEST_F(CaptureFolderTest, FindNeverAsksAndAdoptStoresOnlyAWritableChoice) {
    // find() and adopt() run off the main thread: neither may open the panel.
    stored = Preferences{Url::fileURL(blocked()), std::nullopt, 3};
    EXPECT_EQ(folder().find(), std::nullopt);
    EXPECT_TRUE(chooser->requests.empty());
    EXPECT_EQ(saves, 0);

    EXPECT_THROW(folder().adopt(Url::fileURL(blocked("Chosen"))), CancellationError);
    EXPECT_EQ(saves, 0);
    const Url chosen = Url::fileURL(dir.file("picked/here"));
    EXPECT_EQ(folder().adopt(chosen), chosen);
    EXPECT_TRUE(isDirectory(chosen.path()));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(stored.folder, chosen);
    ASSERT_TRUE(stored.folderBookmark);
    EXPECT_EQ(FolderBookmark::fromData(*stored.folderBookmark)->path, chosen.path());
    EXPECT_TRUE(chooser->requests.empty());

    // ask() is the panel alone: the choice comes back unchecked and nothing is stored.
    chooser->answers = {Url::fileURL(blocked("Other"))};
    EXPECT_EQ(folder().ask(), Url::fileURL(blocked("Other")));
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests[0].message, CaptureFolder::kUnusableMessage);
    EXPECT_EQ(saves, 1);
}

TEST(QtFolderChooser, DialogPicksDirectoriesWithTheMessageAndButton) {
    test::TempDir dir;
    auto dialog = app::QtFolderChooser::makeDialog(
        {"캡처를 저장할 폴더를 고르세요. 지금 폴더에 쓸 수 없어요.", "선택", Url::fileURL(dir.path())});
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QString("선택"));
    EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(dir.path()));
    auto* label = dialog->findChild<QLabel*>("folderMessage");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString("캡처를 저장할 폴더를 고르세요. 지금 폴더에 쓸 수 없어요."));
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    ASSERT_NE(grid, nullptr);
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(row, 0);
    for (int i = 0; i < grid->count(); ++i) {
        if (grid->itemAt(i)->widget() == label) continue;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        EXPECT_GE(row, 1) << "nothing else shares the message's row";
    }

    auto plain = app::QtFolderChooser::makeDialog({});
    EXPECT_EQ(plain->findChild<QLabel*>("folderMessage"), nullptr);
    EXPECT_NE(plain->labelText(QFileDialog::Accept), QString("선택"));
}
