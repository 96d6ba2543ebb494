// The editor's side panel on a real editor model with manual time and work: what each control
// records in the undo history, what it shows of the document, the presets it reads from and
// writes to the preferences, and the background removal button through its states.
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include "BriskletCapture/Editor/EditorPanels/ColorControl.h"
#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "BriskletCapture/Editor/Bars/EditorSidebar.h"
#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Widgets/ToggleSwitch.h"
#include "CaptureCore/EditorModel/EditorModelFixture.h"
#include "CaptureCore/Editor/Imaging/EditorFilters.h"
#include "Platform/Qt/QtImage.h"

using namespace capture;
using namespace capture::app;
using capture::test::FakeCanvas;
using capture::test::solidImage;

namespace {

struct Sidebar : test::EditorModelFixture {
    std::shared_ptr<FakeCanvas> canvas = std::make_shared<FakeCanvas>();
    std::vector<std::string> chooserMessages;
    std::optional<Url> chosen;  // what the picture chooser answers; none: cancelled
    std::function<Image(const Image&)> cutout;
    std::shared_ptr<EditorModel> model;
    std::unique_ptr<EditorSidebar> panel;

    void build() {
        EditorModel::Services s = services();
        s.choosePicture = [this](const std::string& message) {
            chooserMessages.push_back(message);
            return chosen;
        };
        s.readImage = [](const Url& url) { return CaptureFiles::readImage(url); };
        s.cutout = cutout;
        model = open(solidImage(400, 300), std::move(s));
        drain();
        model->attachCanvas(canvas);
        panel = std::make_unique<EditorSidebar>(model);
    }

    size_t steps() const { return model->history().undoStack().size(); }
    const Backdrop& backdrop() const { return model->doc().backdrop; }
    void later(double seconds) { scheduler->advance(seconds); }

