#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Sharing/S3Signature.h"
#include "CaptureCore/Sharing/StorageError.h"
#include "CaptureCore/Sharing/StorageSettings.h"
#include "Support/TempDir.h"

extern char** environ;

using namespace capture;

namespace {

const StorageCredentials kKeys("AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");
// 2025-01-02T03:04:05Z
const Date kDate = Date::fromUnixSeconds(1735787045);

Url url(const std::string& text) {
    auto parsed = Url::parse(text);
    if (!parsed) throw std::runtime_error("not a URL: " + text);
    return *parsed;
}

std::optional<StorageError> errorOf(const std::string& object, std::string_view method, int64_t expires,
                                    const StorageCredentials& keys = kKeys) {
    try {
        (void)S3Signature::presign(url(object), method, "us-east-1", keys, expires, kDate);
    } catch (const StorageError& e) {
        return e;
    }
    return std::nullopt;
}

struct Parts {
    std::string beforeQuery;
    std::vector<std::pair<std::string, std::string>> query;
};

Parts split(const Url& signed_) {
    const std::string& text = signed_.absoluteString();
    Parts parts;
    const size_t mark = text.find('?');
    parts.beforeQuery = text.substr(0, mark);
    std::istringstream in(mark == std::string::npos ? "" : text.substr(mark + 1));
    std::string pair;
    while (std::getline(in, pair, '&')) {
        const size_t eq = pair.find('=');
        parts.query.emplace_back(pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1));
    }
    return parts;
}

// The local time zone for one scope.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone() {
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

