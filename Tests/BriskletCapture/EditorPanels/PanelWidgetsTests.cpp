// The panel widgets over a real editor model: a slider drag is one undo step, the colour control's
// favourites and dialog, the option bar's sections built once and refreshed in place, and the
// stamp picker's sections, search and choice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include "BriskletCapture/Editor/EditorPanels/ColorControl.h"
#include "BriskletCapture/Editor/EditorPanels/EditorPropertyBar.h"
#include "BriskletCapture/Editor/EditorPanels/StampPicker.h"
#include "BriskletCapture/Editor/EditorPanels/StepSlider.h"
#include "CaptureCore/Editor/ColorFavorites.h"
#include "CaptureCore/Editor/PanelBindings.h"
#include "CaptureCore/EditorModel/EditorModelFixture.h"

using namespace capture;
using namespace capture::app;
using namespace capture::test;

namespace {

struct Panels : EditorModelFixture {
    std::shared_ptr<EditorModel> model = open();
    size_t steps() const { return model->history().undoStack().size(); }
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    Annotation place(Annotation a) {
        model->add({a}, false);
        return a;
    }
    void select(std::initializer_list<Uuid> ids) {
        model->setTool(EditorTool::select);
        model->setSelection(std::unordered_set<Uuid>(ids));
    }
    template <class W>
    static std::vector<W*> all(QWidget* root) {
        return root->findChildren<W*>();
    }
    static QStringList labels(QWidget* root) {
        QStringList out;
        for (QLabel* l : root->findChildren<QLabel*>())
            if (l->isVisibleTo(root)) out << l->text();
        for (QCheckBox* c : root->findChildren<QCheckBox*>())
            if (c->isVisibleTo(root)) out << c->text();
        return out;
    }
};

// MARK: step slider

TEST_F(Panels, ASliderDragIsOneUndoStepAndNoneWhenItReturnsToItsStart) {
    auto dim = docBinding(*model, &AnnotationDocument::spotlightDim, "spotlightDim");
    StepSlider slider(QStringLiteral("어둡게"), [dim] { return dim.get(); }, [dim](double v) { dim.set(v); }, 0.1, 0.9, 80,
                      PropertyBar::Format::percent, *model);
    slider.resize(200, 30);
    slider.show();
    EXPECT_EQ(slider.valueLabel()->text(), QStringLiteral("50%"));
    QSlider* s = slider.slider();
    const size_t before = steps();

    s->setSliderDown(true);
    for (int p = 5000; p <= 9000; p += 500) {
        s->setValue(p);
        scheduler->advance(0.5);  // longer than the merge window between writes
    }
    s->setSliderDown(false);
    EXPECT_NEAR(model->doc().spotlightDim, 0.82, 1e-9);
    EXPECT_EQ(slider.valueLabel()->text(), QStringLiteral("82%"));
    EXPECT_EQ(steps(), before + 1);
    model->undo();
    EXPECT_DOUBLE_EQ(model->doc().spotlightDim, 0.5);

    slider.refresh();
    const int start = s->value();
    s->setSliderDown(true);
    s->setValue(start + 2000);
    s->setValue(start);
    s->setSliderDown(false);
    EXPECT_EQ(steps(), before) << "a drag that ends where it began";

    // A value between two positions is shown, not rewritten.
    dim.set(0.123456789);
    slider.refresh();
    EXPECT_DOUBLE_EQ(model->doc().spotlightDim, 0.123456789);
}

TEST_F(Panels, ASliderGoneMidDragStillClosesItsGesture) {
    auto dim = docBinding(*model, &AnnotationDocument::spotlightDim, "spotlightDim");
    {
        StepSlider slider(QStringLiteral("어둡게"), [dim] { return dim.get(); }, [dim](double v) { dim.set(v); }, 0.1,
                          0.9, 80, PropertyBar::Format::percent, *model);
        slider.slider()->setSliderDown(true);
        slider.slider()->setValue(9000);
    }
    const size_t after = steps();
    scheduler->advance(2);
    dim.set(0.2);
    EXPECT_EQ(steps(), after + 1) << "edits record again";
}

// MARK: colour control

struct ColourUnderTest : Panels {
    RGBA colour = RGBA(1, 0, 0, 0.4);
    std::unique_ptr<ColorControl> control(bool inlined = true) {
        return std::make_unique<ColorControl>(
            QStringLiteral("색"), [this] { return colour; }, [this](RGBA c) { colour = c; }, inlined,
            EditorPreferences::box(*defaults));
    }
    static std::vector<QAction*> menuItems(ColorControl& c) {
        QMenu* menu = c.favoritesMenuButton()->menu();
        emit menu->aboutToShow();
        const QList<QAction*> actions = menu->actions();
        return {actions.begin(), actions.end()};
    }
};

TEST_F(ColourUnderTest, WithoutFavouritesShowsTheQuickDefaultsAndOnlyTheAddItem) {
    auto c = control();
    ASSERT_EQ(c->swatchButtons().size(), 8u);
    auto items = menuItems(*c);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->text(), QStringLiteral("현재 색 즐겨찾기에 추가"));

