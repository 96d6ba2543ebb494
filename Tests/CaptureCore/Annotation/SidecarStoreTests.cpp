#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <sys/time.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <openssl/evp.h>

#include "CaptureCore/Editor/Storage/SidecarStore.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Support/TempDir.h"

using namespace capture;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

void setModified(const std::string& path, double seconds) {
    struct timeval times[2];
    for (auto& t : times) {
        t.tv_sec = static_cast<time_t>(seconds);
        t.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(t.tv_sec)) * 1e6);
    }
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

std::string sha256Hex(const std::string& text) {
    unsigned char d[32];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), d, &n, EVP_sha256(), nullptr);
    char hex[65];
    for (unsigned i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    return std::string(hex, 64);
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

struct SidecarFixture : ::testing::Test {
    test::TempDir dir;
    std::string image = dir.write("Shots/a.png", "pixels");
    SidecarStore store{dir.file("Sidecars")};
    AnnotationDocument document{Size{640, 480}, 2};

    SidecarFixture() {
        document.annotations.push_back(Annotation(Uuid::random(), AnnotationKind::arrow, Rect(), {{1, 1}, {50, 50}}));
    }
    Json manifestJson() const {
        return coding::parse(*readFileBytes(store.folder(image) + "/manifest.json"));
    }
    void writeManifest(const Json& j) const {
        const std::string text = j.dump();
        ASSERT_FALSE(writeFileAtomically(store.folder(image) + "/manifest.json", text.data(), text.size()));
    }
};

}  // namespace

TEST_F(SidecarFixture, FolderIsTheHashOfTheStandardizedPath) {
    const std::string folder = store.folder(image);
    const std::string name = fs::path(folder).filename().string();
    EXPECT_EQ(name, sha256Hex(standardizedPath(image)).substr(0, 40) + ".bkcedit");
    EXPECT_EQ(store.folder(dir.file("Shots/./x/../a.png")), folder);
    EXPECT_NE(store.folder(dir.file("Shots/A.png")), folder);
}

