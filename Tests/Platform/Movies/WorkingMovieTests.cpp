// The recording's working movie: fragmented as it is written, so a copy taken at any moment (what
// a killed program leaves on disk) plays; and given its index in front at the end, in place or as
// a compact copy, with every packet exactly as the fragments held it. FFmpeg's own tools read the
// fragments independently and are the oracle for what the indexed file must hold.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CaptureCore/Recording/EncoderSettings.h"
#include "CaptureCore/Recording/FragmentedMovie.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "Platform/FFmpeg/FFmpegMovieWriter.h"
#include "Support/CommandOutput.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::platform;
namespace fs = std::filesystem;

namespace {

constexpr int kFps = 30;

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Every packet as FFmpeg reads it: stream, times, size, key flag and a hash of its bytes (not its
// duration, which FFmpeg does not give for the fragments' pictures).
std::vector<std::string> packets(const std::string& file) {
    std::istringstream lines(test::commandOutput(
        "ffprobe -v error -show_data_hash md5 -show_entries packet=stream_index,pts,dts,size,flags,data_hash -of csv=p=0 " +
        quoted(file)));
    std::vector<std::string> out;
    // The indexed file's first sound packet is the encoder's priming, which its edit list (the
    // muxer's own) has the reader discard: FFmpeg flags it "D" and prints its side data on a line
    // of its own. The packet itself is the same.
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        if (line[0] == ',' && !out.empty()) {
            out.back() += line;
            continue;
        }
        out.push_back(line);
    }
    for (std::string& p : out) {
        for (size_t at; (at = p.find(",,")) != std::string::npos;) p.erase(at, 1);
        if (const size_t at = p.find(",KD,"); at != std::string::npos) p.replace(at, 4, ",K_,");
    }
    // Times from each stream's first packet, stream by stream: a fragment starts each track at
    // zero where the indexed movie's edit lists put it back in step, and readers interleave the
    // streams by where they are in the file or by their times.
    std::map<std::string, std::pair<long long, long long>> first;
    for (std::string& p : out) {
        std::vector<std::string> f;
        std::istringstream fields(p);
        for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
        if (f.size() < 3) continue;
        const auto base = first.try_emplace(f[0], std::stoll(f[1]), std::stoll(f[2])).first->second;
        p = f[0] + "," + std::to_string(std::stoll(f[1]) - base.first) + "," + std::to_string(std::stoll(f[2]) - base.second);
        for (size_t i = 3; i < f.size(); ++i) p += "," + f[i];
    }
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return a.substr(0, a.find(',')) < b.substr(0, b.find(','));
    });
    return out;
}

// Where two packet lists part, for a failure one can read.
std::string firstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) return "packet " + std::to_string(i) + ": " + a[i] + " | " + b[i];
    return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

// Whether each stream of `part` begins the same stream of `whole`.
bool beginsEachStream(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    std::map<std::string, std::vector<std::string>> a, b;
    for (const std::string& p : part) a[p.substr(0, p.find(','))].push_back(p);
    for (const std::string& p : whole) b[p.substr(0, p.find(','))].push_back(p);
    for (const auto& [stream, packets] : a)
        if (packets.size() > b[stream].size() || !std::equal(packets.begin(), packets.end(), b[stream].begin()))
            return false;
    return true;
}

// The streams and tags, without what tells a fragmented file from an indexed one.
std::string streamsAndTags(const std::string& file) {
    return test::commandOutput(
        "ffprobe -v error -show_entries "
        "stream=index,codec_name,profile,width,height,pix_fmt,color_space,color_primaries,color_transfer,"
        "sample_rate,channels,time_base,r_frame_rate:stream_tags:format_tags=encoder -of compact " +
        quoted(file));
}

std::string errorsReading(const std::string& file) {
    return test::commandOutput("ffmpeg -v error -i " + quoted(file) + " -f null - 2>&1");
}

