// What the text capture makes of a captured image: the clipboard's plain text, the result panel
// for links and codes, the "copied" notification or its notice, and the failures, each with what
// the user is told.
#include <gtest/gtest.h>

#include <QMimeData>
#include <stdexcept>

#include "BriskletCapture/Capture/TextCapture.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "Support/FakePasteboard.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;
using TextRecognition::Code;
using TextRecognition::Line;
using TextRecognition::RecognitionError;

namespace {

class TextCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainActor::setExecutor(main);
        bus.notify = [this](const std::string& title, const std::optional<std::string>& detail) {
            notices.emplace_back(title, detail);
        };
        bus.showTextResult = [this](const std::string& text, const std::vector<Url>& links,
                                    const std::vector<Code>& codes) { panels.push_back({text, links, codes}); };
    }
    void TearDown() override { MainActor::setExecutor(nullptr); }

    void preferences(const std::function<void(CapturePreferences&)>& change) {
        CapturePreferences p = CapturePreferences::box(defaults).load();
        change(p);
        CapturePreferences::box(defaults).save(p);
    }

    std::shared_ptr<TextCapture> make() {
        TextCapture::Services s;
        s.bus = &bus;
        s.background = background;
        s.defaults = &defaults;
        s.pasteboard = &pasteboard;
        s.recognizeLines = [this](const Image& image, const std::vector<std::string>& languages) {
            asked.push_back({image.width(), languages});
            if (engineFailure) throw std::runtime_error(*engineFailure);
            if (lines.empty()) throw RecognitionError(RecognitionError::noText);
            return lines;
        };
        s.readCodes = [this](const Image&) {
            if (codesFail) throw std::runtime_error("reader failed");
            return codes;
        };
        s.postNotification = [this](const std::string& title, const std::string& body,
                                    std::function<void(bool)> done) {
            posted.emplace_back(title, body);
            done(notificationsWork);
        };
        s.play = [this](AppSound::Case sound) { sounds.push_back(sound); };
        s.log = [this](Diagnostics::Level, const std::string& category, const std::string& message) {
            logs.push_back(category + ": " + message);
        };
        return TextCapture::create(std::move(s));
    }

    void recognize() {
        auto text = make();
        const size_t before = asked.size();
        const int writes = pasteboard.writes;
        text->recognize(image);
        EXPECT_EQ(asked.size(), before) << "recognition runs in the background";
        background->drain();
        EXPECT_EQ(pasteboard.writes, writes) << "results come back on the main actor";
        main->drain();
    }

    std::string clipboard() const {
        return pasteboard.content() ? pasteboard.content()->text().toStdString() : "<nothing>";
    }

    struct Panel {
        std::string text;
        std::vector<Url> links;
        std::vector<Code> codes;
    };
    struct Asked {
        int width;
        std::vector<std::string> languages;
    };

    test::TempDir dir;
    UserDefaults defaults{dir.file("defaults.json")};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    AppBus bus;
    test::FakePasteboard pasteboard;
    Image image = [] {
        ImageBuffer b(30, 10);
        b.fill({255, 255, 255, 255});
        return Image(std::move(b));
    }();

    std::vector<Line> lines;
    std::optional<std::string> engineFailure;
    std::vector<Code> codes;
    bool codesFail = false;
    bool notificationsWork = true;

    std::vector<Asked> asked;
    std::vector<std::pair<std::string, std::optional<std::string>>> notices;
    std::vector<Panel> panels;
    std::vector<std::pair<std::string, std::string>> posted;
    std::vector<AppSound::Case> sounds;
    std::vector<std::string> logs;
};

Line at(std::string text, double y) { return Line{std::move(text), Rect(0.1, y, 0.5, 0.1), 0.9f}; }

}  // namespace

TEST_F(TextCaptureTest, TextInReadingOrderIsCopiedAndAnnouncedByNotification) {
    preferences([](CapturePreferences& p) { p.ocrLanguages = {"ja-JP", "ko-KR"}; });
    lines = {at("두 번째 줄", 0.3), at("첫 줄 Hello", 0.1)};
    recognize();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].width, 30);
    EXPECT_EQ(asked[0].languages, (std::vector<std::string>{"ja-JP", "ko-KR"}));
    EXPECT_EQ(clipboard(), "첫 줄 Hello\n두 번째 줄");
    ASSERT_NE(pasteboard.content(), nullptr);
    EXPECT_EQ(pasteboard.content()->formats(), QStringList{"text/plain"}) << "plain text only";
    EXPECT_EQ(posted, (std::vector<std::pair<std::string, std::string>>{{"글자를 복사했어요", "첫 줄 Hello\n두 번째 줄"}}));
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(panels.empty());
    EXPECT_TRUE(sounds.empty());
    for (const std::string& line : logs) {
        EXPECT_EQ(line.find("Hello"), std::string::npos) << "recognised text never reaches the log: " << line;
        EXPECT_EQ(line.find("줄"), std::string::npos) << line;
    }
}

