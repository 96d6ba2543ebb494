#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Platform/Desktop/ContentType.h"
#include "Platform/Desktop/Trash.h"
#include "Support/TempDir.h"

using namespace capture;
namespace fs = std::filesystem;

TEST(Trash, SavedFilesGoToTheTrashOfTheDataHome) {
    test::TempDir dir;
    const std::string previous = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    fs::create_directories(dir.file("data"));
    const std::string file = dir.write("캡처 1.png", "png");
    platform::moveToTrash(file);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(dir.file("data/Trash/files/캡처 1.png")));
    EXPECT_TRUE(fs::exists(dir.file("data/Trash/info/캡처 1.png.trashinfo")));
    EXPECT_NO_THROW(platform::moveToTrash(file)) << "a file that is already gone is done";
    if (previous.empty())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", previous.c_str(), 1);
}

TEST(Trash, UnsavedFilesAreRemovedAndFailuresSaySo) {
    test::TempDir dir;
    const std::string file = dir.write("a.png", "png");
    platform::removeFile(file);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_NO_THROW(platform::removeFile(file));
    fs::create_directories(dir.file("folder"));
    try {
        platform::removeFile(dir.file("folder"));
        ADD_FAILURE() << "a folder is not removed as a file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("“folder” 파일을 지우지 못했어요"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(fs::is_directory(dir.file("folder")));
}

TEST(ContentType, ByNameAndContent) {
    test::TempDir dir;
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    struct Case {
        const char* name;
        std::string bytes;
        platform::ContentKind kind;
    } cases[] = {
        {"a.png", png, platform::ContentKind::image},
        {"png-without-extension", png, platform::ContentKind::image},
        {"b.gif", "GIF89a\1\0\1\0", platform::ContentKind::gif},
        {"c.mov",
         std::string("\0\0\0\x14"
                     "ftypqt  ",
                     12),
         platform::ContentKind::movie},
        {"d.txt", "words", platform::ContentKind::other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::contentKind(dir.write(c.name, c.bytes)), c.kind) << c.name;
    EXPECT_EQ(platform::contentKind(dir.file("missing.png")), platform::ContentKind::unknown);
}