struct TopBox {
    uint64_t offset, size;
    std::string type;
};

std::vector<TopBox> topBoxes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<TopBox> out;
    const uint64_t size = fs::file_size(file);
    for (uint64_t at = 0; at + 8 <= size;) {
        unsigned char h[16];
        in.seekg(std::streamoff(at));
        in.read(reinterpret_cast<char*>(h), 16);
        uint64_t boxSize = uint64_t(h[0]) << 24 | uint64_t(h[1]) << 16 | uint64_t(h[2]) << 8 | h[3];
        if (boxSize == 1) {
            boxSize = 0;
            for (int i = 8; i < 16; ++i) boxSize = boxSize << 8 | h[i];
        }
        if (boxSize < 8) break;
        out.push_back({at, boxSize, std::string(reinterpret_cast<char*>(h + 4), 4)});
        at += boxSize;
    }
    return out;
}

// ftyp, then moov, before any media.
bool indexFirst(const std::string& file) {
    const auto boxes = topBoxes(file);
    if (boxes.size() < 3 || boxes[0].type != "ftyp" || boxes[1].type != "moov") return false;
    for (const TopBox& b : boxes)
        if (b.type == "moof" || b.type == "mvex") return false;
    return true;
}

Image frame(int n, int w, int h) {
    ImageBuffer b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y, PixelBGRA{uint8_t(x * 3 + n * 7), uint8_t(y * 5 + n), uint8_t((x ^ y) + n * 11), 255});
    return Image(std::move(b));
}

struct Case {
    const char* what;
    RecordingFileFormat container;
    int audioTracks;
    uint64_t compactBelow;  // 0: always in place
};

const Case kCases[] = {
    {"MP4 with two sound tracks, indexed in place", RecordingFileFormat::mp4, 2, 0},
    {"MP4 without sound, copied compactly", RecordingFileFormat::mp4, 0, FragmentedMovie::kCompactBelow},
    {"QuickTime with one sound track, indexed in place", RecordingFileFormat::mov, 1, 0},
    {"QuickTime with two sound tracks, copied compactly", RecordingFileFormat::mov, 2, FragmentedMovie::kCompactBelow},
};

class WorkingMovie : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (std::system("ffprobe -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs ffprobe";
    }

    FFmpegMovieWriter::Configuration configuration(const std::string& path) const {
        FFmpegMovieWriter::Configuration c;
        c.path = path;
        c.container = GetParam().container;
        c.video = encoderSettings(RecordingCodec::h264(H264Profile::high), Size{320, 240}, kFps, RecordingQuality::high);
        c.video.preset = "ultrafast";
        c.audioTracks = GetParam().audioTracks;
        c.fragmented = true;
        return c;
    }

    // `seconds` of pictures and sound from `from` seconds on.
    static void write(FFmpegMovieWriter& movie, int tracks, double from, double seconds) {
        const int first = int(std::lround(from * kFps)), count = int(std::lround(seconds * kFps));
        std::vector<float> tone(1600 * 2);
        for (int n = first; n < first + count; ++n) {
            const int64_t pts = int64_t(n) * 1'000'000'000 / kFps;
            movie.writeVideo(frame(n, 320, 240), pts);
            for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * float(std::sin(double(n * 1600 + int(i / 2)) * 0.06));
            for (int t = 0; t < tracks; ++t) movie.writeAudio(t, tone.data(), 1600, 48000, 2, pts);
        }
    }

    test::TempDir dir;
};

}  // namespace

