// The user's own bucket: what is stored where, which files may go, what is sent, and uploads
// end to end against an S3-compatible server on loopback that checks every signature.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "BriskletCapture/Sharing/PersonalStorage.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Sharing/StorageError.h"
#include "Support/FakeSecretStore.h"
#include "Support/StoragePeers.h"
#include "Support/TempDir.h"

namespace capture::app {
namespace {

using test::FakeSecretStore;
using test::TempDir;

constexpr const char* kService = PersonalStorage::kService;

StorageSettings r2(const std::string& account, const std::string& bucket) {
    StorageSettings s;
    s.account = account;
    s.bucket = bucket;
    return s;
}

StorageSettings s3(const std::string& region, const std::string& bucket) {
    StorageSettings s;
    s.provider = StorageProvider::s3;
    s.region = region;
    s.bucket = bucket;
    return s;
}

const std::string kAccount = "0123456789abcdef0123456789abcdef";

std::optional<StorageError::Kind> storageKind(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const StorageError& e) {
        return e.kind();
    } catch (...) {
    }
    return std::nullopt;
}

class StorageFixture : public ::testing::Test {
protected:
    void SetUp() override { MainActor::setExecutor(main); }
    void TearDown() override { MainActor::setExecutor(nullptr); }

    std::shared_ptr<PersonalStorage> make() {
        PersonalStorage::Dependencies deps;
        deps.defaults = &defaults;
        deps.secrets = secrets;
        deps.background = background;
        deps.clock = clock;
        deps.put = [this](const platform::HttpPutRequest& request) {
            std::lock_guard lock(sentMutex);
            sent.push_back(request);
            return answer(request);
        };
        auto storage = PersonalStorage::create(std::move(deps));
        settle();
        return storage;
    }
    // Runs the background work and the main-thread answers until neither has any left.
    void settle() {
        while (background->drain() + main->drain() > 0) {
        }
    }
    std::exception_ptr save(PersonalStorage& storage, const StorageSettings& settings,
                            std::optional<StorageCredentials> keys) {
        std::optional<std::exception_ptr> result;
        storage.save(settings, keys, [&](std::exception_ptr error) { result = error; });
        settle();
        EXPECT_TRUE(result.has_value());
        return result.value_or(nullptr);
    }
    AppBus::UploadResult upload(PersonalStorage& storage, const std::string& path) {
        std::optional<AppBus::UploadResult> result;
        storage.upload(Url::fileURL(path), [&](AppBus::UploadResult r) { result = std::move(r); });
        settle();
        EXPECT_TRUE(result.has_value());
        return result.value_or(AppBus::UploadResult(std::exception_ptr()));
    }
    // A storage with R2 settings and keys in place.
    std::shared_ptr<PersonalStorage> connected(const StorageSettings& settings = r2(kAccount, "shots")) {
        auto storage = make();
        EXPECT_FALSE(save(*storage, settings, StorageCredentials("AKID", "secret")));
        return storage;
    }
    std::string png(const std::string& name) {
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const std::string path = dir.path() + "/" + name;
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    TempDir dir;
    UserDefaults defaults{dir.path() + "/defaults.json"};
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnixSeconds(1767225600));
    std::mutex sentMutex;
    std::vector<platform::HttpPutRequest> sent;
    std::function<long(const platform::HttpPutRequest&)> answer = [](const platform::HttpPutRequest&) { return 200L; };
};

TEST(PersonalStorageNames, EachBucketHasItsOwnSecretItem) {
    EXPECT_EQ(PersonalStorage::vaultAccount(r2("A", "b")), "r2:A:b");
    EXPECT_EQ(PersonalStorage::vaultAccount(s3("eu-west-1", "b")), "s3:eu-west-1:b");
    // As stored, untrimmed: the item of what was saved, never of a cleaned-up copy.
    EXPECT_EQ(PersonalStorage::vaultAccount(r2(" A", "b ")), "r2: A:b ");
}

TEST_F(StorageFixture, SavingChecksTheSettingsAndKeysAndStoresNothingOnFailure) {
    struct Case {
        const char* name;
        StorageSettings settings;
        std::optional<StorageCredentials> keys;
        bool saves;
    };
    StorageSettings shortLink = r2(kAccount, "shots"), longLink = shortLink, minute = shortLink, week = shortLink;
    shortLink.validity = 59;
    longLink.validity = 604801;
    minute.validity = 60;
    week.validity = 604800;
    const std::vector<Case> cases = {
        {"no keys for a new bucket", r2(kAccount, "shots"), std::nullopt, false},
        {"a key ID without its secret", r2(kAccount, "shots"), StorageCredentials("AKID", ""), false},
        {"a bucket in capitals", r2(kAccount, "Shots"), StorageCredentials("AKID", "s"), false},
        {"a link of 59 seconds", shortLink, StorageCredentials("AKID", "s"), false},
        {"a link of a week and a second", longLink, StorageCredentials("AKID", "s"), false},
        {"a link of a minute", minute, StorageCredentials("AKID", "s"), true},
        {"a link of a week", week, StorageCredentials("AKID", "s"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        secrets = std::make_shared<FakeSecretStore>();
        defaults.remove(StorageSettings::kDefaultsKey);
        auto storage = make();
        const std::exception_ptr error = save(*storage, c.settings, c.keys);
        if (c.saves) {
            EXPECT_FALSE(error);
            EXPECT_TRUE(storage->available());
            EXPECT_EQ(storage->settings(), c.settings);
            EXPECT_EQ(StorageSettings::box(defaults).load(), c.settings);
            EXPECT_EQ(secrets->items().size(), 1u);
        } else {
            EXPECT_EQ(storageKind(error), StorageError::Kind::configuration);
            EXPECT_FALSE(storage->available());
            EXPECT_EQ(storage->settings(), StorageSettings());
            EXPECT_FALSE(defaults.contains(StorageSettings::kDefaultsKey));
            EXPECT_TRUE(secrets->items().empty());
        }
        EXPECT_FALSE(storage->working());
    }
}

TEST_F(StorageFixture, ANewBucketGetsASecondItemAndSettingsWithoutKeysUseTheStoredOnes) {
    auto storage = connected(r2(kAccount, "first"));
    EXPECT_FALSE(save(*storage, s3("eu-west-1", "second"), StorageCredentials("AKID2", "secret2")));
    const auto items = secrets->items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items.count({kService, "r2:" + kAccount + ":first"}));
    EXPECT_EQ(items.at({kService, "s3:eu-west-1:second"}), R"({"accessKeyID":"AKID2","secretAccessKey":"secret2"})");
    // Back to the first bucket without typing its keys again.
    EXPECT_FALSE(save(*storage, r2(kAccount, "first"), std::nullopt));
    EXPECT_EQ(storage->settings().bucket, "first");
    // A later process finds the keys and offers uploads at once.
    auto relaunched = make();
    EXPECT_TRUE(relaunched->available());
}

TEST_F(StorageFixture, DisconnectingDeletesEveryBucketsKeysAndResetsTheSettings) {
    auto storage = connected(r2(kAccount, "first"));
    ASSERT_FALSE(save(*storage, s3("eu-west-1", "second"), StorageCredentials("AKID2", "secret2")));
    secrets->write("another.service", "x", "kept");
    std::optional<std::exception_ptr> result;
    storage->disconnect([&](std::exception_ptr error) { result = error; });
    EXPECT_TRUE(storage->working());
    settle();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_FALSE(storage->available());
    EXPECT_EQ(storage->settings(), StorageSettings());
    EXPECT_EQ(StorageSettings::box(defaults).load(), StorageSettings());
    const auto items = secrets->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items.count({"another.service", "x"}));
    // Nothing stored is no error either.
    result.reset();
    storage->disconnect([&](std::exception_ptr error) { result = error; });
    settle();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
}

TEST_F(StorageFixture, AnUnreachableSecretStoreIsTheVaultErrorAndChangesNothing) {
    auto storage = connected();
    const StorageSettings before = storage->settings();
    secrets->setFailing(true);
    EXPECT_EQ(storageKind(save(*storage, s3("eu-west-1", "other"), StorageCredentials("K", "S"))),
              StorageError::Kind::vault);
    std::optional<std::exception_ptr> result;
    storage->disconnect([&](std::exception_ptr error) { result = error; });
    settle();
    ASSERT_TRUE(result);
    EXPECT_EQ(storageKind(*result), StorageError::Kind::vault);
    EXPECT_EQ(storage->settings(), before);
    EXPECT_TRUE(storage->available());
    const AppBus::UploadResult uploaded = upload(*storage, png("shot.png"));
    ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(uploaded));
    EXPECT_EQ(storageKind(std::get<std::exception_ptr>(uploaded)), StorageError::Kind::vault);
    EXPECT_FALSE(storage->busy());
    EXPECT_TRUE(sent.empty());
}

