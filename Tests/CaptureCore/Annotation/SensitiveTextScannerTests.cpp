#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "CaptureCore/Editor/SensitiveTextScanner.h"

using namespace capture;
using namespace capture::SensitiveTextScanner;
using K = SensitiveKind;

// Every secret here is a synthetic look-alike assembled at run time, so nothing in the repository
// reads as a real key to a secret scanner.
namespace {

std::string withCheckDigit(const std::string& body) {
    for (char d = '0'; d <= '9'; ++d)
        if (luhn(body + d)) return body + d;
    return body;
}

std::string spaced(const std::string& digits) {
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && i % 4 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}

std::string repeat(const std::string& unit, size_t n) {
    std::string out;
    while (out.size() < n) out += unit;
    return out.substr(0, n);
}

std::vector<K> kinds(const std::vector<SensitiveMatch>& ms) {
    std::vector<K> out;
    for (const auto& m : ms) out.push_back(m.kind);
    return out;
}

std::string cut(const std::string& line, const SensitiveMatch& m) {
    const auto [a, b] = utf8Range(line, m.range);
    return line.substr(a, b - a);
}

}  // namespace

TEST(SensitiveScanner, CardNumbers) {
    const std::string visa = withCheckDigit("4" + repeat("3921", 14));
    ASSERT_EQ(visa.size(), 16u);
    const std::string line = "카드 번호 " + spaced(visa) + " 입니다";
    const auto found = scan(line);
    ASSERT_EQ(kinds(found), (std::vector<K>{K::card}));
    EXPECT_EQ(cut(line, found[0]), spaced(visa));
    EXPECT_EQ(found[0].range.start, 6u);  // code points, not bytes

    std::string broken = visa;
    broken[5] = broken[5] == '9' ? '8' : '9';
    for (const auto& m : scan("no " + spaced(broken))) EXPECT_NE(m.kind, K::card);

    const std::string twelve = withCheckDigit("50" + repeat("18", 9));
    ASSERT_TRUE(luhn(twelve));
    for (const auto& m : scan("x " + twelve)) EXPECT_NE(m.kind, K::card);
    const std::string domestic = withCheckDigit("9" + repeat("27", 14));
    EXPECT_EQ(issuer(domestic), "domestic");
    EXPECT_EQ(kinds(scan("id " + domestic)), (std::vector<K>{K::card}));

    struct Issuer {
        std::string digits;
        std::optional<std::string_view> network;
    };
    for (const auto& c : {Issuer{"4" + std::string(12, '0'), "visa"}, Issuer{"51" + std::string(14, '0'), "mastercard"},
                          Issuer{"2221" + std::string(12, '0'), "mastercard"}, Issuer{"37" + std::string(13, '0'), "amex"},
                          Issuer{"6011" + std::string(12, '0'), "discover"}, Issuer{"3530" + std::string(12, '0'), "jcb"},
                          Issuer{"305" + std::string(11, '0'), "diners"}, Issuer{"62" + std::string(14, '0'), "unionpay"},
                          Issuer{"63" + std::string(10, '0'), "maestro"}, Issuer{"1" + std::string(15, '0'), std::nullopt},
                          Issuer{"4" + std::string(14, '0'), std::nullopt}})
        EXPECT_EQ(issuer(c.digits), c.network) << c.digits;
    EXPECT_FALSE(luhn("4111 1111 1111 1111"));  // every character must be a digit
}

TEST(SensitiveScanner, CredentialsAndBearerCaptureTheValueAlone) {
    const std::string pw = std::string("pass") + "word=" + "hunter2x";
    const auto cred = scan(pw);
    ASSERT_EQ(kinds(cred), (std::vector<K>{K::credential}));
    EXPECT_EQ(cut(pw, cred[0]), "hunter2x");

    const std::string korean = std::string("비밀번호: ") + "s3cr" + "et!";
    ASSERT_EQ(kinds(scan(korean)), (std::vector<K>{K::credential}));
    EXPECT_EQ(cut(korean, scan(korean)[0]), "s3cret!");

    const std::string eight = std::string("Authorization: Bea") + "rer " + "abcd.123";
    const auto token = scan(eight);
    ASSERT_EQ(kinds(token), (std::vector<K>{K::token}));
    EXPECT_EQ(cut(eight, token[0]), "abcd.123");
    EXPECT_TRUE(scan(std::string("Authorization: Bea") + "rer " + "abcd.12").empty());
}