    // The opaque grey favourite keeps the alpha the user set.
    colour = RGBA(0.5, 0.5, 0.5, 0.4);
    items[0]->trigger();
    EXPECT_EQ(storedPrefs().favoriteColors.front(), RGBA(0.5, 0.5, 0.5, 1));
    ASSERT_EQ(c->swatchButtons().size(), 8u);
    colour = RGBA::red;
    c->swatchButtons()[0]->click();
    EXPECT_EQ(colour, RGBA(0.5, 0.5, 0.5, 1));
    colour = RGBA(0.1, 0.2, 0.3, 0.4);
    c->swatchButtons()[0]->click();
    EXPECT_EQ(colour, RGBA(0.5, 0.5, 0.5, 0.4));

    items = menuItems(*c);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]->text(), QStringLiteral("기본 팔레트로 되돌리기"));
    items[1]->trigger();
    EXPECT_TRUE(storedPrefs().favoriteColors.empty());
    EXPECT_TRUE(c->favorites().empty());
}

TEST_F(ColourUnderTest, FavouritesPinnedElsewhereShowWhenTheControlAppearsAgain) {
    auto c = control();
    ColorFavorites::pin(EditorPreferences::box(*defaults), RGBA(0.3, 0.6, 0.9, 1));
    EXPECT_TRUE(c->favorites().empty());
    c->show();
    settle();
    ASSERT_FALSE(c->favorites().empty());
    EXPECT_EQ(c->favorites().front(), RGBA(0.3, 0.6, 0.9, 1));
}

TEST_F(ColourUnderTest, ThePaletteMenuKeepsTheAlphaAndTheDialogIsNotModalWithAlpha) {
    auto c = control(false);
    EXPECT_TRUE(c->swatchButtons().empty());
    EXPECT_EQ(c->favoritesMenuButton(), nullptr);
    QList<QAction*> palette = c->paletteButton()->menu()->actions();
    ASSERT_EQ(palette.size(), 10);
    palette[4]->trigger();
    EXPECT_EQ(colour, RGBA(0.2, 0.55, 1, 0.4));

    c->well()->click();
    QColorDialog* dialog = c->dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    dialog->setCurrentColor(QColor::fromRgbF(0, 1, 0, 0.5));
    EXPECT_NEAR(colour.g, 1, 1e-3);
    EXPECT_NEAR(colour.a, 0.5, 0.01);
    dialog->close();
}

TEST_F(Panels, DialogColoursPickedInARowAreOneUndoStep) {
    const Annotation rect = place(box(AnnotationKind::rectangle, Rect(10, 10, 40, 40)));
    select({rect.id});
    EditorModel* m = model.get();
    ColorControl c(QStringLiteral("테두리 색"), [m] { return m->currentStyle().color; },
                   [m](RGBA v) { m->editStyle("color", [v](AnnotationStyle& s) { s.color = v; }); }, true,
                   m->preferencesBox());
    c.well()->click();
    const size_t before = steps();
    for (int i = 0; i < 10; ++i) {
        c.dialog()->setCurrentColor(QColor::fromRgbF(0, 0.1f * float(i), 1, 1));
        scheduler->advance(0.3);
    }
    EXPECT_EQ(steps(), before + 1);
    EXPECT_NEAR(model->doc().annotation(rect.id)->style.color.g, 0.9, 1.0 / 255);  // the dialog keeps 8 bits
    c.dialog()->close();
}

