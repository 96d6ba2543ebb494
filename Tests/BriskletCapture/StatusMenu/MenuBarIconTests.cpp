// The user's own status item image: its size, the trimming of its transparent edges, and
// replacing it without ever losing the previous one to a bad choice.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QImage>
#include <QPainter>
#include <fstream>

#include "BriskletCapture/Shell/MenuBarIcon.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;

namespace {

// A transparent canvas with an opaque block of `content` pixels at (`x`, `y`).
std::string writePng(const std::string& path, QSize canvas, QRect content) {
    QImage image(canvas, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(content, Qt::black);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
}

}  // namespace

TEST(MenuBarIcon, ShownEighteenPointsHighAndAtMostThirtySixWide) {
    struct Case {
        int width, height;
        double points;
    } cases[] = {{100, 40, 36}, {20, 40, 9}, {40, 40, 18}, {72, 36, 36},
                 {80, 36, 36},  {10, 0, 36}, {0, 5, 0}};
    for (const auto& c : cases) {
        const Size size = MenuBarIcon::displaySize(c.width, c.height);
        EXPECT_DOUBLE_EQ(size.width, c.points) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(size.height, 18) << c.width << "x" << c.height;
    }
}

TEST(MenuBarIcon, TheCustomImageIsTrimmedBeforeItIsSized) {
    test::TempDir dir;
    struct Case {
        QSize canvas;
        QRect content;
        QSize trimmed;
        Size points;
    } cases[] = {
        {{100, 40}, {0, 0, 100, 40}, {100, 40}, {36, 18}},
        {{20, 40}, {0, 0, 20, 40}, {20, 40}, {9, 18}},
        // Transparent margins are not part of the shape: 60 × 30 content on a square canvas.
        {{100, 100}, {10, 35, 60, 30}, {60, 30}, {36, 18}},
        {{64, 64}, {30, 2, 4, 60}, {4, 60}, {1.2, 18}},
        // Nothing opaque at all: the image as it is.
        {{30, 10}, {0, 0, 0, 0}, {30, 10}, {36, 18}},
    };
    for (const auto& c : cases) {
        writePng(MenuBarIcon::path(dir.path()), c.canvas, c.content);
        auto picture = MenuBarIcon::custom(dir.path());
        ASSERT_TRUE(picture) << c.canvas.width();
        EXPECT_EQ(picture->image.size(), c.trimmed);
        EXPECT_NEAR(picture->points.width, c.points.width, 1e-9);
        EXPECT_DOUBLE_EQ(picture->points.height, c.points.height);
    }
}

TEST(MenuBarIcon, MissingOrUnreadableFilesGiveNothing) {
    test::TempDir dir;
    EXPECT_FALSE(MenuBarIcon::custom(dir.path())) << "no file";
    dir.write("MenuBarIcon.png", "not an image");
    EXPECT_FALSE(MenuBarIcon::custom(dir.path()));
    // A file that claims a side beyond what the application reads is refused before decoding.
    QImage huge(16385, 1, QImage::Format_ARGB32);
    huge.fill(Qt::black);
    ASSERT_TRUE(huge.save(QString::fromStdString(MenuBarIcon::path(dir.path())), "PNG"));
    EXPECT_FALSE(MenuBarIcon::custom(dir.path()));
}

TEST(MenuBarIcon, InstallingKeepsThePreviousImageUnlessTheNewOneIsAnImage) {
    test::TempDir dir;
    const std::string support = dir.file("support");
    const std::string first = writePng(dir.file("first.png"), {40, 40}, {0, 0, 40, 40});
    const std::string second = writePng(dir.file("second.png"), {100, 40}, {0, 0, 100, 40});
    const std::string text = dir.write("notes.png", "plain text with a .png name");

    ASSERT_TRUE(MenuBarIcon::install(first, support)) << "the folder is made on the way";
    EXPECT_EQ(readFileBytes(MenuBarIcon::path(support)), readFileBytes(first));
    struct stat st {};
    ASSERT_EQ(::stat(MenuBarIcon::path(support).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_FALSE(MenuBarIcon::install(text, support));
    EXPECT_FALSE(MenuBarIcon::install(dir.file("missing.png"), support));
    EXPECT_EQ(readFileBytes(MenuBarIcon::path(support)), readFileBytes(first))
        << "a refused file replaces nothing";

    ASSERT_TRUE(MenuBarIcon::install(second, support));
    auto picture = MenuBarIcon::custom(support);
    ASSERT_TRUE(picture);
    EXPECT_DOUBLE_EQ(picture->points.width, 36);
}