TEST_P(WorkingMovie, ACopyTakenWhileRecordingPlaysAndIsIndexedWithEveryPacketAsTheFragmentsHeldIt) {
    const Case& c = GetParam();
    const std::string working = dir.file(c.container == RecordingFileFormat::mov ? "take.mov" : "take.mp4");
    FFmpegMovieWriter movie(configuration(working));
    write(movie, c.audioTracks, 0, 3);
    // What a killed program leaves: the file as the kernel holds it now.
    const std::string killed = dir.file("killed");
    fs::copy_file(working, killed);

    const FragmentedMovie::Facts facts = FragmentedMovie::inspect(killed);
    EXPECT_EQ(facts.kind, FragmentedMovie::Kind::working) << c.what;
    EXPECT_EQ(facts.quickTime, c.container == RecordingFileFormat::mov);
    EXPECT_EQ(facts.width, 320);
    EXPECT_EQ(facts.height, 240);
    EXPECT_GE(facts.duration, 2.4) << "all but the last half second is on disk";
    EXPECT_EQ(errorsReading(killed), "") << "the fragments play as they are";

    const std::vector<std::string> fragments = packets(killed);
    const std::string tags = streamsAndTags(killed);
    ASSERT_GE(fragments.size(), size_t(2.4 * kFps));
    FragmentedMovie::makeIndexed(killed, c.compactBelow);
    EXPECT_TRUE(indexFirst(killed)) << c.what;
    EXPECT_EQ(FragmentedMovie::inspect(killed).kind, FragmentedMovie::Kind::indexed);
    const std::vector<std::string> indexed = packets(killed);
    EXPECT_EQ(indexed, fragments) << "a stream copy: every packet, its times and its bytes; "
                                  << firstDifference(indexed, fragments);
    EXPECT_EQ(streamsAndTags(killed), tags);
    EXPECT_EQ(errorsReading(killed), "");
    EXPECT_NEAR(FragmentedMovie::inspect(killed).duration, facts.duration, 0.001);
    if (c.compactBelow == 0)
        EXPECT_EQ(fs::file_size(killed), fs::file_size(working)) << "in place: nothing moved, nothing added";
    else
        EXPECT_LT(fs::file_size(killed), fs::file_size(working) - FragmentedMovie::kReservedBytes / 2)
            << "compact: no reservation left in it";

    write(movie, c.audioTracks, 3, 1);
    movie.finish();
    EXPECT_TRUE(indexFirst(working));
    EXPECT_EQ(errorsReading(working), "");
    EXPECT_EQ(test::commandOutput("ffprobe -v error -select_streams v -show_entries stream=start_time -of csv=p=0 " + quoted(working)),
              "0.000000\n")
        << "the first picture at zero, as in any movie";
    EXPECT_EQ(streamsAndTags(working), tags) << "the finished movie has the working movie's streams and tags";
    const FragmentedMovie::Facts finished = FragmentedMovie::inspect(working);
    EXPECT_EQ(finished.kind, FragmentedMovie::Kind::indexed);
    EXPECT_NEAR(finished.duration, 4.0, 1.5 / kFps) << "every frame written is in it";
    const std::vector<std::string> all = packets(working);
    EXPECT_TRUE(beginsEachStream(fragments, all)) << "the copy is the start of the take";
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& p) { return p.rfind("0,", 0) == 0; }), 4 * kFps);
}

