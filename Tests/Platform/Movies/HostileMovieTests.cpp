// Movies that once killed the application, kept in Tests/Data/FuzzRegressions/MovieOpen/, read the
// way the video editor reads them: the source, the thumbnail strip (near seeks), playback order
// (next), exact seeks, and the first-frame reader of the history. Each one has its outcome here;
// a kept file without one fails the completeness check.
#include <gtest/gtest.h>
#include <malloc.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "CaptureCore/Recording/VideoEditModel.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "Platform/FFmpeg/FFmpegMovieReader.h"
#include "Platform/FFmpeg/PreviewDecoder.h"
#include "Platform/FFmpeg/VideoSource.h"

using namespace capture;
using namespace capture::platform;

namespace {

const std::string kRoot = std::string(BRISKLET_TEST_DATA) + "/FuzzRegressions/MovieOpen";

// Freed memory is filled, so a frame used after a failed decode emptied it reads as garbage
// rather than as the picture it held.
struct FreedMemoryPerturbed {
    FreedMemoryPerturbed() { mallopt(M_PERTURB, 0xAA); }
    ~FreedMemoryPerturbed() { mallopt(M_PERTURB, 0); }
};

void expectPicture(const Image& image, Size within) {
    if (image.isNull()) return;  // a frame that cannot be converted is no picture, never a crash
    EXPECT_GE(image.width(), 1);
    EXPECT_GE(image.height(), 1);
    EXPECT_LE(image.width(), std::max(1.0, within.width));
    EXPECT_LE(image.height(), std::max(1.0, within.height));
    EXPECT_TRUE(image.isOpaque());
}

struct Outcome {
    int thumbnails = 0;  // made from the strip's times
    int frames = 0;      // decoded in order
};

// Everything the editor does with a movie on opening it and playing it through.
Outcome readLikeTheEditor(const std::string& path) {
    FreedMemoryPerturbed perturb;
    Outcome outcome;
    const VideoSource source = VideoSource::load(path, false);
    const std::vector<double> times = FrameStrip::times(source.duration);
    const Size strip{200, 120};
    {
        PreviewVideoDecoder thumbnails(source.path, source.videoStream, source.rotation);
        for (double t : times)
            if (thumbnails.seekNear(t, 0.25)) {
                const Image image = thumbnails.convert(strip);
                expectPicture(image, strip);
                outcome.thumbnails += !image.isNull();
            }
    }
    PreviewVideoDecoder player(source.path, source.videoStream, source.rotation);
    for (const Size maximum : {Size{1, 1}, Size{2, 2}, Size{1920, 1080}}) {
        player.seekExact(0);
        expectPicture(player.convert(maximum), maximum);
    }
    for (int i = 0; i < 500 && player.next(); ++i) {
        expectPicture(player.convert({1920, 1080}), {1920, 1080});
        ++outcome.frames;
    }
    for (double t : times) {
        player.seekExact(t);
        expectPicture(player.convert({640, 360}), {640, 360});
    }
    expectPicture(FFmpegMovieReader().firstFrame(path, 400).value_or(Image()), {400, 400});  // the longer side
    return outcome;
}

const std::map<std::string, std::function<void(const std::string&)>>& expectations() {
    static const std::map<std::string, std::function<void(const std::string&)>> table = {
        // A damaged MJPEG frame: the failed decode emptied the current frame while it still
        // counted as current, and a converter was built for format −1 (an abort).
        {"preview_decoder-1.avi",
         [](const std::string& path) {
             try {
                 readLikeTheEditor(path);
             } catch (const MovieReadError&) {
                 // refused as a movie that cannot be read: as good as a picture
             } catch (const VideoFileError&) {
             }
         }},
        // A damaged MJPEG movie whose frame is 32 × 65: the history's still is fitted by its longer
        // side (found by a fuzz target that asked for a side of 4096 and checked for 64).
        {"first_frame_tall-1.avi",
         [](const std::string& path) {
             const std::optional<Image> still = FFmpegMovieReader().firstFrame(path, 64);
             ASSERT_TRUE(still);
             EXPECT_EQ(still->width(), 32);
             EXPECT_EQ(still->height(), 64);
             try {
                 readLikeTheEditor(path);
             } catch (const MovieReadError&) {
             } catch (const VideoFileError&) {
             }
         }},
        // A sound 2 × 2 movie: swscale wrote 60 bytes past a destination of exactly 16.
        {"preview_decoder-2.mp4",
         [](const std::string& path) {
             const Outcome o = readLikeTheEditor(path);
             EXPECT_EQ(o.frames, 19);  // after the first, shown by the seek
             EXPECT_GT(o.thumbnails, 0);
         }},
        // 998 sound tracks: the first 16 are the editor's, the rest left out and counted.
        {"large/movie_streams-1.mp4",
         [](const std::string& path) {
             const VideoSource source = VideoSource::load(path, false);
             EXPECT_EQ(source.audio.size(), VideoSource::kMaxAudioTracks);
             EXPECT_EQ(source.audioTracksLeftOut, 998 - 16);
             EXPECT_EQ(source.audio.front().role, AudioTrackRole::system);
             EXPECT_EQ(source.audio[1].role, AudioTrackRole::microphone);
             EXPECT_EQ(source.audio.back().role, AudioTrackRole::extra);
             EXPECT_EQ(source.pixelSize, (Size{32, 24}));
             // A track of it decodes as any other does.
             PreviewAudioDecoder sound(path, source.audio[5].streamIndex);
             std::vector<float> samples;
             EXPECT_GT(sound.read(samples, 4800), 0);
             EXPECT_GT(readLikeTheEditor(path).frames, 0);
         }},
        // The same movie with 1001 sound tracks, past FFmpeg's limit of streams: refused with
        // FFmpeg's own reason (not "Cannot allocate memory" alone) for the log.
        {"large/movie_streams-2.mp4",
         [](const std::string& path) {
             try {
                 VideoSource::load(path, false);
                 ADD_FAILURE() << "opened";
             } catch (const MovieReadError& e) {
                 EXPECT_NE(std::string(e.what()).find("max_streams"), std::string::npos) << e.what();
                 EXPECT_STREQ(MovieReadError::kMessage, "동영상을 읽지 못했어요.");
             }
         }},
    };
    return table;
}

}  // namespace

TEST(HostileMovies, EveryKeptMovieHasItsOutcome) {
    int seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kRoot)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = std::filesystem::relative(entry.path(), kRoot).string();
        auto it = expectations().find(name);
        if (it == expectations().end()) {
            ADD_FAILURE() << name << " is kept as a regression case but no test says what it must give";
            continue;
        }
        SCOPED_TRACE(name);
        it->second(entry.path().string());
        ++seen;
    }
    EXPECT_EQ(seen, static_cast<int>(expectations().size()));
}
