// Editing requests from the assistant bar: which requests reach the assistant, and what each of
// its answers does to the document.
#include "EditorWindowFixture.h"

#include "BriskletCapture/Editor/Bars/EditorAssistantBar.h"

using namespace capture;
using capture::test::EditorWindowFixture;

namespace {

struct AssistantBarTest : EditorWindowFixture {
    app::EditorAssistantBar& bar() {
        if (!view->showingAssistant()) view->setShowingAssistant(true);
        settle();
        return *view->assistantBar();
    }
    void type(const QString& text) { bar().field()->setText(text); }
    size_t steps() const { return model().history().undoStack().size(); }
};

TEST_F(AssistantBarTest, EachAnswerDoesItsOneThingToTheDocument) {
    struct Case {
        const char* answer;
        std::function<void(EditorModel&)> before;
        std::function<void(const EditorModel&)> check;
        size_t steps;
    } cases[] = {
        {"rotateLeft", nullptr, [](const EditorModel& m) { EXPECT_EQ(m.doc().imageSize, (Size{300, 400})); }, 1},
        {"flipHorizontally", nullptr,
         [](const EditorModel& m) { EXPECT_EQ(m.base().pixel(0, 0), (PixelBGRA{255, 0, 0, 255})); }, 1},
        {"monochrome", nullptr, [](const EditorModel& m) { EXPECT_EQ(m.doc().adjustments.preset, "mono"); }, 1},
        {"addPurpleBackground",
         [](EditorModel& m) {
             AnnotationDocument doc = m.doc();
             doc.backdrop.padding = 80;
             doc.backdrop.kind = BackdropKind::solid;
             doc.backdrop.gradient = 5;
             m.commit(doc);
         },
         [](const EditorModel& m) {
             EXPECT_EQ(m.doc().backdrop.kind, BackdropKind::gradient);
             EXPECT_EQ(m.doc().backdrop.gradient, 0);
             EXPECT_EQ(m.doc().backdrop.padding, 80) << "only the kind and the gradient change";
         },
         2},
        {"unsupported", nullptr,
         [](const EditorModel& m) { EXPECT_EQ(m.message(), app::ImageEditorView::kUnsupportedRequestMessage); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        view.reset();
        file = Url::fileURL(dir.write(std::string("answer-") + c.answer + ".png", "not read"));
        // Left half red, right half blue (BGRA): a mirror puts blue at the left edge.
        ImageBuffer halves(400, 300);
        halves.fill({255, 0, 0, 255});
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 200; ++x) halves.setPixel(x, y, {0, 0, 255, 255});
        openWindow(Image(std::move(halves)));
        if (c.before) c.before(model());
        assistant.replies = {c.answer};
        type(QStringLiteral("  해 줘  "));
        bar().applyButton()->click();
        EXPECT_TRUE(view->asking());
        answer();
        EXPECT_FALSE(view->asking());
        ASSERT_EQ(assistant.requests, std::vector<std::string>{"해 줘"}) << "the request is trimmed";
        c.check(model());
        EXPECT_EQ(steps(), c.steps);
        assistant.requests.clear();
    }
}

TEST_F(AssistantBarTest, TwoMonochromeAnswersMakeOneStep) {
    openWindow();
    assistant.replies = {"monochrome", "monochrome"};
    type(QStringLiteral("흑백으로"));
    bar().applyButton()->click();
    answer();
    bar().applyButton()->click();
    answer();
    EXPECT_EQ(assistant.requests.size(), 2u);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(bar().field()->text(), QStringLiteral("흑백으로")) << "the prompt stays for the next request";
}

TEST_F(AssistantBarTest, ARedactAnswerBlursTheTextThenTheFacesInOneStep) {
    EditorModel::Services s = services();
    std::vector<std::string> searched;
    s.sensitiveTextRegions = [&](const Image&) {
        searched.push_back("text");
        return std::vector<Rect>{Rect(10, 10, 100, 20)};
    };
    s.faceRegions = [&](const Image&) {
        searched.push_back("faces");
        return std::vector<Rect>{Rect(200, 100, 60, 60)};
    };
    s.peopleRegions = [&](const Image&) {
        searched.push_back("people");
        return std::vector<Rect>{};
    };
    openWindow(test::solidImage(400, 300), std::move(s));
    assistant.replies = {"redact"};
    type(QStringLiteral("개인 정보 가려 줘"));
    bar().applyButton()->click();
    answer();
    EXPECT_EQ(searched, (std::vector<std::string>{"text", "faces"})) << "people are not searched";
    ASSERT_EQ(model().doc().annotations.size(), 2u);
    EXPECT_EQ(model().doc().annotations[0].kind, AnnotationKind::blur);
    EXPECT_GT(model().doc().annotations[0].rect.minY(), model().doc().annotations[1].rect.minY())
        << "the text near the top comes first (y up)";
    EXPECT_EQ(steps(), 1u);
}

TEST_F(AssistantBarTest, RequestsThatAreBlankPendingOrDuringWorkAreIgnored) {
    openWindow();
    // Spaces only: the button is enabled, but nothing is asked and no indicator shows.
    type(QStringLiteral("   "));
    EXPECT_TRUE(bar().applyButton()->isEnabled());
    bar().applyButton()->click();
    EXPECT_FALSE(view->asking());
    EXPECT_FALSE(bar().busyIndicator()->isVisibleTo(&bar()));
    type(QString());
    EXPECT_FALSE(bar().applyButton()->isEnabled());

    // Return twice quickly: the second finds the first pending.
    type(QStringLiteral("왼쪽으로 돌려"));
    assistant.replies = {"rotateLeft", "rotateLeft"};
    QTest::keyClick(bar().field(), Qt::Key_Return);
    EXPECT_TRUE(bar().busyIndicator()->isVisibleTo(&bar()));
    EXPECT_FALSE(bar().applyButton()->isEnabled());
    QTest::keyClick(bar().field(), Qt::Key_Return);
    answer();
    EXPECT_EQ(assistant.requests.size(), 1u);
    EXPECT_EQ(steps(), 1u);

    // While a background removal runs.
    model().setProcessing(true);
    bar().applyButton()->click();
    answer();
    EXPECT_EQ(assistant.requests.size(), 1u);
}

TEST_F(AssistantBarTest, AFailureBecomesTheMessageAndAHiddenBarStillGetsItsAnswer) {
    openWindow();
    assistant.failure = "언어 모델이 응답하지 않아요.";
    type(QStringLiteral("배경 지워 줘"));
    bar().applyButton()->click();
    answer();
    EXPECT_EQ(model().message(), "언어 모델이 응답하지 않아요.");
    EXPECT_FALSE(view->asking());
    EXPECT_EQ(steps(), 0u);

    // An answer naming no action is a failure too.
    assistant.failure.reset();
    assistant.replies = {"sepia"};
    bar().applyButton()->click();
    answer();
    EXPECT_EQ(model().message(), "Unexpected rawValue \"sepia\" for Action");

    // Closing the bar does not cancel the request in flight.
    assistant.replies = {"flipHorizontally"};
    bar().applyButton()->click();
    bar().closeButton()->click();
    EXPECT_FALSE(view->showingAssistant());
    answer();
    EXPECT_EQ(steps(), 1u);
}

TEST_F(AssistantBarTest, AWindowClosedBeforeTheAnswerIsLeftAlone) {
    openWindow();
    assistant.replies = {"rotateLeft"};
    type(QStringLiteral("돌려"));
    bar().applyButton()->click();
    view.reset();
    answer();
    // The answer found no window to act on: the file's stored session is the unturned picture.
    openWindow(test::solidImage(400, 300), std::nullopt, false);
    EXPECT_EQ(model().doc().imageSize, (Size{400, 300}));
    EXPECT_FALSE(model().canUndo());
}

}  // namespace