TEST_P(WorkingMovie, AFragmentCutShortOrAnIndexingCutShortStillGivesTheMovieUpToItsLastWholeFragment) {
    const Case& c = GetParam();
    const std::string working = dir.file("take.mp4");
    FFmpegMovieWriter movie(configuration(working));
    write(movie, c.audioTracks, 0, 3);
    const std::string whole = dir.file("whole");
    fs::copy_file(working, whole);
    const std::vector<std::string> fragments = packets(whole);

    // Cut in the middle of a fragment's media.
    const std::string cut = dir.file("cut");
    fs::copy_file(working, cut);
    const auto boxes = topBoxes(cut);
    ASSERT_GE(boxes.size(), 6u);
    const TopBox& lastMedia = boxes.back();
    ASSERT_EQ(lastMedia.type, "mdat");
    fs::resize_file(cut, lastMedia.offset + lastMedia.size / 2);
    FragmentedMovie::makeIndexed(cut, c.compactBelow);
    const std::vector<std::string> kept = packets(cut);
    EXPECT_EQ(errorsReading(cut), "") << c.what;
    ASSERT_LT(kept.size(), fragments.size()) << "the fragment cut short is left out";
    EXPECT_GE(kept.size(), fragments.size() * 2 / 3);
    EXPECT_TRUE(beginsEachStream(kept, fragments));

    if (c.compactBelow != 0) return;
    // Indexed in place, then some of the fragments' headers put back as a crash before the end of
    // the renaming leaves them: the next pass finds an indexed movie and finishes the renaming.
    FragmentedMovie::makeIndexed(whole, 0);
    std::fstream patch(whole, std::ios::in | std::ios::out | std::ios::binary);
    int restored = 0;
    for (const TopBox& b : topBoxes(whole)) {
        char inner[4];
        patch.seekg(std::streamoff(b.offset + 12));
        patch.read(inner, 4);
        if (b.type == "free" && std::string(inner, 4) == "mfhd" && restored++ % 2 == 0) {
            patch.seekp(std::streamoff(b.offset + 4));
            patch.write("moof", 4);
        }
    }
    patch.close();
    ASSERT_GE(restored, 4);
    EXPECT_EQ(FragmentedMovie::inspect(whole).kind, FragmentedMovie::Kind::indexed);
    FragmentedMovie::makeIndexed(whole, 0);
    EXPECT_TRUE(indexFirst(whole));
    EXPECT_EQ(packets(whole), fragments) << "no packet twice";
}

// A real disk that fills up under the take (a tmpfs of 1 MB): the write that fails is reported,
// and finishing keeps the movie up to the last fragment that reached the disk, playable, although
// there is no room for a compact copy and perhaps none for its index.
TEST_P(WorkingMovie, ADiskThatFillsUpKeepsAPlayableMovieUpToItsLastWholeFragment) {
    const Case& c = GetParam();
    const fs::path disk = fs::path(dir.path()) / "disk";
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
        GTEST_SKIP() << "mounting a small tmpfs is not permitted here (" << std::strerror(errno) << ")";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string working = (disk / (c.container == RecordingFileFormat::mov ? "take.mov" : "take.mp4")).string();
    FFmpegMovieWriter movie(configuration(working));
    double written = 0;
    bool failed = false;
    for (; written < 120 && !failed; written += 1.0 / kFps) {
        try {
            write(movie, c.audioTracks, written, 1.0 / kFps);
        } catch (const MovieWriterError& e) {
            failed = true;
            EXPECT_EQ(e.systemError(), ENOSPC) << e.what();
        }
    }
    ASSERT_TRUE(failed) << "the disk filled up";
    ASSERT_NO_THROW(movie.finish()) << c.what;
    EXPECT_EQ(errorsReading(working), "") << c.what << ": every packet the movie names is on disk";
    const FragmentedMovie::Facts kept = FragmentedMovie::inspect(working);
    EXPECT_NE(kept.kind, FragmentedMovie::Kind::unplayable);
    EXPECT_GT(kept.duration, 1.0);
    EXPECT_LE(kept.duration, written);
}

