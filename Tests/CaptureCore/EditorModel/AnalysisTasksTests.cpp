// Redaction, background removal and text extraction over a model whose recognisers are fakes.
#include "EditorModelFixture.h"

using namespace capture;
using capture::test::EditorModelFixture;
using capture::test::solidImage;
using Target = EditorModel::RedactTarget;

namespace {

struct AnalysisTasks : EditorModelFixture {
    std::vector<Rect> textHits, faceHits, peopleHits;
    bool failText = false;
    std::function<Image(const Image&)> cutout;
    std::vector<std::string> lines;
    std::optional<std::string> linesError;
    std::vector<std::string> copied;
    std::vector<std::pair<std::string, std::optional<std::string>>> notices;

    EditorModel::Services analysisServices() {
        EditorModel::Services s = services();
        s.sensitiveTextRegions = [this](const Image&) {
            if (failText) throw std::runtime_error("언어 파일이 없어요.");
            return textHits;
        };
        s.faceRegions = [this](const Image&) { return faceHits; };
        s.peopleRegions = [this](const Image&) { return peopleHits; };
        s.cutout = [this](const Image& picture) { return cutout ? cutout(picture) : picture; };
        s.textLines = [this](const Image&) {
            if (linesError) throw std::runtime_error(*linesError);
            return lines;
        };
        s.copyText = [this](const std::string& text) { copied.push_back(text); };
        s.notify = [this](const std::string& title, const std::optional<std::string>& detail) {
            notices.emplace_back(title, detail);
        };
        return s;
    }

    std::shared_ptr<EditorModel> openAnalysed(Image image = solidImage(400, 300)) {
        return open(std::move(image), analysisServices());
    }

    // A picture of the base's size whose opaque part is the given box.
    static Image subject(const Image& base, Rect opaque) {
        ImageBuffer buffer(base.width(), base.height());
        for (int y = int(opaque.minY()); y < int(opaque.maxY()); ++y)
            for (int x = int(opaque.minX()); x < int(opaque.maxX()); ++x) {
                uint8_t* p = buffer.row(y) + 4 * x;
                p[0] = p[1] = p[2] = 100;
                p[3] = 255;
            }
        return Image(std::move(buffer));
    }
};

}  // namespace

TEST_F(AnalysisTasks, TwoTextsOneFaceNoPeopleAreThreeSelectedBlursUndoneTogether) {
    textHits = {Rect(10, 10, 80, 20), Rect(10, 50, 80, 12)};
    faceHits = {Rect(200, 100, 60, 80)};
    auto model = openAnalysed();
    drain();
    model->setTool(EditorTool::rectangle);
    model->redact({Target::text, Target::faces, Target::people});
    EXPECT_TRUE(model->processing());
    drain();
    EXPECT_FALSE(model->processing());
    ASSERT_EQ(model->doc().annotations.size(), 3u);
    for (const Annotation& a : model->doc().annotations) {
        EXPECT_EQ(a.kind, AnnotationKind::blur);
        EXPECT_TRUE(model->selection().count(a.id));
    }
    EXPECT_EQ(model->tool(), EditorTool::select);
    EXPECT_EQ(model->message(), "3곳을 가렸어요. 저장 전에 확인하세요.");
    // Pixels from the top become points from the bottom; the face is widened before.
    EXPECT_EQ(model->doc().annotations[0].rect, Rect(10, 270, 80, 20));
    // 15 % of its width each side, 45 % of its height above and 10 % below: (191, 64) 78 × 124.
    EXPECT_EQ(model->doc().annotations[2].rect, Rect(191, 300 - 64 - 124, 78, 124));
    model->undo();
    EXPECT_TRUE(model->doc().annotations.empty()) << "one undo step";
}

TEST_F(AnalysisTasks, TextBlursArePixelatedFacesKeepTheGaussianAndNoneIsWeak) {
    textHits = {Rect(10, 10, 80, 40)};
    faceHits = {Rect(200, 100, 60, 80)};
    auto model = openAnalysed();
    drain();
    model->setTool(EditorTool::blur);
    model->editStyle("blur", [](AnnotationStyle& s) {
        s.blurStyle = BlurStyle::gaussian;
        s.strength = 2;
    });
    model->redact({Target::text, Target::faces});
    drain();
    ASSERT_EQ(model->doc().annotations.size(), 2u);
    const Annotation& text = model->doc().annotations[0];
    const Annotation& face = model->doc().annotations[1];
    EXPECT_EQ(text.style.blurStyle, BlurStyle::pixelate);
    EXPECT_EQ(face.style.blurStyle, BlurStyle::gaussian);
    EXPECT_DOUBLE_EQ(text.style.strength, 40.0 / 4) << "a quarter of the box's height at least";
    EXPECT_DOUBLE_EQ(face.style.strength, face.rect.height() / 4);
}

