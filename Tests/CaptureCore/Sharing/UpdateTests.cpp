// The release record, the version order, and every check an update passes before it runs: digest,
// signature (made by openssl with the test's own key), an extraction that cannot escape its
// stage, the identity of what it unpacked, and the swap script run on temporary folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Sharing/CaptureRelease.h"
#include "CaptureCore/Sharing/UpdateSwap.h"
#include "CaptureCore/Sharing/UpdateVerifier.h"
#include "Support/CommandOutput.h"
#include "Support/TempDir.h"
#include "Support/UpdatePeers.h"

namespace capture {
namespace {

namespace fs = std::filesystem;
using test::ArchiveEntry;
using test::TempDir;
using Order = AppVersion::Order;

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const char* kManifest = R"({"version": "2.1.0", "build": 210, "url": "https://example.org/b.tar.gz",
  "sha256": "ABC", "size": 12, "minimumSystem": "5.10", "releasedAt": "2026-12-01",
  "notes": ["빨라졌어요", "고쳤어요"], "extra": true})";

TEST(AppVersionTest, OrdersDottedNumbers) {
    struct Case {
        const char* a;
        const char* b;
        Order expected;
    } cases[] = {
        {"1.10", "1.9", Order::descending}, {"1.9", "1.10", Order::ascending}, {"1.2", "1.2.0", Order::same},
        {"1.2.0.0", "1.2", Order::same},    {"3b", "3", Order::same},          {"3b.1", "3.0", Order::descending},
        {"beta", "0", Order::same},         {"1..2", "1.2", Order::same},      {"2", "10", Order::ascending},
        {"1.0.1", "1", Order::descending},  {"", "0.0", Order::same},
    };
    for (const Case& c : cases) EXPECT_EQ(AppVersion::compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(AppVersionTest, KnownAndSystemVersions) {
    EXPECT_FALSE(AppVersion::known("0"));
    EXPECT_FALSE(AppVersion::known(""));
    EXPECT_FALSE(AppVersion::known("unknown"));
    EXPECT_TRUE(AppVersion::known("0.1"));
    EXPECT_TRUE(AppVersion::known(AppVersion::current()));
    EXPECT_TRUE(AppVersion::systemSatisfies("6.1", "6.1.0"));
    EXPECT_TRUE(AppVersion::systemSatisfies("5.10", "6.1"));
    EXPECT_FALSE(AppVersion::systemSatisfies("6.2", "6.1.99"));
    EXPECT_TRUE(AppVersion::systemSatisfies("0"));
    EXPECT_FALSE(AppVersion::systemSatisfies("999.0"));
}

TEST(CaptureReleaseTest, DecodesTheEightKeysAndWritesThemBack) {
    const auto release = coding::decode<CaptureRelease>(coding::parse(std::string_view(kManifest)));
    EXPECT_EQ(release.version, "2.1.0");
    EXPECT_EQ(release.build, 210);
    EXPECT_EQ(release.url.absoluteString(), "https://example.org/b.tar.gz");
    EXPECT_EQ(release.size, 12);
    EXPECT_EQ(release.notes, (std::vector<std::string>{"빨라졌어요", "고쳤어요"}));
    const std::string encoded = coding::serialize(coding::encode(release));
    for (const char* key : {"\"version\"", "\"build\"", "\"url\"", "\"sha256\"", "\"size\"", "\"minimumSystem\"",
                            "\"releasedAt\"", "\"notes\""})
        EXPECT_NE(encoded.find(key), std::string::npos) << key;
    EXPECT_EQ(encoded.find("extra"), std::string::npos);
    EXPECT_EQ(coding::decode<CaptureRelease>(coding::parse(encoded)), release);
}

TEST(CaptureReleaseTest, AMissingKeyOrAWrongTypeFailsTheWholeRecord) {
    const Json good = coding::parse(std::string_view(kManifest));
    struct Case {
        const char* key;
        Json value;  // null: removed
    } cases[] = {
        {"notes", nullptr}, {"size", "12"}, {"build", 2.5}, {"version", 2}, {"url", "not an address"},
        {"notes", Json::array({1})}, {"minimumSystem", nullptr}, {"releasedAt", false},
    };
    for (const Case& c : cases) {
        Json broken = good;
        if (c.value.is_null()) {
            broken.erase(c.key);
        } else {
            broken[c.key] = c.value;
        }
        EXPECT_THROW((void)coding::decode<CaptureRelease>(broken), DecodingError) << c.key;
    }
}

TEST(UpdateVerifierTest, DigestIsLowercaseHexOfTheWholeFile) {
    TempDir dir;
    EXPECT_EQ(UpdateVerifier::sha256Hex(dir.write("abc", "abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // More than one read of 1 MiB.
    const std::string big(3u << 20 | 17, 'x');
    const std::string path = dir.write("big", big);
    EXPECT_EQ(UpdateVerifier::sha256Hex(path),
              test::commandOutput("sha256sum '" + path + "'").substr(0, 64));
    EXPECT_THROW((void)UpdateVerifier::sha256Hex(dir.file("missing")), std::system_error);
}

TEST(UpdateVerifierTest, OnlyTheKeysOwnSignatureOverTheSameBytesIsValid) {
    TempDir dir;
    test::ReleaseKey key, other;
    const std::string archive = dir.write("release.tar.gz", "the archive's bytes");
    key.sign(archive);
    const auto bytes = [](const std::string& path) {
        const std::string text = readText(path);
        return std::vector<uint8_t>(text.begin(), text.end());
    };
    const auto signature = bytes(archive + ".sig");
    ASSERT_EQ(signature.size(), UpdateVerifier::kSignatureSize);
    EXPECT_TRUE(UpdateVerifier::signatureValid(archive, signature, key.publicKeyPem()));
    EXPECT_FALSE(UpdateVerifier::signatureValid(archive, signature, other.publicKeyPem()));
    EXPECT_FALSE(UpdateVerifier::signatureValid(archive, signature, UpdateVerifier::kReleasePublicKey));
    auto flipped = signature;
    flipped[10] ^= 1;
    EXPECT_FALSE(UpdateVerifier::signatureValid(archive, flipped, key.publicKeyPem()));
    EXPECT_FALSE(UpdateVerifier::signatureValid(archive, {}, key.publicKeyPem()));
    EXPECT_FALSE(UpdateVerifier::signatureValid(archive, signature, "not a key"));
    const std::string changed = dir.write("changed.tar.gz", "the archive's bytes!");
    EXPECT_FALSE(UpdateVerifier::signatureValid(changed, signature, key.publicKeyPem()));
}

TEST(UpdateVerifierTest, TheBuiltInKeyIsAnEd25519PublicKey) {
    // A private key must never be what the program carries.
    EXPECT_NE(std::string(UpdateVerifier::kReleasePublicKey).find("BEGIN PUBLIC KEY"), std::string::npos);
    EXPECT_EQ(std::string(UpdateVerifier::kReleasePublicKey).find("PRIVATE"), std::string::npos);
    TempDir dir;
    const std::string file = dir.write("x", "x");
    const std::vector<uint8_t> zero(UpdateVerifier::kSignatureSize, 0);
    // It reads as a key: a wrong signature is refused by the check, not by a parse failure.
    EXPECT_FALSE(UpdateVerifier::signatureValid(file, zero, UpdateVerifier::kReleasePublicKey));
}

TEST(UpdateVerifierTest, ExtractsAReleaseKeepingItsProgramExecutable) {
    TempDir dir;
    const std::string archive = dir.file("a.tar.gz");
    test::writeArchive(archive, test::installEntries("brisklet-capture-2.0", "2.0"));
    const std::string stage = dir.path() + "/stage";
    fs::create_directory(stage);
    UpdateVerifier::extract(archive, stage);
    const auto staged = UpdateVerifier::stagedApplication(stage);
    ASSERT_TRUE(staged);
    EXPECT_EQ(*staged, stage + "/brisklet-capture-2.0");
    EXPECT_EQ(access((*staged + "/bin/brisklet-capture").c_str(), X_OK), 0);
    const auto identity = UpdateVerifier::identity(*staged);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->identifier, "com.brisklet.capture");
    EXPECT_EQ(identity->version, "2.0");
}

TEST(UpdateVerifierTest, RefusesEntriesThatReachOutsideTheStage) {
    using T = ArchiveEntry::Type;
    struct Case {
        const char* what;
        ArchiveEntry entry;
    } cases[] = {
        {"dot-dot", {"../x", "escaped", T::file}},
        {"dot-dot inside", {"a/../../x", "escaped", T::file}},
        {"absolute", {"ABSOLUTE", "escaped", T::file}},
        {"symlink absolute", {"link", "/etc", T::symlink}},
        {"symlink climbing", {"a/link", "../../x", T::symlink}},
        {"hard link", {"hard", "../x", T::hardlink}},
        {"fifo", {"pipe", "", T::fifo}},
    };
    for (Case c : cases) {
        TempDir dir;
        const std::string outside = dir.path() + "/x";
        if (std::string(c.entry.name) == "ABSOLUTE") c.entry.name = outside;
        const std::string archive = dir.file("a.tar.gz");
        test::writeArchive(archive, {{"a", "", T::folder, 0755}, c.entry});
        const std::string stage = dir.path() + "/stage";
        fs::create_directory(stage);
        EXPECT_THROW(UpdateVerifier::extract(archive, stage), UpdateVerifier::Refused) << c.what;
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << c.what;
        for (const auto& e : fs::recursive_directory_iterator(stage))
            EXPECT_FALSE(fs::is_fifo(fs::symlink_status(e.path()))) << c.what;
    }
    // A link that stays inside is what a release may hold.
    TempDir dir;
    const std::string archive = dir.file("a.tar.gz");
    test::writeArchive(archive, {{"a", "", T::folder, 0755}, {"a/link", "../a", T::symlink}});
    fs::create_directory(dir.path() + "/stage");
    EXPECT_NO_THROW(UpdateVerifier::extract(archive, dir.path() + "/stage"));
}

// Links that each stay inside as text, but leave the stage once the links before or after them
// are followed: the archive is refused whole and nothing outside the stage is reached.
TEST(UpdateVerifierTest, RefusesLinkChainsThatLeaveTheStageThroughOtherLinks) {
    using T = ArchiveEntry::Type;
    struct Case {
        const char* what;
        std::vector<ArchiveEntry> entries;
        bool refused;
    } cases[] = {
        {"through a link to the folder above",
         {{"sub", "", T::folder, 0755}, {"sub/l2", "..", T::symlink}, {"l1", "sub/l2/..", T::symlink}},
         true},
        {"six folders deep, then up through a link",
         {{"d0/d1/d2/d3/d4/d5", "", T::folder, 0755},
          {"d0/d1/d2/d3/d4/d5/up", "../../../../../..", T::symlink},
          {"root", "d0/d1/d2/d3/d4/d5/up/../../../../../..", T::symlink}},
         true},
        {"a later link sends an earlier one out",
         {{"a", "d/e/..", T::symlink}, {"d", "", T::folder, 0755}, {"d/e", "..", T::symlink}},
         true},
        {"a link to a link that leaves", {{"x", "..", T::symlink}, {"y", "x", T::symlink}}, true},
        {"a loop of links", {{"p", "q", T::symlink}, {"q", "p", T::symlink}}, true},
        {"a chain that stays inside",
         {{"sub/deeper", "", T::folder, 0755}, {"sub/l2", "deeper/..", T::symlink}, {"l1", "sub/l2/deeper", T::symlink}},
         false},
        {"a link to a sibling folder's link", {{"bin", "", T::folder, 0755}, {"current", "bin", T::symlink},
                                              {"run", "current/../bin", T::symlink}},
         false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string archive = dir.file("a.tar.gz");
        test::writeArchive(archive, c.entries);
        const std::string stage = dir.path() + "/stage";
        fs::create_directory(stage);
        if (c.refused)
            EXPECT_THROW(UpdateVerifier::extract(archive, stage), UpdateVerifier::Refused) << c.what;
        else
            EXPECT_NO_THROW(UpdateVerifier::extract(archive, stage)) << c.what;
    }
}

TEST(UpdateVerifierTest, RefusesWhatIsNotAnArchiveOrTooLarge) {
    TempDir dir;
    fs::create_directory(dir.path() + "/stage");
    EXPECT_THROW(UpdateVerifier::extract(dir.write("junk", std::string(4096, 'j')), dir.path() + "/stage"),
                 UpdateVerifier::Refused);
    const std::string archive = dir.file("a.tar.gz");
    test::writeArchive(archive, {{"big", std::string(5000, 'b')}});
    EXPECT_THROW(UpdateVerifier::extract(archive, dir.path() + "/stage", 4096), UpdateVerifier::Refused);
}

TEST(UpdateVerifierTest, StagedApplicationIsTheFirstFolderCarryingOurIdentity) {
    TempDir dir;
    const std::string stage = dir.path() + "/stage";
    fs::create_directory(stage);
    dir.write("stage/README", "not an application");
    fs::create_directory(stage + "/a-empty");
    const std::string archive = dir.file("a.tar.gz");
    test::writeArchive(archive, test::installEntries("b-app", "2.0"));
    UpdateVerifier::extract(archive, stage);
    EXPECT_EQ(UpdateVerifier::stagedApplication(stage), stage + "/b-app");
    dir.write("stage/b-app/bin/brisklet-capture", "no longer executable");
    chmod((stage + "/b-app/bin/brisklet-capture").c_str(), 0644);
    EXPECT_EQ(UpdateVerifier::stagedApplication(stage), std::nullopt);
}

TEST(UpdateVerifierTest, ReplacesOnlyASelfContainedWritableInstallFolder) {
    TempDir dir;
    const auto install = [&](const std::string& root) {
        dir.write(root + "/bin/brisklet-capture", "#!/bin/sh\n");
        dir.write(root + "/share/brisklet-capture/identity.json",
                  R"({"identifier": "com.brisklet.capture", "version": "1.0"})");
        return dir.path() + "/" + root;
    };
    EXPECT_TRUE(UpdateVerifier::replaceable(install("own/brisklet-capture")));
    // A shared prefix holds other programs.
    const std::string shared = install("prefix");
    dir.write("prefix/bin/ls", "");
    EXPECT_FALSE(UpdateVerifier::replaceable(shared));
    EXPECT_FALSE(UpdateVerifier::replaceable(dir.path() + "/nothing"));
    const std::string locked = install("locked/brisklet-capture");
    chmod((dir.path() + "/locked").c_str(), 0555);
    if (geteuid() != 0) {
        EXPECT_FALSE(UpdateVerifier::replaceable(locked));
    }
    chmod((dir.path() + "/locked").c_str(), 0755);
}

// The swap script on temporary folders: the pid is that of a child already gone.
class SwapScriptTest : public ::testing::Test {
protected:
    static pid_t finishedPid() {
        const pid_t child = fork();
        if (child == 0) _exit(0);
        int status = 0;
        waitpid(child, &status, 0);
        return child;
    }
    // Runs the script as the program starts it and waits for it.
    static int run(pid_t pid, const std::string& target, const std::string& staged) {
        return test::runProgram(UpdateSwap::arguments(pid, target, staged));
    }
    static std::string program(const std::string& marker) {
        return "#!/bin/sh\necho started > '" + marker + "'\n";
    }
    // `root` inside the test's folder.
    void install(const std::string& root, const std::string& version, const std::string& marker) {
        chmod(dir.write(root + "/bin/brisklet-capture", program(marker)).c_str(), 0755);
        dir.write(root + "/version", version);
    }
    static bool waitForFile(const std::string& path) {
        for (int i = 0; i < 200 && !fs::exists(path); ++i) usleep(20000);
        return fs::exists(path);
    }
    TempDir dir;
};

TEST_F(SwapScriptTest, SwapsTheFoldersRemovesTheStageAndStartsTheNewVersion) {
    const std::string target = dir.path() + "/app folder";
    const std::string stage = dir.path() + "/.stage $(touch hacked)";
    install("app folder", "1.0", dir.file("old started"));
    install(".stage $(touch hacked)/new app", "2.0", dir.file("new started"));
    EXPECT_EQ(run(finishedPid(), target, stage + "/new app"), 0);
    EXPECT_EQ(readText(target + "/version"), "2.0");
    EXPECT_FALSE(fs::exists(stage));
    EXPECT_TRUE(waitForFile(dir.file("new started")));
    EXPECT_FALSE(fs::exists(dir.file("old started")));
    EXPECT_FALSE(fs::exists("hacked"));
    EXPECT_FALSE(fs::exists(dir.file("hacked")));
}

TEST_F(SwapScriptTest, RestoresTheOldFolderWhenTheSecondMoveFails) {
    const std::string target = dir.path() + "/app";
    const std::string stage = dir.path() + "/.stage";
    install("app", "1.0", dir.file("old started"));
    fs::create_directory(stage);
    // The staged copy is missing: the second move fails after the first one moved the old away.
    EXPECT_EQ(run(finishedPid(), target, stage + "/gone"), 0);
    EXPECT_EQ(readText(target + "/version"), "1.0");
    EXPECT_FALSE(fs::exists(stage));
    EXPECT_TRUE(waitForFile(dir.file("old started")));
}

TEST_F(SwapScriptTest, WaitsForTheProgramToEnd) {
    const std::string target = dir.path() + "/app";
    const std::string stage = dir.path() + "/.stage";
    install("app", "1.0", dir.file("old started"));
    install(".stage/new", "2.0", dir.file("new started"));
    const pid_t running = fork();
    if (running == 0) {
        usleep(600000);
        _exit(0);
    }
    std::vector<std::string> args = UpdateSwap::arguments(running, target, stage + "/new");
    const pid_t script = fork();
    if (script == 0) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("/bin/sh", argv.data());
        _exit(127);
    }
    usleep(300000);
    EXPECT_EQ(readText(target + "/version"), "1.0") << "swapped while the program still ran";
    int status = 0;
    waitpid(running, &status, 0);
    waitpid(script, &status, 0);
    EXPECT_EQ(readText(target + "/version"), "2.0");
}

}  // namespace
}  // namespace capture
