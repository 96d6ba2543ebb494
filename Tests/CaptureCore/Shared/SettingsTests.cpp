#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Settings/SettingsBox.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Support/TempDir.h"

using namespace capture;

namespace {

// A settings type shaped like the real ones: plain fields, one optional that is absent by default.
struct Prefs {
    int count = 3;
    std::string name = "기본";
    bool flag = false;
    std::optional<std::string> bookmark;
    friend bool operator==(const Prefs&, const Prefs&) = default;
};

void to_json(Json& j, const Prefs& p) {
    j = Json{{"count", p.count}, {"name", p.name}, {"flag", p.flag}};
    coding::encodeIfPresent(j, "bookmark", p.bookmark);
}

void from_json(const Json& j, Prefs& p) {
    p.count = coding::require<int>(j, "count");
    p.name = coding::require<std::string>(j, "name");
    p.flag = coding::require<bool>(j, "flag");
    p.bookmark = coding::optional<std::string>(j, "bookmark");
}

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(SettingsBoxSalvage, KeyByKeyTable) {
    const Prefs fallback;
    struct Case {
        const char* name;
        const char* stored;
        Prefs expected;
    } cases[] = {
        {"decodes whole", R"({"count":9,"name":"a","flag":true})", {9, "a", true, std::nullopt}},
        {"one bad field keeps the rest", R"({"count":"x","name":"a","flag":true})", {3, "a", true, std::nullopt}},
        {"unknown key dropped, bad field falls back", R"({"count":true,"name":"b","zzz":1})", {3, "b", false, std::nullopt}},
        {"optional key survives a bad sibling", R"({"bookmark":"Zm9v","count":1.5,"flag":true})", {3, "기본", true, "Zm9v"}},
        {"bad optional keeps its absence", R"({"bookmark":5,"count":2,"name":7})", {2, "기본", false, std::nullopt}},
        {"array gives the fallback", R"([1,2,3])", fallback},
        {"not JSON gives the fallback", "{count: 1", fallback},
        {"string document gives the fallback", R"("settings")", fallback},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsBox<Prefs>::decode(bytes(c.stored), fallback), c.expected) << c.name;
    }
}

TEST(SettingsBoxSalvage, ThousandsOfOtherKeysAroundBadOnesKeepEveryGoodKey) {
    // Another version's keys by the thousand, bad values among them and among the known ones:
    // the good known keys and the optional survive, whatever sits next to them in the file.
    std::string stored = R"({"count":"x","name":"n","bookmark":"Zm9v","flag":"no")";
    for (int i = 0; i < 5000; ++i) stored += ",\"other" + std::to_string(i) + "\":" + (i % 7 ? "0" : "[{}]");
    stored += "}";
    EXPECT_EQ(SettingsBox<Prefs>::decode(bytes(stored), Prefs{}), (Prefs{3, "n", false, "Zm9v"}));

    using Overrides = std::map<std::string, int>;
    std::string map = "{";
    for (int i = 0; i < 5000; ++i) map += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + (i % 1000 ? "1" : "\"bad\"");
    map += "}";
    Overrides out = SettingsBox<Overrides>::decode(bytes(map), Overrides{});
    EXPECT_EQ(out.size(), 4995u);
    EXPECT_FALSE(out.count("k1000"));
    EXPECT_EQ(out.at("k1001"), 1);
}

TEST(SettingsBoxSalvage, EmptyFallbackDictionaryKeepsValidEntries) {
    using Overrides = std::map<std::string, int>;
    auto out = SettingsBox<Overrides>::decode(bytes(R"({"a":1,"b":"bad","c":3})"), Overrides{});
    EXPECT_EQ(out, (Overrides{{"a", 1}, {"c", 3}}));
}