TEST(SensitiveScanner, LongSecretTable) {
    struct Case {
        std::string text;
        bool token;
    };
    const Case cases[] = {
        {repeat("3fa9", 40), true},
        {repeat("abcdefghij", 40), false},
        {repeat("7", 32), true},
        {repeat("aB3", 32), true},
        {repeat("QZ7", 32), false},
        {repeat("3fa9", 32) + "=", false},
        {repeat("aB3", 31), false},
    };
    for (const auto& c : cases) EXPECT_EQ(kinds(scan("v " + c.text)) == std::vector<K>{K::token}, c.token) << c.text;

    const std::string jwt = std::string("ey") + "J" + repeat("hbGci", 12) + "." + repeat("zdWIi", 12) + "." + repeat("SflKx", 12);
    EXPECT_EQ(kinds(scan(jwt)), (std::vector<K>{K::token}));
    const std::string pem = std::string("-----BEGIN ") + "RSA PRIVATE" + " KEY-----";
    EXPECT_EQ(kinds(scan(pem)), (std::vector<K>{K::token}));
}

TEST(SensitiveScanner, LinksMailAndPhones) {
    const std::string mail = "연락: kim.minji@example.co.kr 로 보내 주세요";
    ASSERT_EQ(kinds(scan(mail)), (std::vector<K>{K::email}));
    EXPECT_EQ(cut(mail, scan(mail)[0]), "kim.minji@example.co.kr");

    const std::string link = "문서는 https://example.com/docs/a?b=1. 에 있어요";
    ASSERT_EQ(kinds(scan(link)), (std::vector<K>{K::url}));
    EXPECT_EQ(cut(link, scan(link)[0]), "https://example.com/docs/a?b=1");

    const std::string phone = "전화 010-2345-6789";
    const auto p = scan(phone);
    ASSERT_EQ(kinds(p), (std::vector<K>{K::phone}));
    EXPECT_EQ(p[0].range, (CodePointRange{3, 16}));
    EXPECT_EQ(kinds(scan("Call +82 2 3456 7890 now")), (std::vector<K>{K::phone}));
    EXPECT_TRUE(scan("").empty());
    EXPECT_TRUE(scan(std::vector<std::string>{}).empty());
    EXPECT_TRUE(scan("그냥 평범한 문장입니다 12345").empty());
}

TEST(SensitiveScanner, CardContextSpansLines) {
    EXPECT_TRUE(scan(std::vector<std::string>{"유효 12/26", "nothing"})[1].empty());
    EXPECT_TRUE(scan(std::vector<std::string>{"12/26"})[0].empty());
    const auto with = scan(std::vector<std::string>{"VISA", "valid 12/26", "CVC: 123", "Cardholder: KIM MINJI"});
    EXPECT_EQ(kinds(with[1]), (std::vector<K>{K::cardExpiry}));
    ASSERT_EQ(kinds(with[2]), (std::vector<K>{K::cardCode}));
    EXPECT_EQ(with[2][0].range, (CodePointRange{5, 8}));
    ASSERT_EQ(kinds(with[3]), (std::vector<K>{K::cardHolder}));
    EXPECT_EQ(with[3][0].range, (CodePointRange{12, 21}));
    const std::string visa = withCheckDigit("4" + repeat("3921", 14));
    const auto byNumber = scan(std::vector<std::string>{visa, "exp 0928"});
    EXPECT_EQ(kinds(byNumber[0]), (std::vector<K>{K::card}));
    EXPECT_TRUE(scan(std::vector<std::string>{visa, "09/28"})[1] == (std::vector<SensitiveMatch>{{K::cardExpiry, {0, 5}}}));
}

