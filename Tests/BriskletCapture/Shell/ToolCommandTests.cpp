// The tool commands through the delegate: the shared file chooser, the count check of combining
// and its hand-off to the options window, the colour sampler and its windows, the ruler's text on
// the clipboard, the codes of a chosen image, and the commands whose window a later part brings.
#include <gtest/gtest.h>

#include "CaptureCore/Editor/EditorPreferences.h"
#include "Shell.h"

using namespace capture;
using capture::test::Shell;

namespace {

std::vector<Url> images(Shell& s, size_t n) {
    std::vector<Url> files;
    for (size_t i = 0; i < n; ++i) files.push_back(Url::fileURL(s.dir.file("shot" + std::to_string(i) + ".png")));
    return files;
}

void settle(Shell& s) {
    for (int i = 0; i < 3; ++i) {
        s.background->drain();
        s.main->drain();
    }
}

}  // namespace

TEST(ToolCommands, EachChoosesFilesOfItsKindAndACancelledChooserDoesNothing) {
    struct Case {
        const char* id;
        app::ChooserTypes types;
        bool multiple;
    } cases[] = {
        {"tools.image", app::ChooserTypes::images, true},
        {"tools.combine", app::ChooserTypes::images, true},
        {"tools.qr", app::ChooserTypes::images, false},
        {"tools.video", app::ChooserTypes::moviesAndGifs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Shell s;
        s.windows->videoEditorBuilt = true;
        s.launch();
        s.registry.perform(c.id);
        ASSERT_EQ(s.choosers.size(), 1u);
        EXPECT_EQ(s.choosers[0].types, c.types);
        EXPECT_EQ(s.choosers[0].multiple, c.multiple);
        s.calls.calls.clear();
        s.choosers[0].done({});  // cancelled
        settle(s);
        EXPECT_TRUE(s.calls.calls.empty()) << testing::PrintToString(s.calls.calls);
        EXPECT_TRUE(s.notices->shown.empty());
        EXPECT_TRUE(s.codesRead.empty());
    }
}

TEST(ToolCommands, CombiningTakesTwoToTwentyImages) {
    struct Case {
        size_t chosen;
        bool opens;
    } cases[] = {{1, false}, {2, true}, {20, true}, {21, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        Shell s;
        s.windows->combineBuilt = true;
        s.launch();
        s.registry.perform("tools.combine");
        ASSERT_EQ(s.choosers.size(), 1u);
        // The chooser never reports an empty choice; the count check alone decides the rest.
        s.delegate->combineChosen(images(s, c.chosen));
        if (c.opens) {
            ASSERT_EQ(s.windows->combines.size(), 1u);
            EXPECT_EQ(s.windows->combines[0], images(s, c.chosen));
            EXPECT_TRUE(s.notices->shown.empty());
        } else {
            EXPECT_TRUE(s.windows->combines.empty());
            ASSERT_EQ(s.notices->shown.size(), 1u);
            EXPECT_EQ(s.notices->shown[0].first, "합칠 이미지를 2~20장 선택해 주세요");
            EXPECT_EQ(s.notices->shown[0].second, std::nullopt);
        }
    }
}

TEST(ToolCommands, WithoutTheCombineWindowTwoImagesSayTheFeatureIsNotThereYet) {
    Shell s;
    s.launch();
    s.registry.perform("tools.combine");
    ASSERT_EQ(s.choosers.size(), 1u);
    s.choosers[0].done(images(s, 2));
    EXPECT_TRUE(s.calls.has("windows.openCombine")) << "the hand-off is asked";
    ASSERT_EQ(s.notices->shown.size(), 1u);
    EXPECT_EQ(s.notices->shown[0].first, "이 기능을 아직 쓸 수 없어요.");
    EXPECT_EQ(s.logCount("combine window is not available in this build"), 1u) << s.logText();
    // One image is still the count's notice, not the missing window's.
    s.notices->shown.clear();
    s.delegate->combineChosen(images(s, 1));
    ASSERT_EQ(s.notices->shown.size(), 1u);
    EXPECT_EQ(s.notices->shown[0].first, "합칠 이미지를 2~20장 선택해 주세요");
}

TEST(ToolCommands, AConfirmedCombinationIsWrittenInTheBackgroundAndOpened) {
    struct Case {
        const char* name;
        bool editable;
        std::optional<std::string> failure;
    } cases[] = {{"editable", true, std::nullopt}, {"flat", false, std::nullopt}, {"failing", true, "디스크 가득"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shell s;
        s.windows->combineBuilt = true;
        EditorPreferences prefs;
        prefs.combineAsEditable = c.editable;
        EditorPreferences::box(s.defaults).save(prefs);
        std::optional<bool> askedEditable;
        app::AppDependencies d = s.dependencies();
        const Url out = Url::fileURL(s.dir.file("combined.png"));
        d.combineImages = [&](const std::vector<Url>& files, const CombineOptions& options, const Url& folder,
                              bool editable, Date) -> Url {
            EXPECT_EQ(files.size(), 3u);
            EXPECT_EQ(options.arrangement, CombineArrangement::grid);
            EXPECT_EQ(folder.standardized().path(), AppFolders::managedCaptures().standardized().path());
            askedEditable = editable;
            if (c.failure) throw std::runtime_error(*c.failure);
            return out;
        };
        s.launch(std::move(d));
        s.delegate->combineChosen(images(s, 3));
        ASSERT_TRUE(s.windows->combineDone);
        CombineOptions options;
        options.arrangement = CombineArrangement::grid;
        s.windows->combineDone(options);
        EXPECT_FALSE(askedEditable) << "never on the main thread";
        settle(s);
        EXPECT_EQ(askedEditable, std::optional<bool>(c.editable));
        if (c.failure) {
            EXPECT_TRUE(s.windows->imageEditors.empty());
            ASSERT_EQ(s.notices->shown.size(), 1u);
            EXPECT_EQ(s.notices->shown[0], (std::pair<std::string, std::optional<std::string>>{
                                               "이미지를 합치지 못했어요", *c.failure}));
        } else {
            EXPECT_EQ(s.windows->imageEditors, std::vector<std::vector<Url>>{{out}});
            EXPECT_TRUE(s.notices->shown.empty());
        }
    }
}

TEST(ToolCommands, EveryPickOpensAColourWindowOfItsOwnAndACancelOpensNone) {
    Shell s;
    s.launch();
    s.registry.perform("tools.color");
    s.registry.perform("tools.color");
    ASSERT_EQ(s.samplings.size(), 2u);
    // The sampler may answer on another thread: the window waits for the main actor.
    s.samplings[0](std::array<double, 3>{0.5, 0.0, 1.0});
    EXPECT_TRUE(s.windows->colors.empty());
    s.main->drain();
    s.samplings[1](std::array<double, 3>{1.0, 0.0, 0.0});
    s.main->drain();
    EXPECT_EQ(s.windows->colors, (std::vector<ColRGB>{{128, 0, 255}, {255, 0, 0}})) << "0.5 is 128";

    s.registry.perform("tools.color");
    s.samplings[2](std::nullopt);
    s.main->drain();
    EXPECT_EQ(s.windows->colors.size(), 2u);
    EXPECT_TRUE(s.notices->shown.empty());

    // Answers after the delegate went do nothing.
    s.registry.perform("tools.color");
    s.scheduler->advance(1);
    s.delegate.reset();
    s.samplings[3](std::array<double, 3>{0, 0, 0});
    s.main->drain();
    EXPECT_EQ(s.windows->colors.size(), 2u);
}

TEST(ToolCommands, TheRulerPutsTheRegionsSizeInPointsOnTheClipboard) {
    struct Case {
        std::optional<Rect> region;
        std::optional<std::string> text;
    } cases[] = {
        {Rect(10, 20, 120.5, 80.4), "121 × 80 pt"},
        {Rect(0, 0, 1, 1), "1 × 1 pt"},
        {Rect(-300, 5, 0.49, 2.5), "0 × 3 pt"},
        {std::nullopt, std::nullopt},  // cancelled
    };
    for (const Case& c : cases) {
        Shell s;
        s.launch();
        ASSERT_TRUE(s.capture) << "made by the wiring";
        s.capture->chosenRegion = c.region;
        s.calls.calls.clear();
        s.registry.perform("tools.ruler");
        EXPECT_TRUE(s.calls.has("capture.chooseRegion")) << "not for a recording";
        if (c.text) {
            EXPECT_EQ(s.copiedTexts, std::vector<std::string>{*c.text});
            ASSERT_EQ(s.notices->shown.size(), 1u);
            EXPECT_EQ(s.notices->shown[0].first, "영역 크기를 복사했어요");
            EXPECT_EQ(s.notices->shown[0].second, c.text);
        } else {
            EXPECT_TRUE(s.copiedTexts.empty());
            EXPECT_TRUE(s.notices->shown.empty());
        }
    }
    EXPECT_EQ(app::AppDelegate::measureText(Rect(0, 0, 120.5, 80.4)), "121 \u00D7 80 pt");
}

TEST(ToolCommands, CodesOfAChosenImageGoToTheClipboardAndTheResultWindow) {
    struct Case {
        const char* name;
        std::vector<std::string> codes;
        std::optional<std::string> failure;
        std::optional<std::pair<std::string, std::optional<std::string>>> notice;
    } cases[] = {
        {"two codes, one per line", {"https://example.com", "WIFI:S:Home;;"}, std::nullopt, std::nullopt},
        {"none", {}, std::nullopt, {{"이미지에서 QR 코드를 찾지 못했어요", std::nullopt}}},
        {"unreadable", {}, "이미지 파일을 열 수 없어요.", {{"QR 코드를 읽지 못했어요", "이미지 파일을 열 수 없어요."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shell s;
        s.codes = c.codes;
        s.codeFailure = c.failure;
        s.launch();
        s.registry.perform("tools.qr");
        ASSERT_EQ(s.choosers.size(), 1u);
        const Url file = Url::fileURL(s.dir.file("codes.png"));
        s.choosers[0].done({file});
        EXPECT_TRUE(s.codesRead.empty()) << "read in the background";
        settle(s);
        EXPECT_EQ(s.codesRead, std::vector<Url>{file});
        if (c.notice) {
            ASSERT_EQ(s.notices->shown.size(), 1u);
            EXPECT_EQ(s.notices->shown[0], *c.notice);
            EXPECT_TRUE(s.copiedTexts.empty());
            EXPECT_TRUE(s.windows->textResults.empty());
            continue;
        }
        EXPECT_EQ(s.copiedTexts, std::vector<std::string>{"https://example.com\nWIFI:S:Home;;"});
        ASSERT_EQ(s.windows->textResults.size(), 1u);
        const auto& result = s.windows->textResults[0];
        EXPECT_EQ(result.text, "https://example.com\nWIFI:S:Home;;");
        EXPECT_TRUE(result.links.empty());
        ASSERT_EQ(result.codes.size(), 2u);
        EXPECT_EQ(result.codes[0].kind, TextRecognition::Code::Kind::link);
        EXPECT_EQ(result.codes[1].kind, TextRecognition::Code::Kind::wifi);
        EXPECT_TRUE(s.notices->shown.empty());
    }
}

TEST(ToolCommands, AMovieChosenForTheVideoEditorOpensThere) {
    Shell s;
    s.windows->videoEditorBuilt = true;
    s.launch();
    s.registry.perform("tools.video");
    ASSERT_EQ(s.choosers.size(), 1u);
    const Url movie = Url::fileURL(s.dir.file("a.mov"));
    s.choosers[0].done({movie});
    EXPECT_EQ(s.windows->videoEditors, std::vector<Url>{movie});
}