// A fragment's header on disk without its media, and then a full disk: whether indexing finds room
// or fails, what it leaves plays as it stands, cut at its last whole fragment.
TEST_P(WorkingMovie, AnIndexThatFindsNoRoomLeavesTheFragmentsCutAtTheLastWholeOne) {
    const Case& c = GetParam();
    const fs::path disk = fs::path(dir.path()) / "disk";
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m") != 0)
        GTEST_SKIP() << "mounting a small tmpfs is not permitted here (" << std::strerror(errno) << ")";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string working = dir.file("take.mp4");
    FFmpegMovieWriter movie(configuration(working));
    write(movie, c.audioTracks, 0, 2);
    const std::string cut = (disk / "cut.mp4").string();
    // Sparse, as the writer leaves its reservation: the index needs pages of its own there.
    ASSERT_EQ(std::system(("cp --sparse=always " + quoted(working) + " " + quoted(cut)).c_str()), 0);
    const auto boxes = topBoxes(cut);
    ASSERT_GE(boxes.size(), 6u);
    ASSERT_EQ(boxes.back().type, "mdat");
    fs::resize_file(cut, boxes.back().offset);  // the last fragment's header without its media
    {
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }
    // A compact copy finds no room; in place, the index may still fit in the reservation's pages.
    bool indexed = true;
    try {
        FragmentedMovie::makeIndexed(cut, c.compactBelow);
    } catch (const std::system_error& e) {
        indexed = false;
        EXPECT_EQ(e.code().value(), ENOSPC) << e.what();
    }
    if (c.compactBelow != 0) {
        EXPECT_FALSE(indexed) << "no room for a copy";
    }
    EXPECT_EQ(errorsReading(cut), "") << c.what << ": every packet the movie names is on disk";
    EXPECT_EQ(FragmentedMovie::inspect(cut).kind, indexed ? FragmentedMovie::Kind::indexed : FragmentedMovie::Kind::working);
    EXPECT_LE(fs::file_size(cut), boxes[boxes.size() - 2].offset) << "cut at its last whole fragment";
}

INSTANTIATE_TEST_SUITE_P(Containers, WorkingMovie, ::testing::ValuesIn(kCases));

TEST(WorkingMovieFiles, AMovieWithNoPictureIsUnplayableAndOtherFilesAreToldApart) {
    test::TempDir dir;
    const std::string empty = dir.file("empty.mp4");
    {
        FFmpegMovieWriter::Configuration c;
        c.path = empty;
        c.video = encoderSettings(RecordingCodec::h264(H264Profile::high), Size{320, 240}, kFps, RecordingQuality::high);
        c.fragmented = true;
        FFmpegMovieWriter movie(c);
    }  // closed unfinished, as a crash before the first fragment leaves it
    EXPECT_EQ(FragmentedMovie::inspect(empty).kind, FragmentedMovie::Kind::unplayable);
    EXPECT_THROW(FragmentedMovie::makeIndexed(empty), FragmentedMovie::Error);

    const std::string text = dir.write("notes.mp4", "not a movie at all");
    EXPECT_EQ(FragmentedMovie::inspect(text).kind, FragmentedMovie::Kind::unplayable);
    EXPECT_EQ(FragmentedMovie::inspect(dir.file("missing.mp4")).kind, FragmentedMovie::Kind::unplayable);

    // A movie made elsewhere with its index in front is indexed; one fragmented without our
    // reservation (an export cut short) is told apart from a working movie.
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) return;
    const std::string plain = dir.file("plain.mp4"), fragmented = dir.file("fragmented.mp4");
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc2=s=160x120:r=10 -t 2 -c:v libx264 -movflags +faststart " +
                           quoted(plain) + " && ffmpeg -v error -i " + quoted(plain) +
                           " -c copy -movflags +empty_moov+default_base_moof -frag_duration 500000 " + quoted(fragmented))
                              .c_str()),
              0);
    const FragmentedMovie::Facts facts = FragmentedMovie::inspect(plain);
    EXPECT_EQ(facts.kind, FragmentedMovie::Kind::indexed);
    EXPECT_EQ(facts.width, 160);
    EXPECT_NEAR(facts.duration, 2.0, 0.05);
    EXPECT_EQ(FragmentedMovie::inspect(fragmented).kind, FragmentedMovie::Kind::fragmented);
}

