// The translator of this computer: the child process it runs, the language identifier that names
// the source, and Apertium's installed pairs themselves (the packages of scripts/install-deps).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "CaptureCore/Tools/Translation.h"
#include "Platform/Process/ChildProcess.h"
#include "Platform/Recognition/ApertiumTranslator.h"
#include "Platform/Recognition/LanguageIdentifier.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::platform;
using namespace std::chrono_literals;

namespace {

// A program of the test's own, written into its folder.
std::string script(const test::TempDir& dir, const std::string& name, const std::string& body) {
    const std::string path = dir.write(name, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0700);
    return path;
}

bool alive(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

std::string code(const std::function<void()>& call) {
    try {
        call();
    } catch (const TranslationError& e) {
        return e.what();
    }
    return "<no error>";
}

}  // namespace

// MARK: the child process

TEST(ChildProcess, TheInputReachesTheProgramAsItIsAndItsOutputComesBack) {
    // Shell syntax in an argument or the input stays text: no shell ever reads it.
    const std::string input = "$(touch /tmp/never) ; `id` | 'quoted' \"x\"\n";
    ChildProcess::Outcome out = ChildProcess::run({"cat"}, input, 10s);
    ASSERT_TRUE(out.started) << out.error;
    EXPECT_EQ(out.exitStatus, 0);
    EXPECT_FALSE(out.timedOut);
    EXPECT_EQ(out.output, input);

    out = ChildProcess::run({"printf", "%s|", "a b", "$HOME"}, "", 10s);
    EXPECT_EQ(out.output, "a b|$HOME|");

    // More than a pipe holds, both ways at once: neither side waits on the other.
    std::string big(3 << 20, 'x');
    for (size_t i = 0; i < big.size(); i += 97) big[i] = '\n';
    out = ChildProcess::run({"cat"}, big, 20s);
    EXPECT_EQ(out.output.size(), big.size());
    EXPECT_TRUE(out.output == big);

    out = ChildProcess::run({"cat"}, big, 20s, 1000);
    EXPECT_EQ(out.output, big.substr(0, 1000)) << "kept up to the limit, the rest read and dropped";
    EXPECT_EQ(out.exitStatus, 0);
}

TEST(ChildProcess, StatusErrorsAndAMissingProgramAreReported) {
    test::TempDir dir;
    const std::string failing = script(dir, "failing", "echo 'Error: no such mode' >&2\nexit 3\n");
    ChildProcess::Outcome out = ChildProcess::run({failing}, "text", 10s);
    ASSERT_TRUE(out.started);
    EXPECT_EQ(out.exitStatus, 3);
    EXPECT_EQ(out.errors, "Error: no such mode\n");

    out = ChildProcess::run({dir.file("absent")}, "text", 10s);
    EXPECT_FALSE(out.started);
    EXPECT_FALSE(out.error.empty());

    // A program that reads nothing and exits: writing to it must not end this process.
    out = ChildProcess::run({"true"}, std::string(1 << 20, 'x'), 10s);
    EXPECT_TRUE(out.started);
    EXPECT_EQ(out.exitStatus, 0);
}

TEST(ChildProcess, WhenTheTimeIsUpTheWholeGroupIsStopped) {
    test::TempDir dir;
    // A pipeline, as Apertium's own script is: the grandchild must go too.
    const std::string pidFile = dir.file("grandchild");
    const std::string slow = script(dir, "slow", "sleep 60 &\necho $! > '" + pidFile + "'\nwait\n");
    const auto started = std::chrono::steady_clock::now();
    ChildProcess::Outcome out = ChildProcess::run({slow}, "", 500ms);
    EXPECT_TRUE(out.timedOut);
    EXPECT_EQ(out.exitStatus, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    pid_t grandchild = 0;
    std::ifstream(pidFile) >> grandchild;
    ASSERT_GT(grandchild, 0);
    for (int i = 0; i < 100 && alive(grandchild); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(alive(grandchild)) << "the sleep its script started was killed with it";

    // A child that closed its output but goes on running is stopped at the deadline too.
    const std::string quiet = script(dir, "quiet", "exec >/dev/null 2>&1\nsleep 60\n");
    out = ChildProcess::run({quiet}, "", 500ms);
    EXPECT_TRUE(out.timedOut);
}

// MARK: the source language

TEST(LanguageIdentifier, ShortRecognisedLinesAreNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {"Save changes before closing?", "en"},
        {"Welcorne to the rneeting", "en"},  // OCR's usual slips
        {"Bienvenido a la reunión", "es"},
        {"Votre commande a été expédiée.", "fr"},
        {"Datei nicht gefunden", "de"},
        {"Desa els canvis abans de tancar", "ca"},
        {"변경 사항을 저장할까요?", "ko"},
        {"パスワードを入力してください", "ja"},
        {"您的订单已发货。", "zh-Hans"},
    };
    for (const auto& [text, language] : cases)
        EXPECT_EQ(LanguageIdentifier::detect(text).value_or("<none>"), language) << text;
}

TEST(LanguageIdentifier, TextWithoutLettersOrMalformedBytesIsNotPlaced) {
    EXPECT_FALSE(LanguageIdentifier::detect(""));
    EXPECT_FALSE(LanguageIdentifier::detect("12:45 — 3.14 %% $$"));
    EXPECT_FALSE(LanguageIdentifier::detect(std::string("\xff\xfe\xc0\x80\xed\xa0\x80", 7)));
    // Malformed bytes among words are skipped, not read past.
    EXPECT_EQ(LanguageIdentifier::detect(std::string("Bienvenido \xff a la reuni\xc3\xb3n \xe2\x82")).value_or(""), "es");
}

// MARK: Apertium

TEST(ApertiumTranslator, EnglishBecomesSpanishThroughTheInstalledPair) {
    ApertiumTranslator translator;
    ASSERT_EQ(translator.mode("en", "es").value_or("<none>"), "eng-spa") << "apertium-eng-spa is installed";
    const std::string english =
        "The house is very big. My brother works in the city and he reads a book every week.";
    const std::string spanish = translator.translate(english, "es");
    EXPECT_NE(spanish, english);
    for (const char* word : {"casa", "grande", "hermano", "ciudad", "libro", "semana"})
        EXPECT_NE(spanish.find(word), std::string::npos) << word << " in: " << spanish;
    EXPECT_NE(spanish.back(), '\n') << "no line break the text did not have";
    EXPECT_EQ(spanish.find('*'), std::string::npos) << "unknown words are not marked";

    // Two-letter pair names too.
    EXPECT_EQ(translator.mode("fr", "es").value_or("<none>"), "fr-es");
    const std::string fromFrench = translator.translate("La maison est très grande et le chien mange.", "es");
    EXPECT_NE(fromFrench.find("casa"), std::string::npos) << fromFrench;
    EXPECT_NE(fromFrench.find("perro"), std::string::npos) << fromFrench;
}

TEST(ApertiumTranslator, EveryInstalledDirectionReachesThePickersLanguages) {
    struct Case {
        const char* text;
        const char* target;
        const char* word;  // a word of the translation
    };
    const Case cases[] = {
        {"La casa es muy grande y el perro come.", "en", "house"},
        {"La casa es muy grande y el perro come.", "fr", "maison"},
        {"La casa és molt gran i el gos menja.", "en", "dog"},
    };
    ApertiumTranslator translator;
    for (const Case& c : cases) {
        const std::string translated = translator.translate(c.text, c.target);
        EXPECT_NE(translated.find(c.word), std::string::npos) << c.text << " → " << c.target << ": " << translated;
    }
}

TEST(ApertiumTranslator, APairThatIsNotInstalledOrAnUnknownSourceIsTheStatusLine) {
    ApertiumTranslator translator;
    const std::string korean = "오늘은 날씨가 아주 좋습니다. 우리는 공원에서 산책을 했습니다.";
    EXPECT_EQ(code([&] { translator.translate(korean, "en"); }), "한국어 → English 번역을 이 컴퓨터에서 쓸 수 없어요.");
    EXPECT_EQ(code([&] { translator.translate("Bienvenue à la réunion de lundi", "de"); }),
              "Français → Deutsch 번역을 이 컴퓨터에서 쓸 수 없어요.");
    EXPECT_EQ(code([&] { translator.translate("12 34 56 — 78", "es"); }), "원문의 언어를 알아내지 못했어요.");
    // A source already in the target language comes back as it is, without a pair.
    EXPECT_EQ(translator.translate(korean, "ko"), korean);
    EXPECT_EQ(translator.translate("Save changes before closing?", "en"), "Save changes before closing?");
}

TEST(ApertiumTranslator, AFailingOrSlowProgramIsItsError) {
    test::TempDir dir;
    dir.write("modes/eng-spa.mode", "cat\n");
    ::mkdir(dir.file("modes/fra-spa.mode").c_str(), 0700);  // a folder is not a pair
    ApertiumTranslator::Options options;
    options.modesFolder = dir.file("modes");
    options.detect = [](const std::string& text) -> std::optional<std::string> {
        return text.rfind("fr:", 0) == 0 ? "fr" : "en";
    };
    options.program = script(dir, "broken", "echo 'Error: Mode eng-spa does not exist.' >&2\nexit 1\n");
    EXPECT_EQ(code([&] { ApertiumTranslator(options).translate("Hello", "es"); }),
              "번역하지 못했어요: Error: Mode eng-spa does not exist.");
    EXPECT_EQ(code([&] { ApertiumTranslator(options).translate("fr: Bonjour", "es"); }),
              "Français → Español 번역을 이 컴퓨터에서 쓸 수 없어요.");

    // The program gets "-u" and the pair's name, and the text on its input.
    options.program = script(dir, "echoing", "printf '%s %s:' \"$1\" \"$2\"\ncat\n");
    EXPECT_EQ(ApertiumTranslator(options).translate("Hello", "es"), "-u eng-spa:Hello");

    options.program = script(dir, "slow", "sleep 60\n");
    options.timeout = 300ms;
    EXPECT_EQ(code([&] { ApertiumTranslator(options).translate("Hello", "es"); }), "번역이 너무 오래 걸려서 멈췄어요.");

    options.program = dir.file("missing");
    EXPECT_NE(code([&] { ApertiumTranslator(options).translate("Hello", "es"); }).rfind("번역하지 못했어요: ", 0),
              std::string::npos);
}
