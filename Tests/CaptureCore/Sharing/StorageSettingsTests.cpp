#include <gtest/gtest.h>

#include <string>

#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Sharing/StorageError.h"
#include "CaptureCore/Sharing/StorageSettings.h"
#include "Support/TempDir.h"

using namespace capture;

namespace {

const std::string kAccount = "0123456789abcdef0123456789abcdef";

StorageSettings s3(std::string region, std::string bucket = "my-bucket") {
    StorageSettings s;
    s.provider = StorageProvider::s3;
    s.region = std::move(region);
    s.bucket = std::move(bucket);
    return s;
}

StorageSettings r2(std::string account, std::string bucket = "my-bucket") {
    StorageSettings s;
    s.provider = StorageProvider::r2;
    s.account = std::move(account);
    s.bucket = std::move(bucket);
    s.region = "";  // R2 never looks at the region
    return s;
}

std::string endpointText(const StorageSettings& s) {
    auto url = s.endpoint();
    return url ? url->absoluteString() : "(none)";
}

std::vector<uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// The error a call throws, or nothing when it throws none.
template <class F>
std::optional<StorageError> errorOf(F&& call) {
    try {
        call();
    } catch (const StorageError& e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace

TEST(StorageSettings, BucketTable) {
    struct Case {
        std::string bucket;
        bool valid;
    } cases[] = {
        {"ab", false},
        {"abc", true},
        {std::string(63, 'a'), true},
        {std::string(64, 'a'), false},
        {"a" + std::string(61, '-') + "1", true},
        {"my.bucket-1", true},
        {"0.9", true},
        {"Abc", false},
        {"abC", false},
        {"-abc", false},
        {".abc", false},
        {"abc-", false},
        {"abc.", false},
        {"a..b", false},
        {"a.-b", true},
        {"my_bucket", false},
        {" abc", false},   // nothing trimmed here
        {"abc\n", false},  // the whole text must match, a final line break too
        {"버킷이름", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s3("us-east-1", c.bucket).validBucket(), c.valid) << c.bucket;
        // Whatever the provider, an invalid bucket has no endpoint.
        EXPECT_EQ(s3("us-east-1", c.bucket).endpoint().has_value(), c.valid) << c.bucket;
        EXPECT_EQ(r2(kAccount, c.bucket).endpoint().has_value(), c.valid) << c.bucket;
    }
}

TEST(StorageSettings, AccountTable) {
    struct Case {
        std::string account;
        std::string endpoint;
    } cases[] = {
        {kAccount, "https://" + kAccount + ".r2.cloudflarestorage.com"},
        {kAccount.substr(0, 31), "(none)"},
        {kAccount + "a", "(none)"},
        {"0123456789Abcdef0123456789abcdef", "(none)"},  // upper-case hex digit
        {"0123456789abcdeF0123456789abcdef", "(none)"},
        {"0123456789abcdeg0123456789abcdef", "(none)"},
        {" " + kAccount.substr(1), "(none)"},
        {"", "(none)"},
    };
    for (const auto& c : cases) {
        // The region is empty in every row: R2 ignores it, and a malformed one changes nothing.
        EXPECT_EQ(endpointText(r2(c.account)), c.endpoint) << c.account;
        StorageSettings malformedRegion = r2(c.account);
        malformedRegion.region = "NOT A REGION";
        EXPECT_EQ(endpointText(malformedRegion), c.endpoint) << c.account;
    }
}

TEST(StorageSettings, RegionTable) {
    struct Case {
        std::string region;
        bool valid;
    } cases[] = {
        {"us-east-1", true},       {"eu-central-1", true},
        {"us-gov-west-1", true},   {"ap-southeast-2", true},
        {"eu-west-10", true},      {"cn-north-1", false},  // matches, but China is another domain
        {"cn-northwest-1", false}, {"us-east", false},     // no final hyphen and number
        {"useast1", false},        {"US-EAST-1", false},
        {"Us-east-1", false},      {"us--east-1", false},
        {"us-east-", false},       {"u-east-1", false},
        {"usa-east-1", false},     {"us-1", false},  // no group between the letters and the number
        {"us-east-1a", false},     {" us-east-1", false},
        {"us-east-1\n", false},    {"", false},
    };
    for (const auto& c : cases) {
        StorageSettings s = s3(c.region);
        ASSERT_TRUE(s.account.empty());  // S3 never needs the account
        EXPECT_EQ(endpointText(s), c.valid ? "https://s3." + c.region + ".amazonaws.com" : "(none)")
            << c.region;
    }
}

TEST(StorageSettings, DefaultsProvidersAndSigningRegion) {
    const StorageSettings defaults;
    EXPECT_EQ(defaults.provider, StorageProvider::r2);
    EXPECT_EQ(defaults.account, "");
    EXPECT_EQ(defaults.bucket, "");
    EXPECT_EQ(defaults.region, "us-east-1");
    EXPECT_EQ(defaults.validity, 86400);
    EXPECT_FALSE(defaults.endpoint());

    EXPECT_EQ(allCases<StorageProvider>(),
              (std::array<StorageProvider, 2>{StorageProvider::r2, StorageProvider::s3}));
    EXPECT_EQ(rawValue(StorageProvider::r2), "r2");
    EXPECT_EQ(rawValue(StorageProvider::s3), "s3");
    EXPECT_EQ(title(StorageProvider::r2), "Cloudflare R2");
    EXPECT_EQ(title(StorageProvider::s3), "Amazon S3");

    for (const char* region : {"us-east-1", "eu-west-1", "", "garbage"}) {
        StorageSettings r = r2(kAccount);
        r.region = region;
        EXPECT_EQ(r.signingRegion(), "auto") << region;
        EXPECT_EQ(s3(region).signingRegion(), region);
    }
}

TEST(StorageSettings, JsonFormAndStrictDecoder) {
    StorageSettings s = s3("eu-west-1", "my.bucket-1");
    s.account = "acct";
    s.validity = 3600;
    EXPECT_EQ(
        coding::serialize(coding::encode(s)),
        R"({"account":"acct","bucket":"my.bucket-1","provider":"s3","region":"eu-west-1","validity":3600})");
    EXPECT_EQ(coding::decode<StorageSettings>(coding::encode(s)), s);

    const char* refused[] = {
        R"({"provider":"r2","account":"","bucket":"","region":"us-east-1"})",  // no validity
        R"({"account":"","bucket":"","region":"us-east-1","validity":60})",    // no provider
        R"({"provider":"R2","account":"","bucket":"","region":"us-east-1","validity":60})",
        R"({"provider":"gcs","account":"","bucket":"","region":"us-east-1","validity":60})",
        R"({"provider":"r2","account":"","bucket":"","region":"us-east-1","validity":"60"})",
        R"({"provider":"r2","account":"","bucket":"","region":"us-east-1","validity":60.5})",
        R"({"provider":"r2","account":"","bucket":"","region":"us-east-1","validity":true})",
        R"({"provider":"r2","account":null,"bucket":"","region":"us-east-1","validity":60})",
        R"({"provider":"r2","account":"","bucket":7,"region":"us-east-1","validity":60})",
        R"(["r2"])",
    };
    for (const char* json : refused) {
        EXPECT_THROW((void)coding::decode<StorageSettings>(coding::parse(json)), std::exception) << json;
    }

    StorageCredentials keys("AKIDEXAMPLE", "se/cr+et");
    EXPECT_EQ(coding::serialize(coding::encode(keys)),
              R"({"accessKeyID":"AKIDEXAMPLE","secretAccessKey":"se/cr+et"})");
    EXPECT_EQ(coding::decode<StorageCredentials>(coding::encode(keys)), keys);
    EXPECT_THROW((void)coding::decode<StorageCredentials>(coding::parse(R"({"accessKeyID":"a"})")),
                 std::exception);
    EXPECT_THROW((void)coding::decode<StorageCredentials>(coding::parse(R"({"secretAccessKey":"b"})")),
                 std::exception);
}

// The box is where the leniency lives: what the strict decoder refuses is repaired key by key.
TEST(StorageSettings, BoxReadsDamagedSettingsKeyByKey) {
    StorageSettings expected = s3("eu-west-1", "shots");
    struct Case {
        const char* name;
        std::string stored;
        StorageSettings read;
    } cases[] = {
        {"no validity", R"({"provider":"s3","account":"","bucket":"shots","region":"eu-west-1"})", expected},
        {"validity of a wrong type",
         R"({"provider":"s3","account":"","bucket":"shots","region":"eu-west-1","validity":"1h"})", expected},
        {"unknown provider keeps the rest",
         R"({"provider":"gcs","account":"","bucket":"shots","region":"eu-west-1","validity":86400})",
         [] {
             StorageSettings s;
             s.bucket = "shots";
             s.region = "eu-west-1";
             return s;
         }()},
        {"no object", R"("s3")", StorageSettings{}},
        {"no JSON", R"({"provider":)", StorageSettings{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsBox<StorageSettings>::decode(bytes(c.stored), StorageSettings{}), c.read) << c.name;
    }

    // Through a real store under its defaults key, as the application reads it.
    test::TempDir dir;
    UserDefaults store(dir.file("defaults.json"));
    store.setData("settings.personalStorage",
                  bytes(R"({"provider":"s3","bucket":"shots","region":"eu-west-1"})"));
    EXPECT_EQ(StorageSettings::box(store).load(), expected);
    StorageSettings saved = r2(kAccount, "b2");
    saved.validity = 604800;
    StorageSettings::box(store).save(saved);
    store.flush();  // written by the store's own thread
    UserDefaults reread(dir.file("defaults.json"));
    EXPECT_EQ(StorageSettings::box(reread).load(), saved);
}

TEST(StorageError, KoreanTexts) {
    EXPECT_STREQ(StorageError::response(403).what(), "저장소가 업로드를 받지 않았어요. (HTTP 403)");
    EXPECT_EQ(StorageError::response(0).errorDescription(), "저장소가 업로드를 받지 않았어요. (HTTP 0)");
    EXPECT_EQ(StorageError::response(307).status(), 307);
    EXPECT_EQ(StorageError::configuration().errorDescription(), "저장소와 접근 키를 확인해 주세요.");
    EXPECT_EQ(StorageError::vault().errorDescription(),
              "데스크톱 키링에서 저장소 키를 읽거나 저장할 수 없어요.");
    EXPECT_EQ(StorageError::unsupportedFile().errorDescription(),
              "올릴 수 있는 이미지나 동영상 파일을 선택하세요.");
    EXPECT_NE(StorageError::response(403), StorageError::response(404));
}

// What the form turns typed text into, and which of it may be saved.
TEST(StorageSettings, TypedInAndSavable) {
    StorageSettings typed = s3(" EU-West-1 \n", " my-bucket\t");
    StorageSettings saved = typed.typedIn();
    EXPECT_EQ(saved.region, "eu-west-1");
    EXPECT_EQ(saved.bucket, "my-bucket");
    EXPECT_EQ(endpointText(saved), "https://s3.eu-west-1.amazonaws.com");
    EXPECT_FALSE(errorOf([&] { saved.checkSavable(); }));

    // Ideographic spaces, which a Korean input method types, are white space too.
    StorageSettings account =
        r2("\u3000" + std::string("0123456789ABCDEF0123456789ABCDEF") + "\u3000").typedIn();
    EXPECT_EQ(account.account, kAccount);
    EXPECT_TRUE(account.endpoint());

    // A bucket typed in capitals is not lowercased: it stays invalid and the save is refused.
    StorageSettings capitals = s3("us-east-1", " My-Bucket ").typedIn();
    EXPECT_EQ(capitals.bucket, "My-Bucket");
    auto refusal = errorOf([&] { capitals.checkSavable(); });
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind(), StorageError::Kind::configuration);
    EXPECT_EQ(refusal->errorDescription(), "저장소와 접근 키를 확인해 주세요.");

    struct Validity {
        int64_t seconds;
        bool savable;
    } validities[] = {{59, false},     {60, true}, {3600, true}, {604800, true},
                      {604801, false}, {0, false}, {-60, false}};
    for (const auto& v : validities) {
        StorageSettings s = saved;
        s.validity = v.seconds;
        auto error = errorOf([&] { s.checkSavable(); });
        EXPECT_EQ(!error, v.savable) << v.seconds;
        if (error) {
            EXPECT_EQ(error->kind(), StorageError::Kind::configuration);
        }
    }
}

TEST(StorageCredentials, TypedInAndUsable) {
    EXPECT_FALSE(StorageCredentials::typedIn("", ""));  // keep the stored keys

    auto trimmed = StorageCredentials::typedIn(" AKIDEXAMPLE\n", "\tse/cr+et ");
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(*trimmed, StorageCredentials("AKIDEXAMPLE", "se/cr+et"));
    EXPECT_FALSE(errorOf([&] { trimmed->checkUsable(); }));

    struct Case {
        const char* keyID;
        const char* key;
    } unusable[] = {{"   ", "secret"}, {"AKIDEXAMPLE", ""}, {"", "secret"}, {"AKIDEXAMPLE", " \n "}};
    for (const auto& c : unusable) {
        auto keys = StorageCredentials::typedIn(c.keyID, c.key);
        ASSERT_TRUE(keys) << "a field of spaces counts as typed";
        auto error = errorOf([&] { keys->checkUsable(); });
        ASSERT_TRUE(error) << c.keyID << "/" << c.key;
        EXPECT_EQ(error->kind(), StorageError::Kind::configuration);
    }
}
