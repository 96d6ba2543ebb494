// The files a user gets (GIFs, images, copies kept across filesystems) take the user's umask as
// any other program's would, while the private files stay private under a loose umask.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "CaptureCore/Files/Codecs/GifWriter.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Support/TempDir.h"

using namespace capture;

namespace {

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

mode_t modeOf(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

Image grey(int w, int h) {
    ImageBuffer b(w, h);
    b.fill(PixelBGRA{128, 128, 128, 255});
    return Image(std::move(b));
}

struct Writer {
    const char* what;
    std::function<void(const test::TempDir&, const std::string& path)> write;
};

const std::vector<Writer> kWriters = {
    {"a GIF",
     [](const test::TempDir&, const std::string& path) {
         GifWriter gif(path, 8, 8, 0);
         gif.addFrame(grey(8, 8), 0.1);
         gif.finish();
     }},
    {"an image written in place",
     [](const test::TempDir&, const std::string& path) { ASSERT_FALSE(writeFileAtomically(path, {1, 2, 3})); }},
    {"a new file that replaces nothing",
     [](const test::TempDir&, const std::string& path) {
         const uint8_t bytes[] = {1, 2, 3};
         ASSERT_FALSE(writeNewFileNoReplace(path, bytes, sizeof bytes));
     }},
    {"a copy, as a keep across filesystems makes",
     [](const test::TempDir& dir, const std::string& path) {
         const std::string source = dir.write("source.bin", "movie");
         ASSERT_FALSE(copyFileNoReplace(source, path));
     }},
};

}  // namespace

TEST(FileModes, EveryFileTheUserGetsFollowsTheUmask) {
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(002), mode_t(077)}) {
        for (const Writer& writer : kWriters) {
            test::TempDir dir;
            const std::string path = dir.file("out");
            {
                ScopedUmask scoped(mask);
                writer.write(dir, path);
            }
            EXPECT_EQ(modeOf(path), 0666 & ~mask) << writer.what << " under umask 0" << std::oct << mask;
        }
    }
}

TEST(FileModes, APrivateFileStaysPrivateUnderAnOpenUmask) {
    test::TempDir dir;
    ScopedUmask scoped(0);
    const std::string written = dir.file("private"), copied = dir.file("copy");
    ASSERT_FALSE(writeFileAtomically(written, {1}, 0600));
    ASSERT_FALSE(copyFileNoReplace(written, copied, 0600));
    EXPECT_EQ(modeOf(written), 0600u);
    EXPECT_EQ(modeOf(copied), 0600u);
}
