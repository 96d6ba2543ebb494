// The options window of combining: what it opens on, how its wording follows the arrangement,
// what its buttons and keys store, and the diagram, which must show the layout the combiner makes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "BriskletCapture/Tools/ImageCombineOptionsView.h"
#include "BriskletCapture/Tools/ImageCombiner.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Support/TempDir.h"

using namespace capture;
using capture::app::CombineDiagram;
using capture::app::ImageCombineOptionsView;
namespace IC = capture::app::ImageCombiner;

namespace {

Url picture(const test::TempDir& dir, const std::string& name, int w, int h, double dpi = 72) {
    ImageBuffer b(w, h);
    b.fill({10, 20, 30, 255});
    PngCodec::Options o;
    o.dpi = dpi;
    const std::string path = dir.file(name);
    EXPECT_FALSE(writeFileAtomically(path, PngCodec::encode(Image(std::move(b)), o)));
    return Url::fileURL(path);
}

struct Window {
    test::TempDir dir;
    UserDefaults defaults{dir.file("defaults.json")};
    std::shared_ptr<ManualExecutor> work = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::vector<CombineOptions> combined;
    int cancelled = 0;
    std::unique_ptr<ImageCombineOptionsView> view;

    void open(std::vector<Url> files) {
        app::CombineOptionsServices services;
        services.work = work;
        services.mainThread = main;
        services.defaults = &defaults;
        view = std::make_unique<ImageCombineOptionsView>(
            std::move(files), [this](const CombineOptions& o) { combined.push_back(o); }, [this] { ++cancelled; },
            services);
        view->resize(600, 330);
        view->show();
        view->activateWindow();
        // The keys are the window's: they reach it only while it is the active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    std::optional<CombineOptions> stored() {
        if (!defaults.data(IC::kOptionsKey)) return std::nullopt;
        return IC::optionsBox(&defaults).load();
    }
};

}  // namespace

TEST(CombineOptionsView, ItOpensOnTheDefaultsAndItsWordingFollowsTheArrangement) {
    Window w;
    w.open({picture(w.dir, "a.png", 10, 10), picture(w.dir, "b.png", 10, 10)});
    ImageCombineOptionsView& v = *w.view;
    EXPECT_TRUE(v.arrangementButton(CombineArrangement::vertical)->isChecked());
    EXPECT_EQ(v.gapText()->text(), "16 px");
    EXPECT_TRUE(v.alignmentButton(CombineAlignment::center)->isChecked());
    EXPECT_EQ(v.alignmentButton(CombineAlignment::center)->text(), "가운데");
    EXPECT_FALSE(v.matchSizeToggle()->isChecked());
    EXPECT_FALSE(v.columnsStepper()->isVisible());

    struct Case {
        CombineArrangement arrangement;
        const char *start, *end, *toggle;
        bool stepper;
    } cases[] = {
        {CombineArrangement::grid, "위", "아래", "높이를 첫 이미지에 맞추기", true},
        {CombineArrangement::horizontal, "위", "아래", "높이를 첫 이미지에 맞추기", false},
        {CombineArrangement::vertical, "왼쪽", "오른쪽", "폭을 첫 이미지에 맞추기", false},
    };
    v.alignmentButton(CombineAlignment::end)->click();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.arrangement));
        v.arrangementButton(c.arrangement)->click();
        EXPECT_EQ(v.options().arrangement, c.arrangement);
        EXPECT_EQ(v.alignmentButton(CombineAlignment::start)->text(), c.start);
        EXPECT_EQ(v.alignmentButton(CombineAlignment::end)->text(), c.end);
        EXPECT_EQ(v.matchSizeToggle()->text(), c.toggle);
        EXPECT_EQ(v.columnsStepper()->isVisible(), c.stepper);
        EXPECT_EQ(v.options().alignment, CombineAlignment::end) << "the stored case stays; only its words change";
    }

    // The stepper: "열: 자동" at 0, a number up to 10 and no further; leaving the grid keeps it.
    v.arrangementButton(CombineArrangement::grid)->click();
    QSpinBox* columns = v.columnsStepper();
    EXPECT_EQ(columns->text(), "열: 자동");
    for (int i = 0; i < 12; ++i) columns->stepUp();
    EXPECT_EQ(v.options().columns, 10);
    EXPECT_EQ(columns->text(), "열: 10");
    v.arrangementButton(CombineArrangement::horizontal)->click();
    EXPECT_EQ(v.options().columns, 10);
    for (int i = 0; i < 12; ++i) columns->stepDown();
    EXPECT_EQ(v.options().columns, 0);

    w.view->gapSlider()->setValue(1590);
    EXPECT_DOUBLE_EQ(v.options().gap, 15.9);
    EXPECT_EQ(v.gapText()->text(), "15 px") << "cut to a whole number";
    EXPECT_FALSE(w.stored()) << "nothing is stored while the window is open";
}