    void setBackdrop(const std::function<void(Backdrop&)>& change) {
        AnnotationDocument doc = model->doc();
        change(doc.backdrop);
        model->commit(doc);
    }
    void chooseKind(const QString& title) {
        QComboBox* picker = panel->kindPicker();
        const int index = picker->findText(title);
        ASSERT_GE(index, 0) << title.toStdString();
        emit picker->activated(index);
    }
    void chooseRatio(const QString& title) {
        const int index = panel->ratioPicker()->findText(title);
        ASSERT_GE(index, 0) << title.toStdString();
        emit panel->ratioPicker()->activated(index);
    }
    static void drag(SidebarSlider* row, const std::vector<double>& values) {
        emit row->slider()->sliderPressed();
        for (double v : values) {
            const int position = int(std::lround((v - row->valueAt(0)) / (row->valueAt(10000) - row->valueAt(0)) * 10000));
            row->slider()->setValue(position);
        }
        emit row->slider()->sliderReleased();
    }
    SidebarChip* filter(const QString& title) const {
        for (SidebarChip* chip : panel->filterButtons())
            if (chip->text() == title) return chip;
        return nullptr;
    }
};

QColor pixel(const Backdrop& backdrop, QPoint at) {
    QImage image(22, 15, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EditorSidebar::paintPresetThumbnail(painter, QRectF(0, 0, 22, 15), backdrop, nullptr);
    painter.end();
    return image.pixelColor(at);
}

}  // namespace

// MARK: background tab

TEST_F(Sidebar, AnImageBackdropWithoutAPictureOpensTheChooserAndACancelChangesNothing) {
    build();
    chooseKind(QStringLiteral("이미지"));
    EXPECT_EQ(chooserMessages, (std::vector<std::string>{"배경으로 쓸 이미지를 고르세요"}));
    EXPECT_EQ(backdrop().kind, BackdropKind::none);
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(panel->kindPicker()->currentText(), QStringLiteral("없음")) << "the picker shows the kind that stands";
    EXPECT_EQ(canvas->fits, 0) << "the chooser alone decides about the canvas";

    // A picture chosen earlier comes back at once, without asking again.
    chosen = Url::fileURL(dir.file("back.png"));
    ASSERT_FALSE(writeFileAtomically(chosen->path(), PngCodec::encode(solidImage(60, 40), PngCodec::Options{})));
    chooseKind(QStringLiteral("이미지"));
    ASSERT_EQ(backdrop().kind, BackdropKind::image);
    chooseKind(QStringLiteral("그라디언트"));
    chooseKind(QStringLiteral("이미지"));
    EXPECT_EQ(chooserMessages.size(), 2u);
    EXPECT_EQ(backdrop().kind, BackdropKind::image);
    EXPECT_FALSE(panel->chooseImageButton()->isHidden());
}

TEST_F(Sidebar, KindChangesMergeWithinASecondAndTheSameKindStillRefits) {
    build();
    EXPECT_TRUE(panel->kindControls()->isHidden()) << "no backdrop: only the picker and the presets";
    chooseKind(QStringLiteral("그라디언트"));
    later(0.5);
    chooseKind(QStringLiteral("단색"));
    EXPECT_EQ(steps(), 1u) << "two kind changes within a second are one step";
    EXPECT_FALSE(panel->solidRow()->isHidden());
    EXPECT_TRUE(panel->gradientRows()->isHidden());

    const int fits = canvas->fits;
    canvas->fit = false;
    chooseKind(QStringLiteral("단색"));
    EXPECT_EQ(steps(), 1u) << "the same kind records nothing";
    EXPECT_EQ(canvas->fits, fits + 1);
    EXPECT_TRUE(canvas->fit) << "but puts the canvas back to fitting";

    panel->borderSwitch()->click();
    EXPECT_EQ(steps(), 2u) << "a border change never joins the kind's step";
    model->undo();
    model->undo();
    EXPECT_EQ(backdrop().kind, BackdropKind::none);
    EXPECT_EQ(panel->kindPicker()->currentText(), QStringLiteral("없음"));
    EXPECT_DOUBLE_EQ(backdrop().padding, 48) << "kind changes leave the margins";
}

TEST_F(Sidebar, TheBorderShowsAnyOpacityAsOnAndComesBackAtItsOwnStrength) {
    build();
    setBackdrop([](Backdrop& b) {
        b.kind = BackdropKind::gradient;
        b.borderOpacity = 0.3;
    });
    ASSERT_TRUE(panel->borderSwitch()->isChecked());
    panel->borderSwitch()->click();
    EXPECT_EQ(backdrop().borderOpacity, 0);
    EXPECT_FALSE(panel->borderSwitch()->isChecked());
    panel->borderSwitch()->click();
    EXPECT_DOUBLE_EQ(backdrop().borderOpacity, 0.14);
}

TEST_F(Sidebar, ARatioShowsLandscapeFirstWithThePortraitSwitchAndAChoiceIsStoredAsListed) {
    build();
    setBackdrop([](Backdrop& b) {
        b.kind = BackdropKind::solid;
        b.aspect = SelectionRatio(9, 16);
    });
    EXPECT_EQ(panel->ratioPicker()->currentText(), QStringLiteral("16:9"));
    EXPECT_TRUE(panel->portraitSwitch()->isChecked());
    EXPECT_FALSE(panel->alignmentBlock()->isHidden());

    chooseRatio(QStringLiteral("4:3"));
    EXPECT_EQ(backdrop().aspect, SelectionRatio(4, 3));
    EXPECT_FALSE(panel->portraitSwitch()->isChecked());
    panel->portraitSwitch()->click();
    EXPECT_EQ(backdrop().aspect, SelectionRatio(3, 4));
    EXPECT_EQ(panel->ratioPicker()->currentText(), QStringLiteral("4:3"));

    setBackdrop([](Backdrop& b) { b.aspect = SelectionRatio(5, 7); });
    EXPECT_EQ(panel->ratioPicker()->currentIndex(), -1) << "a ratio not listed selects nothing";

    chooseRatio(QStringLiteral("자동"));
    EXPECT_FALSE(backdrop().aspect);
    EXPECT_FALSE(panel->portraitSwitch()->isEnabled());
    EXPECT_TRUE(panel->alignmentBlock()->isHidden());
}

TEST_F(Sidebar, AlignmentCellsSetBothAxesAndARepeatedClickRecordsNothing) {
    build();
    setBackdrop([](Backdrop& b) {
        b.kind = BackdropKind::gradient;
        b.aspect = SelectionRatio(1, 1);
    });
    const size_t before = steps();
    panel->alignmentCells()[0]->click();
    EXPECT_EQ(backdrop().alignX, -1);
    EXPECT_EQ(backdrop().alignY, 1);
    EXPECT_TRUE(panel->alignmentCells()[0]->selected());
    EXPECT_EQ(panel->alignmentCells()[0]->accessibleName(), QStringLiteral("정렬 -1, 1"));
    panel->alignmentCells()[0]->click();
    EXPECT_EQ(steps(), before + 1);
    panel->alignmentCells()[8]->click();
    EXPECT_EQ(backdrop().alignX, 1);
    EXPECT_EQ(backdrop().alignY, -1);
}

TEST_F(Sidebar, GradientSwatchesSelectTheStoredIndexOnlyAndDoNotRefit) {
    build();
    chooseKind(QStringLiteral("그라디언트"));
    canvas->fit = false;  // the user zoomed
    const int fits = canvas->fits;
    panel->gradientSwatches()[5]->click();
    EXPECT_EQ(backdrop().gradient, 5);
    EXPECT_TRUE(panel->gradientSwatches()[5]->selected());
    EXPECT_FALSE(canvas->fit) << "a swatch keeps the user's zoom";
    EXPECT_EQ(canvas->fits, fits);
    setBackdrop([](Backdrop& b) { b.gradient = 40; });
    for (SidebarChip* swatch : panel->gradientSwatches()) EXPECT_FALSE(swatch->selected());
}

TEST_F(Sidebar, ASliderDragIsOneStepAndItsTextRoundsHalvesAway) {
    build();
    chooseKind(QStringLiteral("그라디언트"));
    later(2);
    const size_t before = steps();
    SidebarSlider* padding = panel->backdropSlider(0);
    drag(padding, {10, 90, 170, 240});
    EXPECT_EQ(steps(), before + 1);
    EXPECT_NEAR(backdrop().padding, 240, 1e-9);
    drag(padding, {100, 240});
    EXPECT_EQ(steps(), before + 1) << "a drag that ends where it began leaves no step";

    setBackdrop([](Backdrop& b) {
        b.padding = 47.5;
        b.shadow = 0.125;
    });
    EXPECT_EQ(padding->valueText(), QStringLiteral("48"));
    EXPECT_EQ(panel->backdropSlider(2)->valueText(), QStringLiteral("13%"));
    model->undo();
    EXPECT_EQ(padding->valueText(), QStringLiteral("240")) << "undo shows at once";
}

TEST_F(Sidebar, TheDesktopKindReadsTheDesktopPictureBeforeItDraws) {
    build();
    std::optional<BackdropKind> kindWhenLooked;
    assets.setWallpaperLocator([&]() -> std::optional<Url> {
        kindWhenLooked = backdrop().kind;
        return std::nullopt;
    });
    chooseKind(QStringLiteral("바탕화면"));
    EXPECT_EQ(kindWhenLooked, BackdropKind::none) << "looked up before the kind changed";
    EXPECT_FALSE(panel->wallpaperRow()->isHidden());
    kindWhenLooked.reset();
    const int redraws = canvas->redraws;
    panel->wallpaperRefreshButton()->click();
    EXPECT_TRUE(kindWhenLooked);
    EXPECT_EQ(canvas->redraws, redraws + 1);
    EXPECT_EQ(steps(), 1u) << "the refresh is no edit";
}

TEST_F(Sidebar, TheColourRowsEditTheDocumentWithTheStoredFavourites) {
    const RGBA teal{0.1, 0.6, 0.6, 1}, plum{0.5, 0.2, 0.5, 1};
    storePrefs([&](EditorPreferences& p) { p.favoriteColors = {teal, plum}; });
    build();
    chooseKind(QStringLiteral("단색"));
    later(2);
    const size_t before = steps();
    ColorControl* backdropColor = panel->backdropColor();
    ASSERT_EQ(backdropColor->swatchButtons().size(), 2u);
    backdropColor->swatchButtons()[0]->click();
    later(0.3);
    backdropColor->swatchButtons()[1]->click();
    EXPECT_EQ(backdrop().color, plum);
    EXPECT_EQ(steps(), before + 1) << "picks of one colour row within a second are one step";

    AnnotationDocument semi = model->doc();
    semi.watermark.color = RGBA{0, 0, 0, 0.4};
    model->commit(semi);
    later(2);
    panel->watermarkColor()->swatchButtons()[0]->click();
    EXPECT_EQ(model->doc().watermark.color, (RGBA{teal.r, teal.g, teal.b, 0.4})) << "an opaque favourite keeps the alpha";
    EXPECT_EQ(backdrop().color, plum);
}

// MARK: canvas presets

TEST_F(Sidebar, SavingTrimsTheNameReplacingKeepsTheIdAndDeletingTheDefaultClearsIt) {
    build();
    EXPECT_FALSE(panel->presetHint()->isHidden());
    for (const QString& blank : {QString(), QStringLiteral("  \t ")}) {
        panel->presetNameField()->setText(blank);
        EXPECT_FALSE(panel->savePresetButton()->isEnabled()) << blank.toStdString();
    }
    setBackdrop([](Backdrop& b) {
        b.kind = BackdropKind::gradient;
        b.gradient = 3;
    });
    panel->presetNameField()->setText(QStringLiteral("  발표  "));
    panel->savePresetButton()->click();
    EXPECT_EQ(panel->presetNameField()->text(), QString());
    EXPECT_EQ(model->message(), "‘발표’ 프리셋을 저장했어요.");
    ASSERT_EQ(storedPrefs().presets.size(), 1u);
    const CanvasPreset first = storedPrefs().presets[0];
    EXPECT_EQ(first.name, "발표");
    ASSERT_EQ(panel->presetRows().size(), 1u);
    EXPECT_TRUE(panel->presetHint()->isHidden());
    EXPECT_EQ(panel->presetRows()[0].name->toolTip(), QStringLiteral("발표"));

    panel->presetNameField()->setText(QStringLiteral("둘째"));
    panel->savePresetButton()->click();
    panel->triggerPresetItem(0, QStringLiteral("기본으로 지정"));
    EXPECT_EQ(storedPrefs().defaultPresetID, first.id);
    EXPECT_FALSE(panel->presetRows()[0].badge->isHidden());
    EXPECT_TRUE(panel->presetRows()[1].badge->isHidden());

    setBackdrop([](Backdrop& b) { b.gradient = 9; });
    panel->triggerPresetItem(0, QStringLiteral("현재 설정으로 바꾸기"));
    ASSERT_EQ(storedPrefs().presets.size(), 2u);
    EXPECT_EQ(storedPrefs().presets[0].id, first.id) << "replaced in its place, same id";
    EXPECT_EQ(storedPrefs().presets[0].backdrop.gradient, 9);
    EXPECT_FALSE(panel->presetRows()[0].badge->isHidden()) << "and still the default";

    panel->triggerPresetItem(0, QStringLiteral("삭제"));
    EXPECT_FALSE(storedPrefs().defaultPresetID);
    ASSERT_EQ(panel->presetRows().size(), 1u);
    EXPECT_TRUE(panel->presetRows()[0].badge->isHidden());
}

TEST_F(Sidebar, ClickingAPresetAppliesItsWholeBackdropAsOneStep) {
    build();
    Backdrop saved;
    saved.kind = BackdropKind::solid;
    saved.aspect = SelectionRatio(16, 9);
    saved.alignX = 1;
    storePrefs([&](EditorPreferences& p) { p.presets = {CanvasPreset{Uuid::random(), "단색", saved}}; });
    model->reloadPreferences();
    ASSERT_EQ(panel->presetRows().size(), 1u);
    panel->presetRows()[0].name->click();
    EXPECT_EQ(backdrop(), saved);
    EXPECT_EQ(steps(), 1u);
    EXPECT_TRUE(canvas->fit);
}

TEST(SidebarThumbnail, AGradientIndexOutsideTheTableTakesTheNearestEnd) {
    struct Case {
        int64_t index;
        size_t entry;
    };
    for (const Case c : {Case{99, backdropGradients.size() - 1}, Case{-1, 0}, Case{4, 4}}) {
        Backdrop b;
        b.kind = BackdropKind::gradient;
        b.gradient = c.index;
        const QColor corner = pixel(b, QPoint(2, 2));
        const RGBA start = backdropGradients[c.entry].start;
        EXPECT_NEAR(corner.redF(), start.r, 0.08) << c.index;
        EXPECT_NEAR(corner.greenF(), start.g, 0.08) << c.index;
        EXPECT_NEAR(corner.blueF(), start.b, 0.08) << c.index;
    }
    Backdrop photo;
    photo.kind = BackdropKind::image;
    photo.imageAsset = "gone";
    EXPECT_GT(pixel(photo, QPoint(3, 7)).alpha(), 0) << "a picture backdrop shows the placeholder";
    EXPECT_EQ(pixel(Backdrop(), QPoint(11, 7)).alpha(), 0) << "no backdrop: the outline only";
}

// MARK: adjust tab

TEST_F(Sidebar, FilterPresetsAreStepsOfTheirOwnAndTheSameOneAgainRecordsNothing) {
    build();
    filter(QStringLiteral("흑백"))->click();
    EXPECT_EQ(model->doc().adjustments.preset, "mono");
    filter(QStringLiteral("흑백"))->click();
    EXPECT_EQ(steps(), 1u);
    later(0.4);
    filter(QStringLiteral("세피아"))->click();
    EXPECT_EQ(steps(), 2u) << "two clicks within a second are two steps";
    EXPECT_TRUE(filter(QStringLiteral("세피아"))->selected());
    EXPECT_FALSE(filter(QStringLiteral("흑백"))->selected());
    model->undo();
    EXPECT_EQ(model->doc().adjustments.preset, "mono");
}

TEST_F(Sidebar, TheIntensityRowFollowsThePresetAndTheResetPutsEverythingBack) {
    build();
    EXPECT_FALSE(panel->resetButton()->isEnabled()) << "a new capture is neutral";
    EXPECT_TRUE(panel->intensitySlider()->isHidden());
    filter(QStringLiteral("따뜻하게"))->click();
    EXPECT_FALSE(panel->intensitySlider()->isHidden());
    panel->intensitySlider()->slider()->setValue(4000);
    EXPECT_NEAR(model->doc().adjustments.intensity, 0.4, 1e-9);
    filter(QStringLiteral("원본"))->click();
    EXPECT_TRUE(panel->intensitySlider()->isHidden());
    EXPECT_NEAR(model->doc().adjustments.intensity, 0.4, 1e-9) << "the intensity is kept";
    filter(QStringLiteral("크롬"))->click();
    EXPECT_EQ(panel->intensitySlider()->valueText(), QStringLiteral("40%"));

    AnnotationDocument unknown = model->doc();
    unknown.adjustments.preset = "later-version";
    model->commit(unknown);
    EXPECT_FALSE(panel->intensitySlider()->isHidden());
    for (SidebarChip* chip : panel->filterButtons()) EXPECT_FALSE(chip->selected());

    panel->toneSlider(1)->slider()->setValue(0);
    panel->resetButton()->click();
    EXPECT_TRUE(model->doc().adjustments.isIdentity());
    EXPECT_TRUE(panel->intensitySlider()->isHidden());
    EXPECT_FALSE(panel->resetButton()->isEnabled());
}

TEST_F(Sidebar, ValueTextsAtNeutralValuesAndAtTheRangeEnds) {
    build();
    struct Case {
        const char* row;
        std::function<SidebarSlider*(EditorSidebar&)> slider;
        std::function<void(AnnotationDocument&, double)> set;
        double value;
        const char* text;
    };
    auto adjust = [](double ImageAdjustments::*field) {
        return [field](AnnotationDocument& d, double v) { d.adjustments.*field = v; };
    };
    auto mark = [](double Watermark::*field) {
        return [field](AnnotationDocument& d, double v) { d.watermark.*field = v; };
    };
    auto tone = [](int row) { return [row](EditorSidebar& p) { return p.toneSlider(row); }; };
    auto wm = [](int row) { return [row](EditorSidebar& p) { return p.watermarkSlider(row); }; };
    auto intensity = [](EditorSidebar& p) { return p.intensitySlider(); };
    const Case cases[] = {
        {"intensity", intensity, adjust(&ImageAdjustments::intensity), 1, "100%"},
        {"intensity", intensity, adjust(&ImageAdjustments::intensity), 0, "0%"},
        {"exposure", tone(0), adjust(&ImageAdjustments::exposure), 0, "0.0"},
        {"exposure", tone(0), adjust(&ImageAdjustments::exposure), -2, "-2.0"},
        {"exposure", tone(0), adjust(&ImageAdjustments::exposure), 2, "+2.0"},
        {"contrast", tone(1), adjust(&ImageAdjustments::contrast), 1, "100%"},
        {"contrast", tone(1), adjust(&ImageAdjustments::contrast), 0.5, "50%"},
        {"contrast", tone(1), adjust(&ImageAdjustments::contrast), 1.5, "150%"},
        {"saturation", tone(2), adjust(&ImageAdjustments::saturation), 1, "100%"},
        {"saturation", tone(2), adjust(&ImageAdjustments::saturation), 0, "0%"},
        {"saturation", tone(2), adjust(&ImageAdjustments::saturation), 2, "200%"},
        {"temperature", tone(3), adjust(&ImageAdjustments::temperature), 0, "+0"},
        {"temperature", tone(3), adjust(&ImageAdjustments::temperature), -1, "-100"},
        {"temperature", tone(3), adjust(&ImageAdjustments::temperature), 1, "+100"},
        {"temperature", tone(3), adjust(&ImageAdjustments::temperature), 0.35, "+35"},
        {"sharpness", tone(4), adjust(&ImageAdjustments::sharpness), 0, "0%"},
        {"sharpness", tone(4), adjust(&ImageAdjustments::sharpness), 1, "100%"},
        {"opacity", wm(0), mark(&Watermark::opacity), 0.05, "5%"},
        {"opacity", wm(0), mark(&Watermark::opacity), 0, "0%"},  // stored below the range: its own text
        {"size", wm(1), mark(&Watermark::size), 10, "10"},
        {"size", wm(1), mark(&Watermark::size), 36.5, "37"},
        {"size", wm(1), mark(&Watermark::size), 200, "200"},
        {"rotation", wm(2), mark(&Watermark::rotation), -45, "-45°"},
        {"rotation", wm(2), mark(&Watermark::rotation), 45, "45°"},
        {"rotation", wm(2), mark(&Watermark::rotation), -2.5, "-3°"},
    };
    for (const Case& c : cases) {
        AnnotationDocument doc = model->doc();
        c.set(doc, c.value);
        model->commit(doc);
        EXPECT_EQ(c.slider(*panel)->valueText().toStdString(), c.text) << c.row << " " << c.value;
    }
}

TEST_F(Sidebar, TheCropToSubjectSwitchIsStoredAtOnceAndRefitsAFittingCanvas) {
    cutout = [](const Image& picture) { return picture; };
    build();
    canvas->fit = true;
    const int fits = canvas->fits;
    storePrefs([](EditorPreferences& p) { p.lastTool = "pen"; });  // another editor's write
    panel->cropToSubjectSwitch()->click();
    EXPECT_FALSE(storedPrefs().autoCropSubject);
    EXPECT_EQ(storedPrefs().lastTool, "pen") << "only its own field";
    EXPECT_FALSE(model->prefs().autoCropSubject) << "this editor reads the store again";
    EXPECT_EQ(canvas->fits, fits + 1);
    canvas->drag = true;
    panel->cropToSubjectSwitch()->click();
    EXPECT_EQ(canvas->fits, fits + 1) << "not under a drag";
    EXPECT_TRUE(panel->cropToSubjectSwitch()->isChecked());
}

TEST_F(Sidebar, TheRemovalButtonGoesReadyBusyDoneAndBackToReadyOnUndo) {
    cutout = [](const Image& picture) {
        ImageBuffer buffer(picture.width(), picture.height());
        buffer.fill({0, 0, 0, 0});
        for (int y = 100; y < 200; ++y)
            for (int x = 100; x < 300; ++x) buffer.setPixel(x, y, {20, 40, 60, 255});
        return Image(std::move(buffer));
    };
    build();
    QPushButton* button = panel->removeBackgroundButton();
    EXPECT_TRUE(panel->removalUnavailableLabel()->isHidden());
    struct State {
        const char* label;
        bool enabled;
    };
    auto expect = [&](State s, const char* when) {
        EXPECT_EQ(button->text().toStdString(), s.label) << when;
        EXPECT_EQ(button->isEnabled(), s.enabled) << when;
    };
    const State ready{"배경 지우기", true}, busy{"배경 지우기", false},
        done{"배경을 지웠어요 (실행 취소로 되돌리기)", false};
    expect(ready, "ready");
    button->click();
    expect(busy, "busy");
    filter(QStringLiteral("흑백"))->click();
    EXPECT_EQ(model->doc().adjustments.preset, "mono") << "the tab stays usable while it runs";
    drain();
    expect(done, "done");
    model->undo();
    expect(ready, "undone");
    model->redo();
    expect(done, "redone");
}

TEST_F(Sidebar, AFailedRemovalReturnsToReadyAndWithoutACutOutTheTabSaysSo) {
    cutout = [](const Image&) -> Image { throw std::runtime_error("no subject"); };
    build();
    panel->removeBackgroundButton()->click();
    EXPECT_FALSE(panel->removeBackgroundButton()->isEnabled());
    drain();
    EXPECT_TRUE(panel->removeBackgroundButton()->isEnabled());
    EXPECT_EQ(model->message(), "배경을 지우지 못했어요.");

    cutout = nullptr;
    panel.reset();
    build();
    model->setSidebarTab(SidebarTab::adjust);
    EXPECT_TRUE(panel->removalUnavailableLabel()->isVisibleTo(panel.get()));
    EXPECT_FALSE(panel->cropToSubjectSwitch()->isVisibleTo(panel.get()));
    EXPECT_FALSE(panel->removeBackgroundButton()->isVisibleTo(panel.get()));
}

// MARK: watermark tab

TEST_F(Sidebar, RemovingTheWatermarkKeepsItsLookAndUndoBringsTheTextBackInOneStep) {
    build();
    EXPECT_FALSE(panel->removeWatermarkButton()->isEnabled());
    EXPECT_EQ(panel->layoutPicker()->current(), 1) << "a new document's layout is diagonal";
    for (const QString& blank : {QStringLiteral("   "), QStringLiteral(" \n ")}) {
        panel->watermarkField()->setText(blank);
        emit panel->watermarkField()->textEdited(blank);
        EXPECT_FALSE(panel->removeWatermarkButton()->isEnabled()) << "blank text draws nothing";
    }
    panel->watermarkField()->setText(QStringLiteral("초안"));
    emit panel->watermarkField()->textEdited(QStringLiteral("초안"));
    panel->layoutPicker()->segments()[2]->click();
    panel->watermarkSlider(1)->slider()->setValue(5000);
    const Watermark look = model->doc().watermark;
    ASSERT_EQ(look.layout, WatermarkLayout::tiled);
    later(2);
    const size_t before = steps();
    panel->removeWatermarkButton()->click();
    EXPECT_EQ(model->doc().watermark.text, "");
    Watermark kept = look;
    kept.text.clear();
    EXPECT_EQ(model->doc().watermark, kept) << "layout, opacity, size, rotation and colour stay";
    EXPECT_EQ(panel->watermarkField()->text(), QString());
    EXPECT_FALSE(panel->removeWatermarkButton()->isEnabled());
    EXPECT_EQ(steps(), before + 1);
    model->undo();
    EXPECT_EQ(model->doc().watermark, look);
    EXPECT_EQ(panel->watermarkField()->text(), QStringLiteral("초안"));

    AnnotationDocument clear = model->doc();
    clear.watermark.opacity = 0;
    model->commit(clear);
    EXPECT_FALSE(panel->removeWatermarkButton()->isEnabled()) << "opacity 0 draws nothing either";
}

// MARK: the frame

TEST_F(Sidebar, TheTabPickerFollowsTheModelAndNoTextNamesAMacPlace) {
    build();
    EXPECT_EQ(panel->tabPicker()->current(), 0);
    model->setSidebarTab(SidebarTab::watermark);
    EXPECT_EQ(panel->tabPicker()->current(), 2);
    EXPECT_TRUE(panel->tabContent(SidebarTab::watermark)->isVisibleTo(panel.get()));
    panel->tabPicker()->segments()[1]->click();
    EXPECT_EQ(model->sidebarTab(), SidebarTab::adjust);

    std::vector<QString> texts;
    for (QLabel* label : panel->findChildren<QLabel*>()) texts.push_back(label->text());
    for (QAbstractButton* button : panel->findChildren<QAbstractButton*>()) texts.push_back(button->text());
    for (const QString& text : texts)
        for (const char* word : {"Mac", "macOS", "Finder", "⌘"})
            EXPECT_FALSE(text.contains(QString::fromUtf8(word))) << text.toStdString();
}

// MARK: as far as the panel goes toward a saved copy

TEST_F(Sidebar, AGradientChosenInThePanelFramesTheFlattenedCopy) {
    build();
    chooseKind(QStringLiteral("그라디언트"));
    panel->gradientSwatches()[6]->click();  // "밤": dark blue to near black
    panel->directionPicker()->segments()[2]->click();
    const Image flat = EditorRenderer::exportImage(model->doc(), model->base(), std::nullopt, true);
    ASSERT_FALSE(flat.isNull());
    EXPECT_EQ(flat.width(), 400 + 2 * 48);
    EXPECT_EQ(flat.height(), 300 + 2 * 48);
    const QImage image = platform::toQImage(flat);
    const BackdropGradient& night = backdropGradients[6];
    struct Corner {
        QPoint at;
        RGBA expected;
    };
    for (const Corner& c : {Corner{{1, 1}, night.start}, Corner{{flat.width() - 2, flat.height() - 2}, night.end}}) {
        const QColor seen = image.pixelColor(c.at);
        EXPECT_NEAR(seen.redF(), c.expected.r, 0.06) << c.at.x();
        EXPECT_NEAR(seen.greenF(), c.expected.g, 0.06) << c.at.x();
        EXPECT_NEAR(seen.blueF(), c.expected.b, 0.06) << c.at.x();
    }
}

TEST_F(Sidebar, EveryTabFitsTheWidthBesideTheScrollBar) {
    build();
    panel->resize(260, 400);  // short enough that every tab scrolls
    panel->show();
    QApplication::processEvents();
    auto* scroll = panel->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    for (BackdropKind kind : {BackdropKind::gradient, BackdropKind::solid}) {
        setBackdrop([kind](Backdrop& b) {
            b.kind = kind;
            b.aspect = SelectionRatio(16, 9);
        });
        for (SidebarTab tab : {SidebarTab::background, SidebarTab::adjust, SidebarTab::watermark}) {
            model->setSidebarTab(tab);
            QApplication::processEvents();
            EXPECT_LE(panel->tabContent(tab)->minimumSizeHint().width(), scroll->viewport()->width())
                << "tab " << int(tab) << ", kind " << int(kind) << ": the right edge would be cut off";
        }
    }
}