TEST_F(StorageFixture, OnlyRegularImageAndMovieFilesOfOneByteToFiveGigabytesAreSent) {
    auto storage = connected();
    auto sparse = [this](const std::string& name, const std::string& head, off_t size) {
        const std::string path = dir.path() + "/" + name;
        {
            std::ofstream out(path, std::ios::binary);
            out << head;
        }
        EXPECT_EQ(::truncate(path.c_str(), size), 0);
        return path;
    };
    const std::string pngHead = std::string("\x89PNG\r\n\x1a\n", 8);
    const std::string mp4Head = std::string("\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom", 24);
    const std::string movHead = std::string("\0\0\0\x14" "ftypqt  \0\0\0\0qt  ", 20);
    ::mkdir((dir.path() + "/folder.png").c_str(), 0755);
    struct Case {
        std::string path;
        const char* type;  // nullptr: refused
    };
    const std::vector<Case> cases = {
        {png("Shot 1.png"), "image/png"},
        {sparse("clip.gif", "GIF89a\x01\0\x01\0\0\0\0", 64), "image/gif"},
        {sparse("clip.mp4", mp4Head, 4096), "video/mp4"},
        {sparse("clip.mov", movHead, 4096), "video/quicktime"},
        {sparse("empty.png", "", 0), nullptr},
        {sparse("largest.png", pngHead, PersonalStorage::kMaximumFileBytes), "image/png"},
        {sparse("too-large.png", pngHead, PersonalStorage::kMaximumFileBytes + 1), nullptr},
        {sparse("paper.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", 400), nullptr},
        {sparse("notes.txt", "plain words\n", 12), nullptr},
        {dir.path() + "/folder.png", nullptr},
        {dir.path() + "/missing.png", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        sent.clear();
        const AppBus::UploadResult result = upload(*storage, c.path);
        EXPECT_FALSE(storage->busy());
        if (!c.type) {
            ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(result));
            EXPECT_EQ(storageKind(std::get<std::exception_ptr>(result)), StorageError::Kind::unsupportedFile);
            EXPECT_TRUE(sent.empty());
            continue;
        }
        EXPECT_TRUE(std::holds_alternative<Url>(result));
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].contentType, c.type);
        EXPECT_EQ(sent[0].filePath, c.path);
    }
}

