// Every input that ever made a fuzz target fail (Tests/Data/FuzzRegressions/<target>/) goes
// through the reader its folder names, with the outcome it must have now: read or refused, and
// within bounded memory where the fault was about memory.
#include <gtest/gtest.h>
#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/History/HistoryStore.h"
#include "CaptureCore/Recording/VideoTreatment.h"
#include "CaptureCore/Shared/Settings/SettingsBox.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Sharing/UpdateVerifier.h"
#include "Fixtures.h"
#include "Support/TempDir.h"
#include "Support/UpdatePeers.h"

using namespace capture;
using namespace capture::test;

namespace {

const std::string kRoot = std::string(BRISKLET_TEST_DATA) + "/FuzzRegressions";

std::vector<uint8_t> input(const std::string& name) { return readFile(kRoot + "/" + name); }

struct FreedMemoryPerturbed {
    FreedMemoryPerturbed() { mallopt(M_PERTURB, 0xAA); }
    ~FreedMemoryPerturbed() { mallopt(M_PERTURB, 0); }
};

void expectDecodedAs(const std::string& name, int width, int height) {
    auto bytes = input(name);
    ASSERT_FALSE(bytes.empty()) << name;
    FreedMemoryPerturbed perturb;
    auto decoded = ImageDecoder::decode(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded) << name;
    EXPECT_EQ(decoded->image.width(), width) << name;
    EXPECT_EQ(decoded->image.height(), height) << name;
}

// Refused, and before any large allocation: the file cannot back what its header claims.
void expectRefusedCheaply(const std::string& name) {
    auto bytes = input(name);
    ASSERT_FALSE(bytes.empty()) << name;
    std::optional<DecodedImage> decoded;
    size_t largest = largestAllocationDuring([&] { decoded = ImageDecoder::decode(bytes.data(), bytes.size()); });
    EXPECT_FALSE(decoded) << name;
    EXPECT_LT(largest, size_t(16) << 20) << name;
}

std::vector<uint8_t> gunzip(const std::string& path) {
    std::vector<uint8_t> out;
    gzFile in = gzopen(path.c_str(), "rb");
    if (!in) return out;
    uint8_t buf[1 << 16];
    int n;
    while ((n = gzread(in, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    gzclose(in);
    return out;
}

// A history database the store did not write: it opens as damage (never as a store that fails
// every read), and the salvage gives `salvaged` rows and a database that opens.
void expectHistoryDamageSalvaged(const std::vector<uint8_t>& bytes, int salvaged) {
    TempDir dir;
    const std::string db = dir.file("History.sqlite");
    writeFile(db, bytes);
    try {
        HistoryStore store(Url::fileURL(db));
        ADD_FAILURE() << "opened";
    } catch (const HistoryStoreError& e) {
        EXPECT_TRUE(e.isDamage()) << e.errorDescription();
    }
    EXPECT_EQ(HistoryStore::salvage(Url::fileURL(db), Url::fileURL(dir.file("Recovery")), Date::fromUnixSeconds(1767225600)),
              salvaged);
    HistoryStore repaired(Url::fileURL(db));
    EXPECT_EQ(repaired.records(true).size(), size_t(salvaged));
}

// An update archive that must be refused as a whole (never a crash), leaving nothing outside the
// stage: the stage's parent holds only the stage afterwards.
// Folders whose inputs need a reader outside the core: the test named here holds their outcomes
// and its own completeness check.
const std::map<std::string, std::string>& testedElsewhere() {
    static const std::map<std::string, std::string> folders = {
        {"MovieOpen", "Tests/Platform/Movies/HostileMovieTests.cpp"},
        {"GifResize", "Tests/BriskletCapture/GIF/GIFResizerTests.cpp"},
    };
    return folders;
}

// What each input must give now. A file without an entry fails the completeness test below.
const std::map<std::string, std::function<void(const std::string&)>>& expectations() {
    static const std::map<std::string, std::function<void(const std::string&)>> table = {
        // The EXIF block was read after libjpeg had freed it.
        {"ReadImageJpeg/img_jpeg-1.bin", [](const std::string& n) { expectDecodedAs(n, 8, 8); }},
        {"ReadImageJpeg/img_jpeg-1-wide-orientation6.jpg", [](const std::string& n) { expectDecodedAs(n, 8, 16); }},
        {"ReadImageJpeg/img_jpeg-1-wide-orientation6-20k-exif.jpg",
         [](const std::string& n) { expectDecodedAs(n, 8, 16); }},
        // 256 megapixels turned a quarter took two 1 GB buffers; 341 bytes cannot hold that
        // picture at all (ReadImage.TurningAPictureTakesOneBuffer shows the turn itself).
        {"ReadImageJpeg/img_jpeg-2-16000px-orientation6.jpg", expectRefusedCheaply},
        // 196 megapixels of grey fill from 301 bytes.
        {"ReadImageJpeg/timeout-3a9e4aa62cc6f43a763fa4bd3f6798d3b500bbf6", expectRefusedCheaply},
        {"ReadImageTiff/img_tiff-1-16000px-orientation6.tif", expectRefusedCheaply},
        // 233 × 189 pixels of 17,665 samples each: 1.5 GB to decompress from 383 bytes (8 s).
        {"ReadImageTiff/slow-unit-d35c8540d85d81f1d275301d9a49a8c2e0cfc522", expectRefusedCheaply},
        // A 16 × 12 picture whose text chunk claims 1.6 GB in a file of a few hundred bytes.
        {"ReadImagePng/oom-2369a0022b6c741cb9f9682089362be94f7e0aa7", expectRefusedCheaply},
        {"ReadImageGif/img_gif-1.bin", expectRefusedCheaply},
        {"ReadImageGif/img_png-1.bin", expectRefusedCheaply},
        // 229 and 27.8 megapixels declared by 142 and 86 bytes of lossy WebP: made the canvas,
        // and timed the instrumented build out, before libwebp found the data cut short. Now
        // refused first: a first partition holds at least one bit per macroblock.
        {"ReadImageWebP/timeout-c3bd0fe61f2abb1713b1dc33b01bad2b998fbe05", expectRefusedCheaply},
        {"ReadImageWebP/timeout-25b3cec8a743bee1735caf455ac2dc76f6e8b699", expectRefusedCheaply},
        // Leaks inside libheif's dav1d plugin (Fuzz/lsan.supp); refused here.
        {"ReadImageHeif/img_heif-1.bin",
         [](const std::string& n) {
             auto bytes = input(n);
             EXPECT_FALSE(ImageDecoder::decode(bytes.data(), bytes.size()));
         }},
        // Arrays 50,000 deep under one key: that key goes, the rest of the store stays, and the
        // store can be written again.
        {"UserDefaults/user_defaults-1.bin",
         [](const std::string& n) {
             TempDir dir;
             auto bytes = input(n);
             std::string text(bytes.begin(), bytes.end());
             text.insert(1, R"("kept":{"$json":{"a":[1,2]}},"name":"브리스클릿",)");
             writeFile(dir.file("defaults.json"), std::vector<uint8_t>(text.begin(), text.end()));
             UserDefaults defaults(dir.file("defaults.json"));
             EXPECT_FALSE(defaults.contains("settings.capture"));
             EXPECT_FALSE(defaults.data("settings.capture"));
             EXPECT_EQ(defaults.string("name"), "브리스클릿");
             auto kept = defaults.data("kept");
             ASSERT_TRUE(kept);
             EXPECT_EQ(coding::parse(*kept), Json::parse(R"({"a":[1,2]})"));
             defaults.setBool("later", true);
             EXPECT_FALSE(defaults.lastWriteError());
             UserDefaults reread(dir.file("defaults.json"));
             EXPECT_TRUE(reread.boolean("later"));
             EXPECT_EQ(reread.string("name"), "브리스클릿");
         }},
        // A member 300 deep is dropped at the read; the next write rewrote the file without it and
        // it was lost for good. Now the file is set aside first, byte for byte.
        {"UserDefaults/user_defaults-2.bin",
         [](const std::string& n) {
             TempDir dir;
             const auto bytes = input(n);
             writeFile(dir.file("defaults.json"), bytes);
             UserDefaults defaults(dir.file("defaults.json"));
             EXPECT_FALSE(defaults.contains("deep"));
             EXPECT_EQ(defaults.string("keep"), "me");
             auto capture = defaults.data("settings.capture");
             ASSERT_TRUE(capture);
             EXPECT_EQ(coding::parse(*capture), Json::parse(R"({"format":"jpeg"})"));
             defaults.setBool("later", true);
             EXPECT_FALSE(defaults.lastWriteError());
             EXPECT_EQ(readFile(dir.file("defaults.json.damaged")), bytes);
             UserDefaults reread(dir.file("defaults.json"));
             EXPECT_TRUE(reread.boolean("later"));
             EXPECT_EQ(reread.string("keep"), "me");
         }},
        // The version is set but the table lacks `deleted` and the screen columns: it opened and
        // then every read failed. Now damage, and its one row is salvaged.
        {"HistoryStoreOpen/history_store-2.bin", [](const std::string& n) { expectHistoryDamageSalvaged(input(n), 1); }},
        // One row whose path is 64 MB (gzip; 782 MB and 3 s at start-up): read as a damaged row,
        // its path never copied out of SQLite.
        {"HistoryStoreOpen/large/history_store-1.sqlite.gz",
         [](const std::string& n) {
             auto bytes = gunzip(kRoot + "/" + n);
             ASSERT_EQ(bytes.size(), 67305472u);
             TempDir dir;
             writeFile(dir.file("History.sqlite"), bytes);
             HistoryStore store(Url::fileURL(dir.file("History.sqlite")));
             EXPECT_TRUE(store.records(false).empty());
             EXPECT_EQ(store.page(true, std::nullopt, 10).records.size(), 0u);
             EXPECT_EQ(store.count(true), 1);
         }},
        // One bad key among 16,000 unknown ones: repaired (it took 14 s).
        {"SettingsBox/prefs-1.bin",
         [](const std::string& n) {
             CapturePreferences fallback;
             fallback.cursor = true;
             fallback.cardLifetime = 7;
             CapturePreferences p = SettingsBox<CapturePreferences>::decode(input(n), fallback);
             EXPECT_EQ(p, fallback);
         }},
        // A stored corner radius past the range of integers went into the mask's cache key as an
        // undefined conversion; now held to the range: the frame is framed with a fully rounded mask.
        {"VideoTreatment/huge-radius.json",
         [](const std::string& n) {
             auto b = input(n);
             const VideoTreatment t = coding::parse(std::string(b.begin(), b.end())).get<VideoTreatment>();
             EXPECT_EQ(t.cornerRadius, 1e300);
             ImageBuffer pixels(40, 30);
             pixels.fill(PixelBGRA{0, 0, 255, 255});
             const Image out = t.apply(Image(std::move(pixels)), 0);
             ASSERT_EQ(out.width(), 40);
             EXPECT_EQ(out.pixel(20, 15).r, 255);
             EXPECT_NE(out.pixel(3, 3).r, 255) << "the corner is the backdrop's";
         }},
        // File URLs without an absolute path.
        {"Url/file-empty-path.txt", [](const std::string& n) { auto b = input(n); EXPECT_FALSE(Url::parse(std::string(b.begin(), b.end()))); }},
        {"Url/file-relative-path.txt", [](const std::string& n) { auto b = input(n); EXPECT_FALSE(Url::parse(std::string(b.begin(), b.end()))); }},
    };
    return table;
}

}  // namespace

TEST(FuzzRegressions, EveryKeptInputHasItsOutcome) {
    int seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kRoot)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
        const std::string name = std::filesystem::relative(entry.path(), kRoot).string();
        if (testedElsewhere().count(name.substr(0, name.find('/')))) continue;
        auto it = expectations().find(name);
        if (it == expectations().end()) {
            ADD_FAILURE() << name << " is kept as a regression case but no test says what it must give";
            continue;
        }
        SCOPED_TRACE(name);
        it->second(name);
        ++seen;
    }
    EXPECT_EQ(seen, static_cast<int>(expectations().size())) << "an expected input is missing from " << kRoot;
}

// The hostile update archives are made by the test support rather than kept as files: a damaged
// zip for which libarchive gave no error text (the NULL went into a string), and chains of links
// each inside the stage as text, the last leaving it through the ones before it.
TEST(FuzzRegressions, HostileUpdateArchivesAreRefusedWhole) {
    for (const std::string& name : test::hostileUpdateArchives()) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string archive = dir.file(name), stage = dir.file("stage");
        test::writeHostileUpdateArchive(name, archive);
        std::filesystem::create_directory(stage);
        EXPECT_THROW(UpdateVerifier::extract(archive, stage), UpdateVerifier::Refused);
        std::vector<std::string> beside;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path() != stage) beside.push_back(e.path().filename().string());
        std::sort(beside.begin(), beside.end());
        EXPECT_EQ(beside, (std::vector<std::string>{name})) << "the links reach the stage's parent";
    }
}