TEST_F(AnalysisTasks, RedactionOutcomesAndItsGuards) {
    auto model = openAnalysed();
    drain();
    struct Case {
        std::vector<Target> targets;
        const char* message;
    } cases[] = {
        {{Target::text}, "가릴 개인 정보를 찾지 못했어요."},
        {{Target::faces}, "얼굴을 찾지 못했어요."},
        {{Target::people}, "사람을 찾지 못했어요."},
        {{Target::faces, Target::people}, "가릴 곳을 찾지 못했어요."},
    };
    for (const Case& c : cases) {
        model->redact(c.targets);
        drain();
        EXPECT_EQ(model->message(), c.message);
        EXPECT_FALSE(model->processing());
    }
    failText = true;
    model->redact({Target::text});
    drain();
    EXPECT_EQ(model->message(), "언어 파일이 없어요.") << "the engine's own description";
    EXPECT_FALSE(model->processing());

    // While one runs, another does nothing; an empty list does nothing at all.
    failText = false;
    textHits = {Rect(10, 10, 80, 20)};
    model->redact({Target::text});
    model->redact({Target::text});
    drain();
    EXPECT_EQ(model->doc().annotations.size(), 1u);
    model->redact({});
    EXPECT_FALSE(model->processing());
}

TEST_F(AnalysisTasks, AFaceAtTheTopEdgeIsClippedAndAReplacedPictureAddsNothing) {
    faceHits = {Rect(10, 0, 50, 50)};
    auto model = openAnalysed();
    drain();
    model->redact({Target::faces});
    drain();
    ASSERT_EQ(model->doc().annotations.size(), 1u);
    EXPECT_EQ(model->doc().annotations[0].rect.maxY(), 300) << "inside the image area";

    model->redact({Target::faces});
    model->setImage(solidImage(400, 300, {0, 0, 0, 255}), model->doc());  // meanwhile
    drain();
    EXPECT_EQ(model->message(), "이미지가 바뀌었어요. 다시 찾아 주세요.");
    EXPECT_EQ(model->doc().annotations.size(), 1u);
}

TEST_F(AnalysisTasks, BackgroundRemovalCropsOnlyWhenTheSubjectIsPartOfThePicture) {
    struct Case {
        Rect opaque;
        const char* message;
        bool cropped;
    } cases[] = {
        {Rect(10, 8, 380, 285), "배경을 지웠어요.", false},                     // 90 % of it
        {Rect(100, 100, 200, 180), "배경을 지우고 피사체에 맞춰 잘랐어요.", true},  // 30 %
    };
    for (const Case& c : cases) {
        cutout = [&](const Image& picture) { return subject(picture, c.opaque); };
        auto model = openAnalysed();
        drain();
        model->add({box(AnnotationKind::rectangle, Rect(5, 5, 10, 10))}, false);
        const Image before = model->base();
        model->removeBackground();
        drain();
        EXPECT_EQ(model->message(), c.message);
        EXPECT_TRUE(model->doc().backgroundRemoved);
        EXPECT_EQ(model->doc().crop.has_value(), c.cropped);
        EXPECT_EQ(model->doc().annotations.size(), 1u) << "the annotations stay";
        EXPECT_EQ(model->base().pixel(0, 0).a, 0);
        model->undo();
        EXPECT_TRUE(model->base().sharesStorageWith(before)) << "one undo restores the picture";
        EXPECT_FALSE(model->doc().backgroundRemoved);
    }
    cutout = [](const Image&) -> Image { throw std::runtime_error("no subject"); };
    auto model = openAnalysed();
    drain();
    model->removeBackground();
    drain();
    EXPECT_EQ(model->message(), "배경을 지우지 못했어요.");
    EXPECT_FALSE(model->processing());
}

TEST_F(AnalysisTasks, ExtractedLinesGoToTheClipboardWithTheirCount) {
    auto model = openAnalysed();
    drain();
    lines = {"첫 줄", "second line", "셋째"};
    model->extractText();
    drain();
    EXPECT_EQ(copied, std::vector<std::string>{"첫 줄\nsecond line\n셋째"});
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], (std::pair<std::string, std::optional<std::string>>{"글자를 복사했어요", "3줄"}));

    lines.clear();
    model->extractText();
    drain();
    linesError = "한국어 인식 데이터(kor)를 찾을 수 없어요.";
    model->extractText();
    drain();
    EXPECT_EQ(copied.size(), 1u) << "the clipboard is left as it was";
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[1], (std::pair<std::string, std::optional<std::string>>{"글자를 찾지 못했어요", std::nullopt}));
    EXPECT_EQ(notices[2].second, *linesError) << "a failure says what failed";
}