TEST_F(SidecarFixture, WriteThenReadRestoresEverything) {
    const std::map<std::string, std::vector<uint8_t>> assets{
        {"b", bytes("B")}, {"a", bytes("A")}, {"c-1", bytes("C")}, {"레이어", bytes("K")},
        {"a.b", bytes("x")}, {"a/b", bytes("x")}, {"with space", bytes("x")}, {std::string(65, 'z'), bytes("x")}};
    ASSERT_FALSE(store.write(image, document, bytes("BASE"), assets));
    const auto package = store.read(image);
    ASSERT_TRUE(package);
    EXPECT_EQ(package->manifest.document, document);
    EXPECT_EQ(package->manifest.path, standardizedPath(image));
    EXPECT_EQ(package->manifest.assets, (std::vector<std::string>{"a", "b", "c-1", "레이어"}));
    EXPECT_EQ(package->base, bytes("BASE"));
    EXPECT_EQ(package->assets.size(), 4u);
    EXPECT_EQ(package->assets.at("레이어"), bytes("K"));
    EXPECT_EQ(entries(store.folder(image) + "/assets"),
              (std::vector<std::string>{"a.png", "b.png", "c-1.png", "레이어.png"}));

    // Private: what the base holds may be what a redaction hid.
    struct stat st {};
    ASSERT_EQ(::stat(store.folder(image).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((store.folder(image) + "/base.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const Json m = manifestJson();
    EXPECT_EQ(m["schema"], 1);
    EXPECT_EQ(m["saved"].get<std::string>().size(), 20u);
    EXPECT_EQ(m["saved"].get<std::string>().back(), 'Z');
}

TEST_F(SidecarFixture, WritingTwiceLeavesOneSidecarWithTheSecondWrite) {
    ASSERT_FALSE(store.write(image, document, bytes("one"), {{"old", bytes("o")}}));
    ASSERT_FALSE(store.write(image, document, bytes("two"), {{"new", bytes("n")}}));
    EXPECT_EQ(entries(store.root()), (std::vector<std::string>{fs::path(store.folder(image)).filename().string()}));
    EXPECT_EQ(entries(store.folder(image) + "/assets"), (std::vector<std::string>{"new.png"}));
    EXPECT_EQ(store.read(image)->base, bytes("two"));
    ASSERT_FALSE(store.write(image, document, bytes("three"), {}));
    EXPECT_TRUE(entries(store.folder(image) + "/assets").empty());
    EXPECT_TRUE(store.read(image)->manifest.assets.empty());
}

TEST_F(SidecarFixture, SignatureRules) {
    const std::string missing = dir.file("Shots/gone.png");
    EXPECT_TRUE(store.write(missing, document, bytes("b"), {}));
    EXPECT_FALSE(fs::exists(store.root()));  // nothing created
    EXPECT_FALSE(store.write(missing, document, bytes("b"), {}, FileSignature{5, 1000}));

    setModified(image, 1'700'000'000.5);
    ASSERT_FALSE(store.write(image, document, bytes("b"), {}));
    setModified(image, 1'700'000'000.509);
    EXPECT_TRUE(store.read(image)) << "0.009 s apart is fresh";
    setModified(image, 1'700'000'000.52);
    EXPECT_FALSE(store.read(image)) << "0.02 s apart is stale";
    setModified(image, 1'700'000'000.5);
    ASSERT_TRUE(store.read(image));
    dir.write("Shots/a.png", "pixels!");
    setModified(image, 1'700'000'000.5);
    EXPECT_FALSE(store.read(image)) << "one byte more is stale";
}

TEST_F(SidecarFixture, ManifestMustBeWhole) {
    ASSERT_FALSE(store.write(image, document, bytes("b"), {{"a", bytes("A")}}));
    const Json good = manifestJson();
    Json seven = good;
    seven["schema"] = 7;
    writeManifest(seven);
    EXPECT_TRUE(store.read(image));
    for (const char* key : {"assets", "document", "path", "saved", "schema", "signature"}) {
        Json lacking = good;
        lacking.erase(key);
        writeManifest(lacking);
        EXPECT_FALSE(store.read(image)) << key;
    }
    Json fractional = good;
    fractional["saved"] = "2025-03-01T09:30:00.250Z";
    writeManifest(fractional);
    EXPECT_FALSE(store.read(image));
    fractional["saved"] = 1234;
    writeManifest(fractional);
    EXPECT_FALSE(store.read(image));

    writeManifest(good);
    fs::remove(store.folder(image) + "/assets/a.png");
    ASSERT_TRUE(store.read(image));
    EXPECT_TRUE(store.read(image)->assets.empty());
    fs::remove(store.folder(image) + "/base.png");
    EXPECT_FALSE(store.read(image));
}

// A FIFO put in place of the base picture hung the editor's sidecar queue in the open; a link to
// /dev/zero grew without end. The package is refused instead, and so is an asset in its place.
TEST_F(SidecarFixture, AFileOfThePackageThatIsNoRegularFileIsRefused) {
    const std::vector<uint8_t> base = bytes("base picture");
    for (const char* replaced : {"base.png", "manifest.json"}) {
        for (bool fifo : {true, false}) {
            SCOPED_TRACE(std::string(replaced) + (fifo ? " fifo" : " link to /dev/zero"));
            ASSERT_FALSE(store.write(image, document, base, {}));
            ASSERT_TRUE(store.read(image));
            const std::string path = store.folder(image) + "/" + replaced;
            ASSERT_EQ(::unlink(path.c_str()), 0);
            ASSERT_EQ(fifo ? ::mkfifo(path.c_str(), 0600) : ::symlink("/dev/zero", path.c_str()), 0);
            EXPECT_FALSE(store.read(image));
        }
    }
    // A link to a real picture is not the store's own file either.
    ASSERT_FALSE(store.write(image, document, base, {}));
    const std::string other = dir.write("other.png", "another picture");
    const std::string path = store.folder(image) + "/base.png";
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0);
    EXPECT_FALSE(store.read(image));
}

TEST_F(SidecarFixture, MovesFollowTheImage) {
    const std::string moved = dir.file("Saved/b.png");
    EXPECT_FALSE(store.move(image, moved));  // no sidecar: nothing to do, no error

    setModified(image, 1'600'000'000);
    ASSERT_FALSE(store.write(image, document, bytes("b"), {}));
    fs::create_directories(dir.file("Saved"));
    fs::copy_file(image, moved);
    setModified(moved, 1'650'000'000);  // same size, another time
    // Something already at the new path's sidecar is replaced.
    ASSERT_FALSE(store.write(moved, AnnotationDocument(Size{1, 1}, 1), bytes("other"), {}));
    ASSERT_FALSE(store.move(image, moved));
    EXPECT_FALSE(fs::exists(store.folder(image)));
    const auto package = store.read(moved);
    ASSERT_TRUE(package);
    EXPECT_EQ(package->manifest.path, standardizedPath(moved));
    EXPECT_EQ(package->manifest.document, document);
    EXPECT_EQ(package->base, bytes("b"));

    // Two spellings of one path share a folder: the sidecar stays.
    ASSERT_FALSE(store.move(moved, dir.file("Saved/./b.png")));
    EXPECT_TRUE(store.read(moved));

    store.remove(moved);
    EXPECT_FALSE(fs::exists(store.folder(moved)));
    store.remove(moved);  // nothing there: still fine
}

TEST_F(SidecarFixture, OrphansAndAbandonedStagingGo) {
    const std::string other = dir.write("Shots/c.png", "c");
    ASSERT_FALSE(store.write(image, document, bytes("b"), {}));
    ASSERT_FALSE(store.write(other, document, bytes("c"), {}));
    // An image on a volume that is not mounted: its whole folder is missing, so its sidecar stays.
    const std::string unmounted = dir.write("Volume/Shots/d.png", "d");
    ASSERT_FALSE(store.write(unmounted, document, bytes("d"), {}));
    fs::remove_all(dir.file("Volume"));
    fs::remove(other);
    EXPECT_EQ(store.removeOrphans(), 1u);
    EXPECT_TRUE(store.read(image));
    EXPECT_FALSE(fs::exists(store.folder(other)));
    EXPECT_TRUE(fs::exists(store.folder(unmounted) + "/manifest.json")) << "the volume may come back";

    // A write that died long ago left its staging folder; the first write of a session over a new
    // root clears it, while a fresh one (a write in progress) stays.
    SidecarStore fresh(dir.file("Fresh"));
    fs::create_directories(dir.file("Fresh/.staging-OLD/assets"));
    fs::create_directories(dir.file("Fresh/.staging-NEW/assets"));
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    fs::last_write_time(dir.file("Fresh/.staging-OLD"), old);
    ASSERT_FALSE(fresh.write(image, document, bytes("b"), {}));
    EXPECT_FALSE(fs::exists(dir.file("Fresh/.staging-OLD")));
    EXPECT_TRUE(fs::exists(dir.file("Fresh/.staging-NEW")));
}

TEST(SidecarAssetNames, Table) {
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {{"logo", true},  {"layer_2", true},          {"a-b", true},        {"레이어", true},
                          {"١٢٣", true},   {"", false},                {"a.b", false},       {"a/b", false},
                          {"..", false},   {"with space", false},      {std::string(64, 'x'), true},
                          {std::string(65, 'x'), false}, {"\xff\xfe", false},
                          // A letter with its combining mark is one character of a name.
                          {"e\u0301t\u00E9", true},
                          // A prepended letter joins what follows into its character: "/" and "."
                          // inside it still make no name.
                          {"\u0D4E/x", false},  {"\u0D4E..", false}, {"\u0D4Ea", true}};
    for (const auto& c : cases) EXPECT_EQ(SidecarStore::isValidAssetName(c.name), c.valid) << c.name;
}

// The manifest is written and read in one pass too: the tree's bytes out, and every text read as
// the tree reads it (a document given twice counts by its last value; a bad one fails the whole).
TEST_F(SidecarFixture, TheOnePassManifestCodingAgreesWithTheTree) {
    ASSERT_FALSE(store.write(image, document, bytes("b"), {{"a", bytes("A")}, {"레이어", bytes("L")}}));
    const std::string written = [&] {
        auto b = readFileBytes(store.folder(image) + "/manifest.json");
        return std::string(b->begin(), b->end());
    }();
    const SidecarManifest stored = coding::decode<SidecarManifest>(coding::parse(written));
    EXPECT_EQ(written, coding::serialize(coding::encode(stored)));
    EXPECT_EQ(capture::manifestJson(stored), written);

    const std::string body = written.substr(1, written.size() - 2);  // the members, without braces
    const std::string doc = coding::serialize(coding::encode(document));
    auto outcome = [](auto readText) -> std::string {
        try {
            return coding::serialize(coding::encode(SidecarManifest(readText())));
        } catch (const DecodingError&) {
            return "refused";
        }
    };
    const std::string texts[] = {
        written,
        "{" + body + R"(,"document":{"imageSize":[1,2]}})",
        "{" + body + R"(,"document":{"scale":2}})",
        "{" + body + R"(,"document":[]})",
        R"({"document":5,)" + body + "}",
        R"({"document":{"imageSize":"x"},)" + body + "}",
        "{" + body + R"(,"document":)" + doc + R"(,"document":{"imageSize":[1]}})",
        "{" + body + R"(,"schema":"1"})",
        "{" + body + R"(,"extra":[1,{"a":null}]})",
        "{" + body + R"(,"assets":["a",1]})",
        "{" + body + "} x",
        "{" + body + ",}",
        "{" + body + R"(,"document":{"imageSize":[1,2],"annotations":)" + std::string(300, '[') +
            std::string(300, ']') + "}}",
        "{" + body + R"(,"extra":)" + std::string(300, '[') + std::string(300, ']') + "}",
        "[]",
    };
    for (const std::string& text : texts) {
        const std::string tree = outcome([&] { return coding::decode<SidecarManifest>(coding::parse(text)); });
        const std::string onePass = outcome([&] { return manifestFromJson(text); });
        EXPECT_EQ(onePass, tree) << text.substr(0, 200);
    }
}
