// The crop tool's draft, its confirmation and the automatic crop; quarter turns and mirror images.
#include "EditorModelFixture.h"

using namespace capture;
using capture::test::EditorModelFixture;
using capture::test::FakeCanvas;
using capture::test::solidImage;

namespace {

// A grey border around a dark block at (100, 80), 150 × 100 pixels, on a 400 × 300 picture.
Image framedContent() {
    ImageBuffer buffer(400, 300);
    buffer.fill({200, 200, 200, 255});
    for (int y = 80; y < 180; ++y)
        for (int x = 100; x < 250; ++x) {
            uint8_t* p = buffer.row(y) + 4 * x;
            p[0] = 30, p[1] = 40, p[2] = 50, p[3] = 255;
        }
    return Image(std::move(buffer));
}

struct Crop : EditorModelFixture {
    std::shared_ptr<FakeCanvas> canvas = std::make_shared<FakeCanvas>();

    std::shared_ptr<EditorModel> cropping(Image image = solidImage(1000, 1000)) {
        auto model = open(std::move(image));
        drain();
        model->attachCanvas(canvas);
        model->setTool(EditorTool::rectangle);
        model->setTool(EditorTool::crop);
        drain();
        return model;
    }
};

}  // namespace

TEST_F(Crop, RatioShrinksTheDraftAboutItsCentre) {
    struct Case {
        SelectionRatio ratio;
        bool portrait;
        Rect draft;
    } cases[] = {
        {SelectionRatio(16, 9), false, Rect(0, 218.75, 1000, 562.5)},
        {SelectionRatio(16, 9), true, Rect(218.75, 0, 562.5, 1000)},
        {SelectionRatio::free, false, Rect(0, 0, 1000, 1000)},
    };
    for (const Case& c : cases) {
        auto model = cropping();
        model->setCropRatio(c.ratio);
        model->setCropPortrait(c.portrait);
        model->applyCropRatio();
        ASSERT_TRUE(model->cropDraft());
        EXPECT_EQ(*model->cropDraft(), c.draft);
    }
}

TEST_F(Crop, ConfirmingAndCancelling) {
    auto model = cropping();
    model->setCropDraft(Rect(100, 100, 400, 300));
    model->cancelCrop();
    EXPECT_EQ(model->tool(), EditorTool::rectangle) << "back to the tool before cropping";
    EXPECT_FALSE(model->doc().crop);
    EXPECT_FALSE(model->canUndo());

    model->setTool(EditorTool::crop);
    model->setCropDraft(Rect(100, 100, 400, 300));
    model->confirmCrop();
    EXPECT_EQ(model->doc().crop, Rect(100, 100, 400, 300));
    EXPECT_EQ(model->tool(), EditorTool::rectangle);
    EXPECT_TRUE(canvas->fit);

    // The same crop again: no step, but crop mode is left and the view fitted again.
    model->setTool(EditorTool::crop);
    const size_t steps = model->history().undoStack().size();
    const int fits = canvas->fits;
    model->confirmCrop();
    EXPECT_EQ(model->history().undoStack().size(), steps);
    EXPECT_EQ(model->tool(), EditorTool::rectangle);
    EXPECT_GT(canvas->fits, fits);

    // The whole image as the draft removes the crop.
    model->setTool(EditorTool::crop);
    model->resetCrop();
    model->confirmCrop();
    EXPECT_FALSE(model->doc().crop);
}

TEST_F(Crop, AutomaticCropFindsTheContentInsideAPlainBorder) {
    auto model = cropping(framedContent());
    model->autoCrop();
    EXPECT_TRUE(model->processing());
    drain();
    EXPECT_FALSE(model->processing());
    ASSERT_TRUE(model->cropDraft());
    EXPECT_EQ(*model->cropDraft(), Rect(100, 300 - 80 - 100, 150, 100)) << "points from the bottom";
    EXPECT_EQ(model->message(), "내용에 맞춰 잘랐어요. Return 키로 확정하세요.");

    auto plain = cropping(solidImage(400, 300));
    const auto draft = plain->cropDraft();
    plain->autoCrop();
    drain();
    EXPECT_EQ(plain->message(), "내용 경계를 찾지 못했어요.");
    EXPECT_EQ(plain->cropDraft(), draft);
}

TEST_F(Crop, AutomaticCropResultsThatCameTooLateAreDropped) {
    auto model = cropping(framedContent());
    model->autoCrop();
    model->setTool(EditorTool::select);
    drain();
    EXPECT_FALSE(model->processing());
    EXPECT_FALSE(model->cropDraft());
    EXPECT_EQ(model->message(), "");

    model->setTool(EditorTool::crop);
    model->autoCrop();
    model->rotate(true);  // the bounds found belong to the unturned picture
    drain();
    EXPECT_EQ(model->message(), "이미지가 바뀌었어요. 다시 내용에 맞춰 주세요.");
    EXPECT_EQ(*model->cropDraft(), Rect(0, 0, 300, 400)) << "the turned picture's own draft";
}

TEST_F(Crop, TurnsAndMirrorsAreOneStepEach) {
    auto model = open(framedContent());
    drain();
    model->add({box(AnnotationKind::rectangle, Rect(10, 20, 30, 40))}, false);
    const Image before = model->base();
    const AnnotationDocument doc = model->doc();

    model->rotate(true);
    EXPECT_EQ(model->base().width(), 300);
    EXPECT_EQ(model->doc().imageSize, (Size{300, 400}));
    model->undo();
    EXPECT_TRUE(model->base().sharesStorageWith(before));
    EXPECT_TRUE(model->doc() == doc);

    model->flip(true);
    model->flip(true);
    EXPECT_TRUE(model->doc() == doc);
    for (auto [x, y] : {std::pair{0, 0}, {100, 80}, {249, 179}, {399, 299}})
        EXPECT_EQ(model->base().pixel(x, y), before.pixel(x, y)) << x << "," << y;
    model->undo();
    EXPECT_FALSE(model->doc() == doc) << "two steps: one undo leaves one mirror";
    model->undo();
    EXPECT_TRUE(model->doc() == doc);
}

TEST_F(Crop, WithoutAPlainBorderTheSubjectsBoundsAreTheCrop) {
    // Every corner differs, so the border trim finds nothing; the subject's opaque box is used.
    ImageBuffer buffer(400, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            uint8_t* p = buffer.row(y) + 4 * x;
            p[0] = uint8_t(x * 255 / 399), p[1] = uint8_t(y * 255 / 299), p[2] = 90, p[3] = 255;
        }
    EditorModel::Services s = services();
    s.cutout = [](const Image& picture) {
        ImageBuffer cut(picture.width(), picture.height());
        for (int y = 50; y < 150; ++y)
            for (int x = 120; x < 320; ++x) cut.row(y)[4 * x + 3] = 255;
        return Image(std::move(cut));
    };
    auto model = open(Image(std::move(buffer)), std::move(s));
    drain();
    model->setTool(EditorTool::crop);
    model->autoCrop();
    drain();
    ASSERT_TRUE(model->cropDraft());
    EXPECT_EQ(*model->cropDraft(), Rect(120, 300 - 50 - 100, 200, 100));
}