TEST(SensitiveScanner, MergeRules) {
    const std::string line = "0123456789abcdef";
    EXPECT_EQ(merge({{K::phone, {0, 10}}, {K::card, {0, 10}}}, line), (std::vector<SensitiveMatch>{{K::card, {0, 10}}}));
    EXPECT_EQ(merge({{K::card, {0, 10}}, {K::phone, {0, 10}}}, line), (std::vector<SensitiveMatch>{{K::card, {0, 10}}}));
    EXPECT_EQ(merge({{K::phone, {0, 4}}, {K::url, {4, 8}}}, line),
              (std::vector<SensitiveMatch>{{K::phone, {0, 4}}, {K::url, {4, 8}}}));
    EXPECT_EQ(merge({{K::token, {2, 5}}, {K::phone, {0, 12}}}, line), (std::vector<SensitiveMatch>{{K::phone, {0, 12}}}));
    // Equal lengths: the higher priority names the union; at equal priority the first keeps its kind.
    EXPECT_EQ(merge({{K::url, {0, 6}}, {K::cardCode, {3, 9}}}, line), (std::vector<SensitiveMatch>{{K::cardCode, {0, 9}}}));
    EXPECT_EQ(merge({{K::cardCode, {0, 6}}, {K::url, {3, 9}}}, line), (std::vector<SensitiveMatch>{{K::cardCode, {0, 9}}}));
    EXPECT_EQ(merge({{K::cardHolder, {0, 6}}, {K::cardExpiry, {3, 9}}}, line),
              (std::vector<SensitiveMatch>{{K::cardHolder, {0, 9}}}));
    // Lengths are user-perceived characters: a flag of two code points counts once.
    const std::string flags = "🇰🇷🇰🇷ab";
    EXPECT_EQ(merge({{K::phone, {0, 4}}, {K::card, {1, 5}}}, flags), (std::vector<SensitiveMatch>{{K::card, {0, 5}}}));
}

// The scanner leaves a search out where the line lacks what its pattern needs, and the
// phone-number matcher where its own searches report a stretch whole. Over lines built from the
// forms that matter to those shortcuts (valid and invalid Korean, international and card numbers,
// brackets and plus signs the matcher starts numbers with, other digits in the context, extensions,
// full-width and other-script digits, Hangul around numbers, credential keywords, letters that
// fold to ASCII, token prefixes) it finds exactly what running every search everywhere finds.
TEST(SensitiveScanner, LeavingSearchesOutChangesNoFinding) {
    const std::string card = spaced(withCheckDigit("453914880343646"));
    const std::string notCard = spaced("4539148803436468");
    const std::string pieces[] = {
        "전화 ", "010-3456-7812", "010 3456 7812", "01034567812", "02-123-4567", "031.123.4567", "0505-123-4567",
        "010-3456-781", "011-2345-67890", "+82 10-3456-7812", "+82-2-3456-7890", "+1 415 555 2671", "+44 20 7946 0958",
        card, notCard, "4539-1488-0343-6467", card + " 010-2345-6789", "1588-1234", "(02) 3456-7890", "（", "）", "[",
        "［", "＋", " ext. 12", " x3", "#5", "～5 ", "5～", "０１０-３４５６-７８１２", "٠١٠", "9 ", "12/26 ", "카드 ",
        "유효 ", " ", "-", ".", "/", "(", ")", "Tel:", "번호", "abc", "주문번호 20261219-0001 ", "2026-12-19 ",
        "pa\u00DFword=", "PASS", "wd: ", "to\u212Aen=", "se\u017Fsion_id=", "api_key=", "Secret: ", "비밀번호: ",
        "인증 키=", "Bearer ", repeat("Zx9Qw8", 20), "eyJ", repeat("aB3", 12) + ".", "AKIA", "ASIA", repeat("K7", 8),
        "gh", "p_", "github_pat_", "xox", "b-", "hooks.slack.com/services/", "sk_", "live_", "test_", "sk-", "AIza",
        "-----BEGIN ", "RSA ", "PRIVATE KEY-----", "mail@", "example.org", "https://", "www.", "@",
    };
    std::mt19937 rng(19);
    for (int round = 0; round < 2500; ++round) {
        std::string line;
        for (int k = 1 + int(rng() % 7); k > 0; --k) line += pieces[rng() % std::size(pieces)];
        EXPECT_EQ(scanLine(line), scanLineSearchingEverything(line)) << line;
    }
}