TEST_F(TextCaptureTest, RefusedNotificationsFallBackToANoticeWithEightyCharacters) {
    notificationsWork = false;
    // 79 letters, then a letter with a combining accent (one character of two scalars), then more.
    std::string long_(79, 'a');
    long_ += "e\u0301";
    long_ += "tail beyond the preview";
    lines = {at(long_, 0.1)};
    recognize();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "글자를 복사했어요");
    EXPECT_EQ(notices[0].second, std::optional<std::string>(std::string(79, 'a') + "e\u0301"));
    EXPECT_EQ(clipboard(), long_) << "the whole text is copied";
    EXPECT_EQ(TextCapture::preview("짧은 글"), "짧은 글");

    preferences([](CapturePreferences& p) { p.ocrNotify = false; });
    notices.clear();
    posted.clear();
    recognize();
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(pasteboard.writes, 2);
}

TEST_F(TextCaptureTest, LinksAndCodesOpenTheResultPanel) {
    lines = {at("문서는 https://example.com/docs 에 있어요", 0.1), at("메일 kim@example.com", 0.3)};
    recognize();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].text, "문서는 https://example.com/docs 에 있어요\n메일 kim@example.com");
    ASSERT_EQ(panels[0].links.size(), 1u);
    EXPECT_EQ(panels[0].links[0].absoluteString(), "https://example.com/docs");
    EXPECT_TRUE(posted.empty()) << "the panel is the announcement";

    // Without link detection the same text is only copied.
    preferences([](CapturePreferences& p) { p.ocrDetectLinks = false; });
    recognize();
    EXPECT_EQ(panels.size(), 1u);
    EXPECT_EQ(posted.size(), 1u);

    // Codes show the panel whatever the link setting; the text stays what is copied.
    codes = {Code("WIFI:S:카페;;")};
    recognize();
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_TRUE(panels[1].links.empty());
    EXPECT_EQ(panels[1].codes, codes);
    EXPECT_EQ(clipboard(), panels[0].text);
}

TEST_F(TextCaptureTest, OnlyCodesCopyTheirPayloads) {
    codes = {Code("https://example.com/menu"), Code("tel:+82-2-123-4567")};
    recognize();
    EXPECT_EQ(clipboard(), "https://example.com/menu\ntel:+82-2-123-4567");
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].text, clipboard());
    EXPECT_EQ(panels[0].codes, codes);
    EXPECT_TRUE(panels[0].links.empty()) << "links come from the recognised text only";
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(notices.empty());
}

TEST_F(TextCaptureTest, FailuresSayWhatHappened) {
    // Nothing at all.
    recognize();
    EXPECT_EQ(sounds, std::vector<AppSound::Case>{AppSound::failure});
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], std::make_pair(std::string("인식한 글자가 없어요"), std::optional<std::string>()));
    EXPECT_EQ(pasteboard.writes, 0) << "the clipboard keeps what it had";

    // A reader that fails counts as no codes: the text stands.
    codesFail = true;
    lines = {at("글자", 0.1)};
    recognize();
    EXPECT_EQ(clipboard(), "글자");
    EXPECT_EQ(sounds.size(), 1u);

    // The engine's own failure: its description, in the log too, even when codes were read.
    codesFail = false;
    codes = {Code("x")};
    engineFailure = "글자 인식 언어 데이터가 없어요: kor";
    logs.clear();
    recognize();
    EXPECT_EQ(sounds, (std::vector<AppSound::Case>{AppSound::failure, AppSound::failure}));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1], std::make_pair(std::string("글자를 인식하지 못했어요"),
                                         std::optional<std::string>("글자 인식 언어 데이터가 없어요: kor")));
    EXPECT_EQ(logs, std::vector<std::string>{"ocr: recognition failed: 글자 인식 언어 데이터가 없어요: kor"});
    EXPECT_EQ(pasteboard.writes, 1);
}

TEST_F(TextCaptureTest, NothingHappensOnceTheOwnerIsGone) {
    lines = {at("글자", 0.1)};
    auto text = make();
    text->recognize(image);
    background->drain();
    text.reset();
    main->drain();
    EXPECT_EQ(pasteboard.writes, 0);
    EXPECT_TRUE(posted.empty());
}