TEST_F(StorageFixture, TheObjectGoesUnderANewIdWithItsNameEscapedAndTheLinkIsAPresignedGet) {
    auto storage = connected();
    const std::string file = png("Shot 1.png");
    const AppBus::UploadResult first = upload(*storage, file);
    const AppBus::UploadResult second = upload(*storage, file);
    ASSERT_EQ(sent.size(), 2u);
    const std::string prefix = "https://" + kAccount + ".r2.cloudflarestorage.com/shots/brisklet/";
    std::vector<std::string> ids;
    for (const auto& request : sent) {
        ASSERT_TRUE(request.url.starts_with(prefix)) << request.url;
        const std::string rest = request.url.substr(prefix.size());
        ASSERT_GE(rest.size(), 37u);
        ids.push_back(rest.substr(0, 36));
        EXPECT_TRUE(rest.substr(36).starts_with("/Shot%201.png?X-Amz-Algorithm=AWS4-HMAC-SHA256")) << rest;
        EXPECT_NE(request.url.find("X-Amz-Expires=3600&"), std::string::npos);
        EXPECT_NE(request.url.find("%2Fauto%2Fs3%2F"), std::string::npos);
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(ids[0], Uuid::parse(ids[0])->string());  // upper-case standard form
    ASSERT_TRUE(std::holds_alternative<Url>(first));
    const std::string link = std::get<Url>(first).absoluteString();
    EXPECT_TRUE(link.starts_with(prefix + ids[0] + "/Shot%201.png?")) << link;
    EXPECT_NE(link.find("X-Amz-Expires=86400&"), std::string::npos);
    EXPECT_NE(link, sent[0].url);
}

TEST_F(StorageFixture, ARefusalOrRedirectOfTheStorageIsItsStatusAndEndsTheUpload) {
    auto storage = connected();
    for (long status : {301L, 307L, 403L, 500L}) {
        SCOPED_TRACE(status);
        answer = [status](const platform::HttpPutRequest&) { return status; };
        const AppBus::UploadResult result = upload(*storage, png("shot.png"));
        ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(result));
        try {
            std::rethrow_exception(std::get<std::exception_ptr>(result));
        } catch (const StorageError& e) {
            EXPECT_EQ(e, StorageError::response(status));
            EXPECT_EQ(std::string(e.what()), "저장소가 업로드를 받지 않았어요. (HTTP " + std::to_string(status) + ")");
        }
        EXPECT_FALSE(storage->busy());
    }
}