// The start-up pass over the working folder with the movies a crash leaves.
TEST(WorkingMovieRecovery, ATakeCutShortIsKeptUnderTheDateItWasLastWrittenAndTheRestIsRemoved) {
    if (std::system("ffprobe -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs ffprobe";
    test::ScopedHome home;
    test::TempDir outside;
    const Url recordings = Url::fileURL(outside.file("Recordings"));
    const std::string working = VideoFiles::workingFolder().path();
    fs::create_directories(working);
    auto config = [](const std::string& path) {
        FFmpegMovieWriter::Configuration c;
        c.path = path;
        c.video = encoderSettings(RecordingCodec::h264(H264Profile::high), Size{320, 240}, kFps, RecordingQuality::high);
        c.video.preset = "ultrafast";
        c.audioTracks = 1;
        c.fragmented = true;
        return c;
    };
    std::vector<float> silence(1600 * 2, 0.0f);
    auto record = [&](FFmpegMovieWriter& movie, int frames) {
        for (int n = 0; n < frames; ++n) {
            const int64_t pts = int64_t(n) * 1'000'000'000 / kFps;
            movie.writeVideo(frame(n, 320, 240), pts);
            movie.writeAudio(0, silence.data(), 1600, 48000, 2, pts);
        }
    };

    // A take killed 2 s in: its file as the kernel held it, last written an hour ago.
    const std::string cut = working + "/CUT.mp4";
    {
        FFmpegMovieWriter movie(config(working + "/live.tmp"));
        record(movie, 2 * kFps);
        fs::copy_file(working + "/live.tmp", cut);
    }
    fs::remove(working + "/live.tmp");
    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(cut, hourAgo);
    // A finished take that was never kept, and one whose writer died before its first fragment.
    const std::string finished = working + "/DONE.mov";
    {
        FFmpegMovieWriter::Configuration c = config(finished);
        c.container = RecordingFileFormat::mov;
        FFmpegMovieWriter movie(c);
        record(movie, kFps);
        movie.finish();
    }
    fs::last_write_time(finished, hourAgo);
    const std::string empty = working + "/EMPTY.mp4";
    { FFmpegMovieWriter movie(config(empty)); }
    fs::last_write_time(empty, hourAgo);
    // A recording still being written: old as it may look, its writer holds it.
    const std::string live = working + "/LIVE.mp4";
    FFmpegMovieWriter liveMovie(config(live));
    record(liveMovie, kFps);

    const Date future = Date::fromUnixSeconds(Date::systemNow().unixSeconds() + 3600);
    const std::vector<MediaItem> kept = VideoFiles::recoverWorkingFolder(recordings, "브리스클릿 녹화", future);
    ASSERT_EQ(kept.size(), 2u);
    std::vector<std::string> names;
    for (const MediaItem& item : kept) {
        names.push_back(item.url.lastPathComponent());
        EXPECT_EQ(item.url.deletingLastPathComponent(), recordings);
        EXPECT_EQ(item.kind, MediaItem::Kind::video);
        EXPECT_EQ(item.source, MediaItem::Source::recording);
        EXPECT_EQ(item.pixelSize, (Size{320, 240}));
        EXPECT_NEAR(item.created.unixSeconds(), Date::systemNow().unixSeconds() - 3600, 5) << "the time it was last written";
        EXPECT_TRUE(indexFirst(item.url.path())) << item.url.path();
        EXPECT_EQ(errorsReading(item.url.path()), "");
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(fs::path(names[0]).extension(), ".mov");
    EXPECT_EQ(fs::path(names[1]).extension(), ".mp4");
    EXPECT_EQ(names[0].rfind("브리스클릿 녹화 ", 0), 0u) << names[0];
    for (const MediaItem& item : kept) {
        if (item.url.pathExtension() == "mp4")
            EXPECT_GE(*item.duration, 1.4) << "the take up to its last whole fragment";
        else
            EXPECT_NEAR(*item.duration, 1.0, 0.05);
    }
    EXPECT_FALSE(fs::exists(empty)) << "nothing to play in it";
    EXPECT_TRUE(fs::exists(live)) << "its writer is at work";
    EXPECT_EQ(std::distance(fs::directory_iterator(working), fs::directory_iterator{}), 1);
    liveMovie.finish();
}