// Runs `argv` and returns its exit status (-2 when it cannot be started) and what it wrote to
// standard output.
std::pair<int, std::string> runCapturing(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return {-1, ""};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; started && (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    if (!started) return {-2, ""};
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace

// The example of the query-string authentication guide of Amazon S3: its published signature.
TEST(S3Signature, GivesTheDocumentationsExampleSignature) {
    const StorageCredentials keys("AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
    const Url signed_ =
        S3Signature::presign(url("https://examplebucket.s3.amazonaws.com/test.txt"), "GET", "us-east-1", keys,
                             86400, Date::fromUnixSeconds(1369353600));  // 2013-05-24T00:00:00Z
    EXPECT_EQ(signed_.absoluteString(),
              "https://examplebucket.s3.amazonaws.com/test.txt"
              "?X-Amz-Algorithm=AWS4-HMAC-SHA256"
              "&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request"
              "&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host"
              "&X-Amz-Signature=aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
}

TEST(S3Signature, RefusesWhatCannotBePresigned) {
    const std::string good = "https://s3.us-east-1.amazonaws.com/bucket/a.png";
    struct Case {
        const char* name;
        std::string object;
        std::string method;
        int64_t expires;
        StorageCredentials keys;
    } refused[] = {
        {"expiry 0", good, "GET", 0, kKeys},
        {"expiry below 0", good, "GET", -1, kKeys},
        {"expiry above seven days", good, "GET", 604801, kKeys},
        {"lower-case method", good, "get", 60, kKeys},
        {"mixed-case method", good, "Put", 60, kKeys},
        {"POST", good, "POST", 60, kKeys},
        {"HEAD", good, "HEAD", 60, kKeys},
        {"plain http", "http://s3.us-east-1.amazonaws.com/bucket/a.png", "GET", 60, kKeys},
        {"upper-case scheme", "HTTPS://s3.us-east-1.amazonaws.com/bucket/a.png", "GET", 60, kKeys},
        {"explicit port", "https://s3.us-east-1.amazonaws.com:443/bucket/a.png", "GET", 60, kKeys},
        {"empty port", "https://s3.us-east-1.amazonaws.com:/bucket/a.png", "GET", 60, kKeys},
        {"user", "https://user@s3.us-east-1.amazonaws.com/bucket/a.png", "GET", 60, kKeys},
        {"user and password", "https://user:pw@s3.us-east-1.amazonaws.com/bucket/a.png", "GET", 60, kKeys},
        {"query", good + "?versionId=1", "GET", 60, kKeys},
        {"empty query", good + "?", "GET", 60, kKeys},
        {"fragment", good + "#top", "GET", 60, kKeys},
        {"empty host", "https:///bucket/a.png", "GET", 60, kKeys},
        {"no authority", "https:/bucket/a.png", "GET", 60, kKeys},
        {"escaped host", "https://s3%2Eus-east-1.amazonaws.com/bucket/a.png", "GET", 60, kKeys},
        {"empty key ID", good, "GET", 60, StorageCredentials("", "secret")},
        {"empty secret", good, "GET", 60, StorageCredentials("AKIDEXAMPLE", "")},
    };
    for (const auto& c : refused) {
        auto error = errorOf(c.object, c.method, c.expires, c.keys);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind(), StorageError::Kind::configuration) << c.name;
        EXPECT_EQ(error->errorDescription(), "저장소와 접근 키를 확인해 주세요.");
    }

    for (const char* method : {"GET", "PUT", "DELETE"})
        for (int64_t expires : {1, 3600, 604800})
            EXPECT_FALSE(errorOf(good, method, expires)) << method << " " << expires;
    EXPECT_FALSE(errorOf("https://[2001:db8::1]/bucket/a.png", "GET", 60)) << "a bracketed address is a host";
}

TEST(S3Signature, CanonicalPathAndQueryShape) {
    struct Case {
        const char* object;
        const char* path;
    } cases[] = {
        {"https://h.example", "https://h.example/"},
        {"https://h.example/", "https://h.example/"},
        {"https://h.example/b/%ED%95%9C%EA%B8%80%20%EC%BA%A1%EC%B2%98%201.png",
         "https://h.example/b/%ED%95%9C%EA%B8%80%20%EC%BA%A1%EC%B2%98%201.png"},
        // Escapes in lower case, and raw UTF-8, come out as upper-case escapes of the same bytes.
        {"https://h.example/b/%ed%95%9c%20a.png", "https://h.example/b/%ED%95%9C%20a.png"},
        {"https://h.example/b/한a.png", "https://h.example/b/%ED%95%9Ca.png"},
        // Only A-Z a-z 0-9 - . _ ~ and "/" stay; sub-delimiters that a URL path may hold raw do not.
        {"https://h.example/b/Shot(1)+=!'*,;:@&$.png",
         "https://h.example/b/Shot%281%29%2B%3D%21%27%2A%2C%3B%3A%40%26%24.png"},
        {"https://h.example/b/a-b_c.d~e", "https://h.example/b/a-b_c.d~e"},
        {"https://h.example/b/100%25.png", "https://h.example/b/100%25.png"},
        {"https://h.example//b//c/", "https://h.example//b//c/"},
    };
    for (const auto& c : cases) {
        const Parts parts = split(S3Signature::presign(url(c.object), "PUT", "auto", kKeys, 3600, kDate));
        EXPECT_EQ(parts.beforeQuery, c.path) << c.object;
        ASSERT_EQ(parts.query.size(), 6u) << c.object;
        const char* names[] = {"X-Amz-Algorithm", "X-Amz-Credential",    "X-Amz-Date",
                               "X-Amz-Expires",   "X-Amz-SignedHeaders", "X-Amz-Signature"};
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(parts.query[i].first, names[i]);
        EXPECT_EQ(parts.query[0].second, "AWS4-HMAC-SHA256");
        EXPECT_EQ(parts.query[1].second, "AKIDEXAMPLE%2F20250102%2Fauto%2Fs3%2Faws4_request");
        EXPECT_EQ(parts.query[2].second, "20250102T030405Z");
        EXPECT_EQ(parts.query[3].second, "3600");
        EXPECT_EQ(parts.query[4].second, "host");
        EXPECT_EQ(parts.query[5].second.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(parts.query[5].second.size(), 64u);
    }
}

TEST(S3Signature, TimesAreUtcAndSignaturesFollowEveryInput) {
    const Url object = url("https://s3.eu-west-1.amazonaws.com/bucket/a.png");
    auto sign = [&](Date date, const StorageCredentials& keys = kKeys, std::string_view region = "eu-west-1",
                    std::string_view method = "GET", int64_t expires = 3600) {
        return split(S3Signature::presign(object, method, region, keys, expires, date));
    };
    const Date beforeMidnight = Date::fromUnixSeconds(1735775999.999);  // 2025-01-01T23:59:59.999Z
    const Date midnight = Date::fromUnixSeconds(1735776000);            // 2025-01-02T00:00:00Z
    Parts before, after;
    {
        // Seoul is already in the next day at both times: the local zone must not show.
        ScopedZone seoul("Asia/Seoul");
        before = sign(beforeMidnight);
        after = sign(midnight);
    }
    EXPECT_EQ(before.query[2].second, "20250101T235959Z");
    EXPECT_EQ(before.query[1].second, "AKIDEXAMPLE%2F20250101%2Feu-west-1%2Fs3%2Faws4_request");
    EXPECT_EQ(after.query[2].second, "20250102T000000Z");
    EXPECT_EQ(after.query[1].second, "AKIDEXAMPLE%2F20250102%2Feu-west-1%2Fs3%2Faws4_request");
    {
        ScopedZone honolulu("Pacific/Honolulu");
        EXPECT_EQ(sign(midnight).query, after.query);
    }

    const Parts base = sign(kDate);
    EXPECT_EQ(sign(kDate).query, base.query) << "identical arguments give identical URLs";
    const std::string signature = base.query[5].second;
    EXPECT_NE(sign(kDate.adding(1)).query[5].second, signature);
    EXPECT_NE(sign(kDate, StorageCredentials("AKIDEXAMPLE", "other")).query[5].second, signature);
    EXPECT_NE(sign(kDate, kKeys, "eu-west-2").query[5].second, signature);
    EXPECT_NE(sign(kDate, kKeys, "eu-west-1", "PUT").query[5].second, signature);
    EXPECT_NE(sign(kDate, kKeys, "eu-west-1", "GET", 3601).query[5].second, signature);
    const std::string whole =
        S3Signature::presign(object, "GET", "eu-west-1", kKeys, 3600, kDate).absoluteString();
    EXPECT_EQ(whole.find(kKeys.secretAccessKey), std::string::npos);
    EXPECT_EQ(whole.find("wJalrXUtnFEMI"), std::string::npos);

    // The host is signed in lower case but kept as written in the address.
    const Url upper = S3Signature::presign(url("https://S3.EU-WEST-1.amazonaws.com/bucket/a.png"), "GET",
                                           "eu-west-1", kKeys, 3600, kDate);
    EXPECT_TRUE(upper.absoluteString().starts_with("https://S3.EU-WEST-1.amazonaws.com/bucket/a.png?"));
    EXPECT_EQ(split(upper).query[5].second, signature);
}

// Our addresses, byte for byte, against botocore's for the same objects at the same frozen times.
TEST(S3Signature, MatchesBotocore) {
    struct Case {
        StorageSettings settings;
        std::string key;
        std::string method;
        int64_t expires;
        int64_t unixTime;
    };
    StorageSettings ireland;
    ireland.provider = StorageProvider::s3;
    ireland.region = "eu-west-1";
    ireland.bucket = "my.bucket-1";
    StorageSettings virginia = ireland;
    virginia.region = "us-east-1";
    virginia.bucket = "shots";
    StorageSettings govCloud = ireland;
    govCloud.region = "us-gov-west-1";
    StorageSettings cloudflare;
    cloudflare.account = "0123456789abcdef0123456789abcdef";
    cloudflare.bucket = "captures";
    const std::string korean =
        "brisklet/6F9619FF-8B86-D011-B42D-00C04FC964FF/한글 캡처 2025-01-02 오후 3.04.05.png";
    const std::vector<Case> cases = {
        {ireland, korean, "PUT", 3600, 1735787045},
        {ireland, korean, "GET", 86400, 1735787045},
        {ireland, korean, "DELETE", 60, 1735787045},
        {virginia, "brisklet/A/Shot 1.png", "PUT", 3600, 1735775999},
        {virginia, "brisklet/A/Shot 1.png", "GET", 604800, 1735776000},
        {govCloud, "brisklet/B/화면 녹화 (1)+~'!.mov", "GET", 1, 1700000000},
        {cloudflare, korean, "PUT", 3600, 1735787045},
        {cloudflare, korean, "GET", 604800, 1735787045},
        {cloudflare, "brisklet/C/100% 완료 & 끝=.gif", "GET", 3600, 1767225599},
    };

    test::TempDir dir;
    Json input = Json::array();
    std::vector<std::string> ours;
    for (const auto& c : cases) {
        const std::optional<Url> endpoint = c.settings.endpoint();
        ASSERT_TRUE(endpoint) << c.settings.bucket;
        const Url object =
            url(endpoint->absoluteString() + "/" + c.settings.bucket + "/" + percentEncodePath(c.key));
        ours.push_back(S3Signature::presign(object, c.method, c.settings.signingRegion(), kKeys, c.expires,
                                            Date::fromUnixSeconds(static_cast<double>(c.unixTime)))
                           .absoluteString());
        input.push_back({{"endpoint", endpoint->absoluteString()},
                         {"region", c.settings.signingRegion()},
                         {"bucket", c.settings.bucket},
                         {"key", c.key},
                         {"method", c.method},
                         {"expires", c.expires},
                         {"time", c.unixTime},
                         {"accessKeyID", kKeys.accessKeyID},
                         {"secretAccessKey", kKeys.secretAccessKey}});
    }
    const std::string inputFile = dir.write("cases.json", coding::serialize(input));
    auto [status, output] =
        runCapturing({"/usr/bin/python3",
                      BRISKLET_SOURCE_DIR "/Tests/CaptureCore/Sharing/botocore_presign.py", inputFile});
    if (status == 77 || status == -2)
        GTEST_SKIP() << "botocore cannot be imported (Debian: python3-botocore)";
    ASSERT_EQ(status, 0) << output;
    std::istringstream lines(output);
    std::vector<std::string> theirs;
    for (std::string line; std::getline(lines, line);) theirs.push_back(line);
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(ours[i], theirs[i]) << cases[i].key << " " << cases[i].method;
}