TEST_F(StorageFixture, ASecondUploadWhileOneRunsFailsAtOnceAndTheLinkKeepsTheValidityOfItsStart) {
    auto storage = connected();
    const std::string file = png("shot.png");
    std::optional<AppBus::UploadResult> first, second;
    storage->upload(Url::fileURL(file), [&](AppBus::UploadResult r) { first = std::move(r); });
    EXPECT_TRUE(storage->busy());
    storage->upload(Url::fileURL(file), [&](AppBus::UploadResult r) { second = std::move(r); });
    ASSERT_TRUE(second);
    EXPECT_EQ(storageKind(std::get<std::exception_ptr>(*second)), StorageError::Kind::configuration);
    EXPECT_FALSE(first);
    // Saved again mid-transfer: the link still lasts as long as the settings said at the start.
    StorageSettings week = storage->settings();
    week.validity = 604800;
    storage->save(week, std::nullopt, [](std::exception_ptr error) {
        EXPECT_EQ(storageKind(error), StorageError::Kind::configuration);  // not while uploading
    });
    settle();
    ASSERT_TRUE(first);
    ASSERT_TRUE(std::holds_alternative<Url>(*first));
    EXPECT_NE(std::get<Url>(*first).absoluteString().find("X-Amz-Expires=86400&"), std::string::npos);
    EXPECT_FALSE(storage->busy());
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(StorageFixture, NothingIsUploadedWithoutSettingsOrKeys) {
    auto storage = make();
    const AppBus::UploadResult result = upload(*storage, png("shot.png"));
    EXPECT_EQ(storageKind(std::get<std::exception_ptr>(result)), StorageError::Kind::configuration);
    EXPECT_TRUE(sent.empty());
    // Settings whose keys vanished from the store: the vault error at upload time.
    auto kept = connected();
    secrets->removeAll(kService);
    const AppBus::UploadResult later = upload(*kept, png("shot.png"));
    EXPECT_EQ(storageKind(std::get<std::exception_ptr>(later)), StorageError::Kind::vault);
}

// Uploads over the network to s3rver behind the signature-checking proxy, on loopback.
class LoopbackStorage : public ::testing::Test {
protected:
    static std::string fetch(const std::string& url, long* status) {
        const std::string out = dir_.path() + "/fetched";
        std::remove(out.c_str());
        const std::string command = "curl -s -o '" + out + "' -w '%{http_code}' '" + url + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        char text[16] = {};
        if (pipe) {
            (void)!fread(text, 1, sizeof text - 1, pipe);
            ::pclose(pipe);
        }
        *status = std::atol(text);
        std::ifstream in(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::shared_ptr<PersonalStorage> storage(const std::string& secret) {
        PersonalStorage::Dependencies deps;
        deps.defaults = &defaults_;
        deps.secrets = secrets_;
        deps.background = std::make_shared<TaskPoolExecutor>();
        auto made = PersonalStorage::create(std::move(deps));
        std::optional<std::exception_ptr> saved;
        made->save(r2(kAccount, "brisklet-test"), StorageCredentials(test::S3TestServer::kKeyID, secret),
                   [&](std::exception_ptr error) { saved = error; });
        wait([&] { return saved.has_value(); });
        EXPECT_FALSE(saved.value_or(std::make_exception_ptr(1)));
        return made;
    }
    AppBus::UploadResult upload(PersonalStorage& storage, const std::string& path) {
        std::optional<AppBus::UploadResult> result;
        storage.upload(Url::fileURL(path), [&](AppBus::UploadResult r) { result = std::move(r); });
        wait([&] { return result.has_value(); });
        return result.value_or(AppBus::UploadResult(std::exception_ptr()));
    }
    template <class F>
    void wait(F done) {
        for (int i = 0; i < 3000 && !done(); ++i)
            if (main_->drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(done());
    }
    void SetUp() override { MainActor::setExecutor(main_); }
    void TearDown() override { MainActor::setExecutor(nullptr); }

    static inline TempDir dir_;
    UserDefaults defaults_{dir_.path() + "/defaults.json"};
    std::shared_ptr<FakeSecretStore> secrets_ = std::make_shared<FakeSecretStore>();
    std::shared_ptr<ManualExecutor> main_ = std::make_shared<ManualExecutor>();
};

TEST_F(LoopbackStorage, AnUploadedFileDownloadsByItsLinkAndAWrongSecretIsRefused) {
    test::S3TestServer server;
    test::ScopedEnv endpoint("BRISKLET_TEST_STORAGE_ENDPOINT", server.endpoint().c_str());
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 90, 180));
    const std::string file = dir_.path() + "/Shot 1 한글.png";
    ASSERT_TRUE(image.save(QString::fromStdString(file), "PNG"));
    std::ifstream in(file, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});

    auto good = storage(server.options().secret);
    const AppBus::UploadResult result = upload(*good, file);
    ASSERT_TRUE(std::holds_alternative<Url>(result));
    const std::string link = std::get<Url>(result).absoluteString();
    EXPECT_TRUE(link.starts_with(server.endpoint() + "/brisklet-test/brisklet/")) << link;
    long status = 0;
    EXPECT_EQ(fetch(link, &status), bytes);
    EXPECT_EQ(status, 200);
    EXPECT_FALSE(good->busy());

    auto wrong = storage("not the secret");
    const AppBus::UploadResult refused = upload(*wrong, file);
    ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(refused));
    try {
        std::rethrow_exception(std::get<std::exception_ptr>(refused));
    } catch (const StorageError& e) {
        EXPECT_EQ(e, StorageError::response(403));
    }
}

TEST_F(LoopbackStorage, ARedirectIsNeverFollowed) {
    test::S3TestServer::Options options;
    options.redirect = true;
    test::S3TestServer server(options);
    test::ScopedEnv endpoint("BRISKLET_TEST_STORAGE_ENDPOINT", server.endpoint().c_str());
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const std::string file = dir_.path() + "/red.png";
    ASSERT_TRUE(image.save(QString::fromStdString(file), "PNG"));
    auto made = storage(server.options().secret);
    const AppBus::UploadResult result = upload(*made, file);
    ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(result));
    try {
        std::rethrow_exception(std::get<std::exception_ptr>(result));
    } catch (const StorageError& e) {
        EXPECT_EQ(e, StorageError::response(307));
    }
    EXPECT_FALSE(made->busy());
}

}  // namespace
}  // namespace capture::app