TEST(SettingsBox, LoadSaveAndWrongStoredKind) {
    test::TempDir dir;
    UserDefaults store(dir.file("config/defaults.json"));
    SettingsBox<Prefs> box("settings.test", Prefs{}, &store);

    EXPECT_EQ(box.load(), Prefs{});
    EXPECT_FALSE(fileExists(dir.file("config/defaults.json")));  // loading writes nothing

    store.setString("settings.test", R"({"count":9,"name":"a","flag":true})");
    EXPECT_EQ(box.load(), Prefs{}) << "a string under a settings key is not settings data";

    Prefs p{12, "사용자", true, "bm"};
    box.save(p);
    EXPECT_EQ(box.load(), p);

    // A second store on the same file reads what the first one wrote.
    store.flush();
    UserDefaults reread(dir.file("config/defaults.json"));
    EXPECT_EQ((SettingsBox<Prefs>("settings.test", Prefs{}, &reread).load()), p);
}

TEST(UserDefaults, PersistsAtomicallyPrivatelyAndNotifies) {
    test::TempDir dir;
    std::string file = dir.file("cfg/defaults.json");
    UserDefaults store(file);
    std::vector<std::string> changed;
    int token = store.addObserver([&](const std::string& key) { changed.push_back(key); });
    store.setBool("app.onboardingDone", true);
    store.setString("app.lastVersion", "1.2");
    store.setData("blob", {0xFF, 0x00, 0x10});
    store.remove("app.lastVersion");
    store.removeObserver(token);
    store.setBool("after", true);
    store.flush();
    EXPECT_EQ(changed, (std::vector<std::string>{"app.onboardingDone", "app.lastVersion", "blob", "app.lastVersion"}));

    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(dir.file("cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    UserDefaults reread(file);
    EXPECT_TRUE(reread.boolean("app.onboardingDone"));
    EXPECT_FALSE(reread.contains("app.lastVersion"));
    EXPECT_EQ(*reread.data("blob"), (std::vector<uint8_t>{0xFF, 0x00, 0x10}));
    EXPECT_FALSE(reread.string("blob").has_value());
}

TEST(UserDefaults, DamagedFileIsSetAsideNotLost) {
    test::TempDir dir;
    std::string file = dir.write("defaults.json", "{not json");
    UserDefaults store(file);
    EXPECT_FALSE(store.contains("x"));
    store.setBool("x", true);
    auto saved = readFileBytes(file + ".damaged");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(std::string(saved->begin(), saved->end()), "{not json");
}

// A read that fails, as EMFILE, EIO or EACCES would, must neither empty the store nor let the next
// change replace the file; the read is tried again and the changes are laid over what it held.
TEST(UserDefaults, FailedReadNeverReplacesTheFile) {
    for (std::errc failure : {std::errc::too_many_files_open, std::errc::io_error, std::errc::permission_denied}) {
        SCOPED_TRACE(std::make_error_code(failure).message());
        test::TempDir dir;
        const std::string original = R"({"app.count":7,"app.name":"사용자","old":true})";
        std::string file = dir.write("defaults.json", original);
        int failuresLeft = 3;
        int reads = 0;
        UserDefaults store(file, [&](const std::string& path, std::error_code& error) {
            ++reads;
            if (failuresLeft > 0) {
                --failuresLeft;
                error = std::make_error_code(failure);
                return std::optional<std::vector<uint8_t>>();
            }
            return readFileBytes(path, error);
        });

        EXPECT_FALSE(store.number("app.count").has_value()) << "nothing is known while unread";
        store.setNumber("app.count", 8);
        store.remove("old");
        EXPECT_EQ(reads, 3) << "every access tries the read again";
        EXPECT_EQ(*readFileBytes(file), std::vector<uint8_t>(original.begin(), original.end()))
            << "the file is not replaced by a store that could not read it";
        EXPECT_TRUE(store.lastWriteError().has_value());
        EXPECT_TRUE(store.lastReadError().has_value());

        EXPECT_EQ(store.string("app.name"), "사용자") << "the read succeeds the fourth time";
        EXPECT_EQ(store.number("app.count"), 8.0) << "a change made meanwhile wins over the file";
        EXPECT_FALSE(store.contains("old"));
        EXPECT_FALSE(store.lastWriteError().has_value());
        EXPECT_FALSE(store.lastReadError().has_value());

        store.flush();
        UserDefaults reread(file);
        EXPECT_EQ(reread.string("app.name"), "사용자");
        EXPECT_EQ(reread.number("app.count"), 8.0);
        EXPECT_FALSE(reread.contains("old"));
    }
}

// The real file system: something at the path that cannot be read as a file (a folder) is not a
// missing file either.
TEST(UserDefaults, UnreadablePathIsNotAnEmptyStore) {
    test::TempDir dir;
    std::string file = dir.file("defaults.json");
    ASSERT_EQ(createDirectories(file + "/inside"), std::error_code());
    UserDefaults store(file);
    store.setBool("x", true);
    EXPECT_TRUE(store.boolean("x")) << "the change is kept in memory";
    EXPECT_TRUE(isDirectory(file + "/inside")) << "nothing replaced or removed what is there";
    ASSERT_TRUE(store.lastReadError().has_value());
    EXPECT_FALSE(fileExists(file + ".damaged"));
}

// A FIFO as the defaults file blocked start-up in the open; /dev/zero behind a link grew without
// end. Neither is read, nor replaced by the next change.
TEST(UserDefaults, AFileThatIsNoRegularFileIsNeitherReadNorReplaced) {
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "fifo" : "/dev/zero");
        test::TempDir dir;
        std::string file = dir.file("defaults.json");
        ASSERT_EQ(fifo ? ::mkfifo(file.c_str(), 0600) : ::symlink("/dev/zero", file.c_str()), 0);
        UserDefaults store(file);
        EXPECT_FALSE(store.contains("x"));
        store.setBool("x", true);
        EXPECT_TRUE(store.boolean("x"));
        ASSERT_TRUE(store.lastReadError().has_value());
        EXPECT_TRUE(store.lastWriteError().has_value());
        struct stat st;
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        EXPECT_TRUE(fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
        EXPECT_FALSE(fileExists(file + ".damaged"));
    }
}

// A real EMFILE: with no file descriptor left the first read fails; the next change, made once
// descriptors are free again, must keep what the file held.
TEST(UserDefaults, ReadWithoutFreeDescriptorsKeepsTheSettings) {
    test::TempDir dir;
    std::string file = dir.write("defaults.json", R"({"app.count":7,"app.name":"사용자"})");
    UserDefaults store(file);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const bool seenWhileFull = store.contains("app.name");
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_FALSE(seenWhileFull);

    store.setBool("app.onboardingDone", true);
    store.flush();
    UserDefaults reread(file);
    EXPECT_EQ(reread.string("app.name"), "사용자");
    EXPECT_EQ(reread.number("app.count"), 7.0);
    EXPECT_TRUE(reread.boolean("app.onboardingDone"));
}

// The UI thread sets values: it must never wait for the file. A writer that cannot finish (a slow
// or stuck disk) holds up neither the change, nor its callbacks, nor later reads; the changes made
// meanwhile reach the file together once the disk answers.
TEST(UserDefaults, ChangesNeverWaitForTheDiskAndAreCoalesced) {
    test::TempDir dir;
    const std::string file = dir.file("defaults.json");
    std::mutex mutex;
    std::condition_variable release;
    bool open = false;
    std::vector<std::string> writes;
    std::vector<std::thread::id> writerThreads;
    UserDefaults store(file, {}, [&](const std::string&, const std::string& text) {
        std::unique_lock lock(mutex);
        writerThreads.push_back(std::this_thread::get_id());
        release.wait(lock, [&] { return open; });
        writes.push_back(text);
        return std::error_code();
    });
    std::vector<std::string> changed;
    store.addObserver([&](const std::string& key) {
        changed.push_back(key);
    });
    const auto caller = std::this_thread::get_id();
    std::vector<std::thread::id> observerThreads;
    store.addObserver([&](const std::string&) { observerThreads.push_back(std::this_thread::get_id()); });

    for (int i = 1; i <= 200; ++i) store.setNumber("editor.lastValue", i);
    store.setString("templates.name", "사진 {n}");
    EXPECT_EQ(store.number("editor.lastValue"), 200.0) << "the value is there while the write waits";
    EXPECT_EQ(changed.size(), 201u) << "callbacks fire at once, not after the write";
    for (const auto& id : observerThreads) EXPECT_EQ(id, caller) << "on the thread that changed the value";
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    release.notify_all();
    store.flush();

    std::lock_guard lock(mutex);
    ASSERT_FALSE(writes.empty());
    EXPECT_LE(writes.size(), 3u) << "changes made during a write are coalesced into the next one";
    for (const auto& id : writerThreads) EXPECT_NE(id, caller);
    const Json last = coding::parse(std::vector<uint8_t>(writes.back().begin(), writes.back().end()));
    EXPECT_EQ(last.at("editor.lastValue"), 200);
    EXPECT_EQ(last.at("templates.name"), "사진 {n}");
}

// Quitting, a termination signal and the end of the process all go through the store's end:
// a change made just before it is on disk, and the file is complete.
TEST(UserDefaults, TheLastChangeIsWrittenBeforeTheStoreGoes) {
    test::TempDir dir;
    const std::string file = dir.file("cfg/defaults.json");
    {
        UserDefaults store(file);
        for (int i = 0; i < 50; ++i) store.setString("key" + std::to_string(i), std::string(1000, 'x'));
        store.setBool("app.onboardingDone", true);
    }
    UserDefaults reread(file);
    EXPECT_TRUE(reread.boolean("app.onboardingDone"));
    EXPECT_EQ(reread.string("key49"), std::string(1000, 'x'));

    // A write that fails is reported once it has been tried; the value stays in memory.
    UserDefaults failing(dir.file("other/defaults.json"), {},
                         [](const std::string&, const std::string&) { return std::make_error_code(std::errc::no_space_on_device); });
    failing.setBool("x", true);
    EXPECT_TRUE(failing.lastWriteError().has_value());
    EXPECT_TRUE(failing.boolean("x"));
}

// A defaults file edited by hand holds settings as plain objects; the store's own writes wrap them.
TEST(UserDefaults, HandWrittenObjectsReadAsDataAndRewriteWrapped) {
    test::TempDir dir;
    const std::string file = dir.file("defaults.json");
    ASSERT_FALSE(writeFileAtomically(file,
                                     bytes(R"({"plain":{"count":7,"name":"손","flag":true},)"
                                           R"("wrapped":{"$json":{"count":8,"name":"감싼","flag":false}},)"
                                           R"("blob":{"$data":"/wAQ"},)"
                                           R"("badBlob":{"$data":12},)"
                                           R"("number":4,"text":"a","list":[1]})"),
                                     0600));
    UserDefaults store(file);
    struct Case {
        const char* key;
        std::optional<std::string> data;
    };
    const Case cases[] = {
        {"plain", R"({"count":7,"flag":true,"name":"손"})"},
        {"wrapped", R"({"count":8,"flag":false,"name":"감싼"})"},
        {"blob", std::string("\xFF\x00\x10", 3)},
        {"badBlob", std::nullopt},
        {"number", std::nullopt},
        {"text", std::nullopt},
        {"list", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const Case& c : cases) {
        auto got = store.data(c.key);
        ASSERT_EQ(got.has_value(), c.data.has_value()) << c.key;
        if (got) {
            EXPECT_EQ(std::string(got->begin(), got->end()), *c.data) << c.key;
        }
    }

    SettingsBox<Prefs> box("plain", Prefs{}, &store);
    EXPECT_EQ(box.load(), (Prefs{7, "손", true, std::nullopt}));
    box.update([](Prefs& p) { p.count = 9; });
    store.flush();
    auto written = readFileBytes(file);
    ASSERT_TRUE(written);
    const Json document = coding::parse(*written);
    EXPECT_EQ(document["plain"]["$json"]["count"], 9) << "writing stays in the store's own form";
    EXPECT_EQ(document["plain"].size(), 1u);
}
