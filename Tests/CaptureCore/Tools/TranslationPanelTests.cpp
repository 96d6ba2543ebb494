#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaptureCore/Tools/Translation.h"

using namespace capture;

namespace {

using Request = TranslationPanel::Request;

}  // namespace

TEST(TranslationPanel, OpensIdleAndThePickerAloneTranslatesNothing) {
    TranslationPanel panel("Open the file");
    EXPECT_EQ(panel.source(), "Open the file");
    EXPECT_EQ(panel.language(), "ko");
    EXPECT_FALSE(panel.configuration());
    EXPECT_TRUE(panel.result().empty());
    EXPECT_TRUE(panel.status().empty());
    EXPECT_FALSE(panel.canCopy());

    panel.setLanguage("es");
    EXPECT_EQ(panel.language(), "es");
    EXPECT_FALSE(panel.configuration()) << "choosing is not translating";
    EXPECT_FALSE(panel.preparing());
    panel.setLanguage("xx");
    EXPECT_EQ(panel.language(), "es") << "only the seven targets are languages of the picker";
}

TEST(TranslationPanel, APressPreparesAndTheAnswerFillsTheResult) {
    TranslationPanel panel("Open the file");
    panel.setLanguage("es");
    const Request request = panel.translate();
    EXPECT_EQ(panel.status(), "번역 준비 중…");
    EXPECT_TRUE(panel.preparing());
    EXPECT_EQ(request.text, "Open the file");
    EXPECT_EQ(request.target, "es");
    ASSERT_TRUE(panel.configuration());
    EXPECT_EQ(*panel.configuration(), (TranslationPanel::Configuration{"es", 1}));

    EXPECT_TRUE(panel.succeeded(request.id, "Abre el archivo"));
    EXPECT_EQ(panel.result(), "Abre el archivo");
    EXPECT_TRUE(panel.status().empty());
    EXPECT_TRUE(panel.canCopy());
    EXPECT_FALSE(panel.preparing());
}

TEST(TranslationPanel, AFailureShowsItsTextAndKeepsTheEarlierResult) {
    TranslationPanel panel("Open the file");
    panel.setLanguage("es");
    ASSERT_TRUE(panel.succeeded(panel.translate().id, "Abre el archivo"));

    panel.setLanguage("ko");
    const Request failing = panel.translate();
    EXPECT_EQ(panel.status(), "번역 준비 중…");
    const std::string message = TranslationError::pairUnavailable("en", "ko").what();
    EXPECT_TRUE(panel.failed(failing.id, message));
    EXPECT_EQ(panel.status(), "English → 한국어 번역을 이 컴퓨터에서 쓸 수 없어요.");
    EXPECT_EQ(panel.result(), "Abre el archivo");
    EXPECT_TRUE(panel.canCopy()) << "the buttons stay usable";

    // A later success clears the status line again.
    panel.setLanguage("es");
    EXPECT_TRUE(panel.succeeded(panel.translate().id, "Abra el archivo"));
    EXPECT_TRUE(panel.status().empty());
    EXPECT_EQ(panel.result(), "Abra el archivo");
}

TEST(TranslationPanel, TheSameLanguageRunsItsConfigurationAgainAnotherReplacesIt) {
    TranslationPanel panel("Open the file");
    panel.setLanguage("es");
    const Request first = panel.translate();
    ASSERT_TRUE(panel.succeeded(first.id, "uno"));
    const Request second = panel.translate();
    EXPECT_NE(second.id, first.id) << "pressing twice translates twice";
    EXPECT_EQ(*panel.configuration(), (TranslationPanel::Configuration{"es", 2})) << "invalidated, not replaced";
    ASSERT_TRUE(panel.succeeded(second.id, "dos"));
    EXPECT_EQ(panel.result(), "dos");

    panel.setLanguage("fr");
    const Request third = panel.translate();
    EXPECT_EQ(third.target, "fr");
    EXPECT_EQ(*panel.configuration(), (TranslationPanel::Configuration{"fr", 1})) << "a new configuration";
}

TEST(TranslationPanel, OnlyTheNewestRequestsAnswerCounts) {
    TranslationPanel panel("Open the file");
    panel.setLanguage("es");
    const Request spanish = panel.translate();
    panel.setLanguage("fr");
    const Request french = panel.translate();

    // The replaced configuration's task was cancelled: its late answer changes nothing.
    EXPECT_FALSE(panel.succeeded(spanish.id, "Abre el archivo"));
    EXPECT_TRUE(panel.result().empty());
    EXPECT_EQ(panel.status(), "번역 준비 중…");
    EXPECT_FALSE(panel.failed(spanish.id, "late"));
    EXPECT_EQ(panel.status(), "번역 준비 중…");

    EXPECT_TRUE(panel.succeeded(french.id, "Ouvrez le fichier"));
    EXPECT_EQ(panel.result(), "Ouvrez le fichier");
    EXPECT_FALSE(panel.succeeded(french.id, "twice")) << "an answer lands once";
    EXPECT_EQ(panel.result(), "Ouvrez le fichier");
}

TEST(TranslationLanguages, TheSevenTargetsInMenuOrderEachInItsOwnLanguage) {
    std::vector<std::pair<std::string, std::string>> targets;
    for (const auto& t : TranslationLanguages::targets()) targets.emplace_back(t.label, t.identifier);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"한국어", "ko"},   {"English", "en"}, {"日本語", "ja"}, {"简体中文", "zh-Hans"},
        {"Français", "fr"}, {"Deutsch", "de"}, {"Español", "es"},
    };
    EXPECT_EQ(targets, expected);
}

TEST(TranslationError, StatusTextsNameTheLanguagesInTheirOwnWords) {
    struct Case {
        TranslationError error;
        TranslationError::Code code;
        std::string text;
    };
    const Case cases[] = {
        {TranslationError::pairUnavailable("ko", "en"), TranslationError::Code::pairUnavailable,
         "한국어 → English 번역을 이 컴퓨터에서 쓸 수 없어요."},
        {TranslationError::pairUnavailable("ca", "de"), TranslationError::Code::pairUnavailable,
         "Català → Deutsch 번역을 이 컴퓨터에서 쓸 수 없어요."},
        {TranslationError::pairUnavailable("tlh", "ja"), TranslationError::Code::pairUnavailable,
         "tlh → 日本語 번역을 이 컴퓨터에서 쓸 수 없어요."},
        {TranslationError::sourceUndetected(), TranslationError::Code::sourceUndetected,
         "원문의 언어를 알아내지 못했어요."},
        {TranslationError::timedOut(), TranslationError::Code::timedOut, "번역이 너무 오래 걸려서 멈췄어요."},
        {TranslationError::failed("Error: broken pipe"), TranslationError::Code::failed,
         "번역하지 못했어요: Error: broken pipe"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.code(), c.code) << c.text;
        EXPECT_EQ(std::string(c.error.what()), c.text);
    }
}