// MARK: the option bar

TEST_F(Panels, TheBarShowsTheHintThenAMixedSelectionWithACommonColourAndArrange) {
    model->setTool(EditorTool::select);
    EditorPropertyBar bar(model);
    bar.resize(900, EditorPropertyBar::kHeight);
    bar.show();
    settle();
    EXPECT_TRUE(labels(bar.section()).contains(QString::fromUtf8(PropertyBar::kHint)));
    EXPECT_EQ(bar.arrangeControls(), nullptr);

    const Annotation rect = place(box(AnnotationKind::rectangle, Rect(10, 10, 40, 40)));
    Annotation arrow(Uuid::random(), AnnotationKind::arrow, Rect(0, 0, 40, 40), {{0, 0}, {40, 40}});
    place(arrow);
    select({rect.id, arrow.id});
    settle();
    EXPECT_TRUE(labels(bar.section()).contains(QStringLiteral("2개 선택됨")));
    ASSERT_NE(bar.arrangeControls(), nullptr);
    auto colours = bar.section()->findChildren<ColorControl*>();
    ASSERT_EQ(colours.size(), 1);
    EXPECT_EQ(colours[0]->title(), QStringLiteral("공통 색"));

    const size_t before = steps();
    colours[0]->swatchButtons()[4]->click();  // blue
    EXPECT_EQ(model->doc().annotation(rect.id)->style.color, RGBA(0.2, 0.55, 1, 1));
    EXPECT_EQ(model->doc().annotation(arrow.id)->style.color, RGBA(0.2, 0.55, 1, 1));
    EXPECT_EQ(steps(), before + 1);

    // The crop tool replaces everything and hides the arrange controls.
    model->setTool(EditorTool::crop);
    settle();
    EXPECT_EQ(bar.arrangeControls(), nullptr);
    EXPECT_TRUE(labels(bar.section()).contains(QStringLiteral("가장자리를 밖으로 끌면 캔버스가 넓어져요")));
}

TEST_F(Panels, ControlsAreRefreshedInPlaceAndRebuiltOnlyWhenTheirSetChanges) {
    Annotation rect = box(AnnotationKind::rectangle, Rect(10, 10, 40, 40));
    rect.style.fill.reset();
    place(rect);
    select({rect.id});
    EditorPropertyBar bar(model);
    bar.show();
    settle();
    QWidget* section = bar.section();
    auto sliders = section->findChildren<StepSlider*>();
    ASSERT_EQ(sliders.size(), 2u);  // width and corner radius
    EXPECT_EQ(sliders[0]->lo(), 1);

    // A width change keeps the widgets and shows the new value.
    model->editStyle("width", [](AnnotationStyle& s) { s.width = 12; });
    settle();
    EXPECT_EQ(bar.section(), section);
    EXPECT_EQ(sliders[0]->valueLabel()->text(), QStringLiteral("12"));

    // Ticking the fill switch adds the fill colour and lowers the width's minimum.
    QCheckBox* fill = nullptr;
    for (QCheckBox* c : section->findChildren<QCheckBox*>())
        if (c->text() == QString::fromUtf8(PropertyBar::kFillLabel)) fill = c;
    ASSERT_NE(fill, nullptr);
    fill->click();
    settle();
    EXPECT_NE(bar.section(), section);
    EXPECT_TRUE(model->doc().annotation(rect.id)->style.fill);
    EXPECT_EQ(bar.section()->findChildren<StepSlider*>()[0]->lo(), 0);
    EXPECT_EQ(bar.section()->findChildren<ColorControl*>().size(), 2u);

    // The angle field writes a normalised rotation.
    auto* angle = bar.section()->findChild<QLineEdit*>(QStringLiteral("angleField"));
    ASSERT_NE(angle, nullptr);
    angle->setText(QStringLiteral("190"));
    emit angle->editingFinished();
    EXPECT_DOUBLE_EQ(model->doc().annotation(rect.id)->rotation, -170);
}