TEST(CombineOptionsView, ReturnCombinesAndStoresTheOptionsAndEscapeCancelsWithoutStoring) {
    Window w;
    CombineOptions before;
    before.arrangement = CombineArrangement::horizontal;
    before.gap = 5;
    IC::optionsBox(&w.defaults).save(before);
    const std::vector<Url> files = {picture(w.dir, "a.png", 10, 10), picture(w.dir, "b.png", 10, 10)};

    w.open(files);
    EXPECT_EQ(w.view->options(), before) << "the options last used";
    w.view->matchSizeToggle()->click();
    QTest::keyClick(w.view.get(), Qt::Key_Escape);
    EXPECT_EQ(w.cancelled, 1);
    EXPECT_TRUE(w.combined.empty());
    EXPECT_EQ(w.stored(), before);

    w.open(files);
    w.view->matchSizeToggle()->click();
    w.view->arrangementButton(CombineArrangement::grid)->click();
    QTest::keyClick(w.view.get(), Qt::Key_Return);
    CombineOptions after = before;
    after.matchSize = true;
    after.arrangement = CombineArrangement::grid;
    ASSERT_EQ(w.combined.size(), 1u);
    EXPECT_EQ(w.combined[0], after);
    EXPECT_EQ(w.stored(), after);
}

TEST(CombineOptionsView, TheDiagramShowsTheLayoutTheCombinerMakes) {
    Window w;
    // A 144-dpi first file: the combiner halves every size and keeps the gap in points.
    const std::vector<Url> files = {picture(w.dir, "a.png", 200, 100, 144), picture(w.dir, "b.png", 100, 100),
                                    picture(w.dir, "c.png", 60, 80)};
    w.open(files);
    EXPECT_TRUE(w.view->sizes().empty()) << "read on the background task";
    w.work->drain();
    EXPECT_TRUE(w.view->sizes().empty()) << "and handed over on the main thread";
    w.main->drain();
    ASSERT_EQ(w.view->sizes().size(), 3u);

    struct Case {
        CombineArrangement arrangement;
        double gap;
    } cases[] = {{CombineArrangement::vertical, 40}, {CombineArrangement::horizontal, 40}, {CombineArrangement::grid, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.arrangement));
        CombineOptions o;
        o.arrangement = c.arrangement;
        o.gap = c.gap;
        const std::vector<Rect> drawn = CombineDiagram::layout(w.view->sizes(), o, Size{220, 200});
        const IC::Plan made = IC::plan(files, o);
        ASSERT_EQ(drawn.size(), made.rects.size());
        // One factor maps every made rectangle (y-up, from the crop) onto its drawn one.
        const double k = drawn[0].width() / made.rects[0].width();
        const Rect crop = *made.doc.crop;
        for (size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_NEAR(drawn[i].minX(), (made.rects[i].minX() - crop.minX()) * k, 1e-6) << i;
            EXPECT_NEAR(drawn[i].minY(), (crop.maxY() - made.rects[i].maxY()) * k, 1e-6) << i;
            EXPECT_NEAR(drawn[i].width(), made.rects[i].width() * k, 1e-6) << i;
        }
    }
}

TEST(CombineDiagram, ATallColumnFillsTheHeightAtTheLeftAndAWideRowTheWidthAtTheTop) {
    const Size canvas{220, 200};
    CombineOptions column;
    column.gap = 0;
    const std::vector<Rect> tall = CombineDiagram::layout({{10, 100}, {10, 100}}, column, canvas);
    ASSERT_EQ(tall.size(), 2u);
    EXPECT_EQ(tall[0], (Rect{0, 0, 10, 100}));
    EXPECT_EQ(tall[1], (Rect{0, 100, 10, 100}));
    CombineOptions row = column;
    row.arrangement = CombineArrangement::horizontal;
    const std::vector<Rect> wide = CombineDiagram::layout({{400, 10}, {40, 10}}, row, canvas);
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide[0], (Rect{0, 0, 200, 5}));
    EXPECT_EQ(wide[1], (Rect{200, 0, 20, 5}));
    EXPECT_TRUE(CombineDiagram::layout({}, row, canvas).empty());
}

TEST(CombineOptionsView, AnUnreadableFileShowsAsOneHundredPointsSquare) {
    Window w;
    w.open({picture(w.dir, "a.png", 30, 20), Url::fileURL(w.dir.write("notes.png", "text"))});
    w.work->drain();
    w.main->drain();
    EXPECT_EQ(w.view->sizes(), (std::vector<Size>{{30, 20}, {100, 100}}));
}