TEST_F(Panels, TheStampButtonOpensThePickerWhoseTileChoosesAndCloses) {
    model->setTool(EditorTool::stamp);
    EditorPropertyBar bar(model);
    bar.show();
    settle();
    auto* button = bar.section()->findChild<QToolButton*>(QStringLiteral("stampButton"));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(bar.showingStamps());
    StampPicker* picker = bar.stampPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->sectionTitles().contains(QStringLiteral("최근")));
    auto emoji = picker->tiles(QStringLiteral("이모지"));
    ASSERT_EQ(emoji.size(), 48u);
    emoji[17]->click();  // U+1F525
    settle();
    EXPECT_FALSE(bar.showingStamps());
    EXPECT_EQ(model->stamp(), (StampChoice{StampKind::emoji, "\U0001F525"}));
    EXPECT_EQ(storedPrefs().recentStamps.front(), model->stamp());
    EXPECT_EQ(bar.section()->findChild<QToolButton*>(QStringLiteral("stampButton"))->text(),
              QStringLiteral("\U0001F525"));
}

// MARK: stamp picker

TEST_F(Panels, ThePickerShowsRecentsSearchesAndMarksTheCurrentStampEverywhere) {
    model->chooseStamp({StampKind::badge, "완료"});
    model->chooseStamp({StampKind::emoji, "\U0001F41B"});
    int closed = 0;
    StampPicker picker(model, [&] { ++closed; });
    EXPECT_EQ(picker.sectionTitles(),
              (QStringList{QStringLiteral("최근"), QStringLiteral("글자"), QStringLiteral("기호"), QStringLiteral("이모지")}));
    auto recent = picker.tiles(QStringLiteral("최근"));
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_TRUE(recent[0]->isChecked());
    auto checkedIn = [&](const QString& section) {
        int n = 0;
        for (QToolButton* t : picker.tiles(section)) n += t->isChecked();
        return n;
    };
    EXPECT_EQ(checkedIn(QStringLiteral("이모지")), 1);
    EXPECT_EQ(checkedIn(QStringLiteral("글자")), 0);
    EXPECT_EQ(picker.tiles(QStringLiteral("글자")).size(), 10u);
    EXPECT_EQ(picker.tiles(QStringLiteral("기호")).size(), 16u);

    picker.searchField()->setText(QStringLiteral("벌레"));
    auto found = picker.tiles(QStringLiteral("이모지"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(StampPicker::choiceOf(found[0]).value, "\U0001F41B");
    picker.searchField()->setText(QStringLiteral("없는 말"));
    EXPECT_TRUE(picker.tiles(QStringLiteral("이모지")).empty());

    picker.tiles(QStringLiteral("글자"))[3]->click();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(model->stamp(), (StampChoice{StampKind::badge, "할 일"}));
    EXPECT_EQ(model->tool(), EditorTool::stamp);
}

TEST_F(Panels, AnImageStampWithoutItsPictureStillChoosesAndTheImageButtonClosesFirst) {
    model->chooseStamp({StampKind::image, "ABCDEF"});
    bool closedBeforeAsking = false;
    int closed = 0;
    EditorModel::Services s = services();
    s.choosePicture = [&](const std::string&) {
        closedBeforeAsking = closed == 1;
        return std::optional<Url>();
    };
    model = open(solidImage(100, 100), s);
    StampPicker picker(model, [&] { ++closed; });
    auto recent = picker.tiles(QStringLiteral("최근"));
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent[0]->accessibleName(), QStringLiteral("이미지 스탬프"));
    EXPECT_TRUE(recent[0]->isChecked());
    picker.imageButton()->click();
    EXPECT_TRUE(closedBeforeAsking);
}

}  // namespace
