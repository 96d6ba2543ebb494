#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Widgets/ResizeCursors.h"
#include "BriskletCapture/Widgets/SettingsCard.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "BriskletCapture/Widgets/Transition.h"

using namespace capture;
using namespace capture::app;

namespace {

struct ManualTiming {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
    UiTiming timing() const { return {clock, scheduler}; }
};

void hover(QWidget* w, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
    }
}

void mouse(QWidget* w, QEvent::Type type) {
    const QPointF at = QRectF(w->rect()).center();
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QImage renderGlass(const LiquidGlass& style, GlassEnvironment env, QSize size = {120, 60},
                   qreal radius = 14) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintLiquidGlass(p, GlassShape::rounded(QRectF(QPointF(0, 0), size), radius), style, env);
    return image;
}

}  // namespace

TEST(Transition, EasesOutAndRetargetsFromWhereItIs) {
    EXPECT_EQ(easeOut(0), 0);
    EXPECT_EQ(easeOut(1), 1);
    double previous = 0;
    for (int i = 1; i <= 20; ++i) {
        const double v = easeOut(i / 20.0);
        EXPECT_GT(v, previous);
        previous = v;
    }
    EXPECT_GT(easeOut(0.5), 0.6);  // ease-out runs ahead of linear

    Transition t(0.1);
    t.setTarget(1, 0);
    const double mid = t.value(50'000'000);
    t.setTarget(0, 50'000'000);
    EXPECT_DOUBLE_EQ(t.value(50'000'000), mid);  // no jump when turning round
    EXPECT_TRUE(t.isRunning(100'000'000));
    EXPECT_EQ(t.value(150'000'000), 0);
    EXPECT_FALSE(t.isRunning(150'000'000));
}

TEST(StyledButtons, HoverEasesOver012AndPressShrinksTo096Over008) {
    ManualTiming m;
    LiquidAccentButton button(QStringLiteral("저장"), {}, nullptr, m.timing());
    button.resize(80, 28);
    EXPECT_DOUBLE_EQ(button.tintOpacity(), 0.92);

    hover(&button, true);
    m.scheduler->advance(0.06);
    EXPECT_GT(button.tintOpacity(), 0.92);
    EXPECT_LT(button.tintOpacity(), 1.0);
    m.scheduler->advance(0.06);
    EXPECT_DOUBLE_EQ(button.tintOpacity(), 1.0);

    mouse(&button, QEvent::MouseButtonPress);
    EXPECT_TRUE(button.isDown());
    m.scheduler->advance(0.04);
    EXPECT_LT(button.currentScale(), 1.0);
    EXPECT_GT(button.currentScale(), 0.96);
    m.scheduler->advance(0.04);
    EXPECT_DOUBLE_EQ(button.currentScale(), 0.96);

    mouse(&button, QEvent::MouseButtonRelease);
    hover(&button, false);
    m.scheduler->advance(0.12);
    EXPECT_DOUBLE_EQ(button.currentScale(), 1.0);
    EXPECT_DOUBLE_EQ(button.tintOpacity(), 0.92);
    // Frames stop once nothing moves.
    m.scheduler->advance(0.1);
    EXPECT_EQ(m.scheduler->activeTimers(), 0u);
}

TEST(StyledButtons, HoverPillColoursByState) {
    const QColor primary = Theme::primary();
    auto alpha = [](QColor c, double a) {
        c.setAlphaF(static_cast<float>(a));
        return c;
    };
    struct Case {
        bool active, dark, hovered, pressed;
        QColor background;
        QColor label;
    } cases[] = {
        {false, false, false, false, alpha(primary, 0), primary},
        {false, false, true, false, alpha(primary, 0.08), primary},
        {false, false, true, true, alpha(primary, 0.14), primary},
        // An active label is the accent in the shade that reads on the scheme.
        {true, false, false, false, alpha(Theme::accent(), 0.18), Theme::accentText()},
        {true, false, true, true, alpha(Theme::accent(), 0.18), Theme::accentText()},
        {false, true, false, false, alpha(Qt::white, 0), alpha(Qt::white, 0.92)},
        {false, true, true, false, alpha(Qt::white, 0.14), alpha(Qt::white, 0.92)},
        {false, true, true, true, alpha(Qt::white, 0.22), alpha(Qt::white, 0.92)},
        {true, true, true, true, alpha(Theme::accent(), 0.9), QColor(Qt::white)},
    };
    for (const auto& c : cases) {
        ManualTiming m;
        HoverPillButton pill(QString(), "pin", nullptr, m.timing());
        pill.resize(28, 28);
        pill.setActive(c.active);
        pill.setDarkSurface(c.dark);
        if (c.hovered) hover(&pill, true);
        if (c.pressed) mouse(&pill, QEvent::MouseButtonPress);
        m.scheduler->advance(0.2);
        const QColor bg = pill.backgroundColor();
        const std::string what = std::to_string(c.active) + std::to_string(c.dark) +
                                 std::to_string(c.hovered) + std::to_string(c.pressed);
        EXPECT_NEAR(bg.alphaF(), c.background.alphaF(), 0.005) << what;
        if (c.background.alphaF() > 0) {
            EXPECT_EQ(bg.rgb(), c.background.rgb()) << what;
        }
        EXPECT_EQ(pill.labelColor().rgba(), c.label.rgba()) << what;
    }
}

TEST(LiquidGlass, StylesAndReducedTransparency) {
    const QColor accent = Theme::accent();
    const QImage tinted = renderGlass({false, accent, false}, {false, false});
    // A tint wins over darkTint and never lies on a material, so transparency settings do not matter.
    EXPECT_EQ(renderGlass({false, accent, true}, {false, false}), tinted);
    EXPECT_EQ(renderGlass({false, accent, false}, {false, true}), tinted);
    const QColor middle = tinted.pixelColor(60, 40);
    EXPECT_GT(middle.alphaF(), 0.8);
    EXPECT_LT(middle.alphaF(), 1.0);
    EXPECT_GT(middle.blue(), middle.green());  // still the violet accent
    // The rounded corner is left clear.
    EXPECT_EQ(tinted.pixelColor(0, 0).alpha(), 0);

    // Neutral: see-through on the material, opaque when transparency is reduced, and then whiter.
    const QColor light = renderGlass({}, {false, false}).pixelColor(60, 40);
    const QColor lightReduced = renderGlass({}, {false, true}).pixelColor(60, 40);
    EXPECT_LT(light.alpha(), 255);
    EXPECT_EQ(lightReduced.alpha(), 255);
    EXPECT_GE(lightReduced.lightness(), 235);
    const QColor dark = renderGlass({}, {true, true}).pixelColor(60, 40);
    EXPECT_EQ(dark.alpha(), 255);
    EXPECT_LT(dark.lightness(), 70);

    // The dark style has no material of its own unless transparency is reduced.
    const QColor darkTint = renderGlass({false, std::nullopt, true}, {false, false}).pixelColor(60, 40);
    EXPECT_LT(darkTint.alphaF(), 0.95);
    EXPECT_LT(darkTint.lightness(), 60);
    EXPECT_EQ(renderGlass({false, std::nullopt, true}, {false, true}).pixelColor(60, 40).alpha(), 255);
}

TEST(LiquidGlass, OpaquePanelsAreShapedToTheirCorners) {
    Theme::setTranslucencyOverride(false);
    GlassPanel opaque;
    opaque.setSurfaceGeometry({100, 100, 200, 60});
    EXPECT_EQ(opaque.geometry(), QRect(100, 100, 200, 60));
    EXPECT_FALSE(opaque.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(opaque.mask().contains(QPoint(100, 30)));

    Theme::setTranslucencyOverride(true);
    GlassPanel clear;
    clear.setSurfaceGeometry({100, 100, 200, 60});
    // The shadow lies outside the surface; the surface stays where it was asked to be.
    EXPECT_EQ(clear.surfaceGeometry(), QRect(100, 100, 200, 60));
    EXPECT_TRUE(clear.geometry().contains(QRect(100, 100, 200, 60)));
    EXPECT_GT(clear.geometry().height(), 60);
    EXPECT_TRUE(clear.testAttribute(Qt::WA_TranslucentBackground));
    Theme::setTranslucencyOverride(std::nullopt);
}

TEST(ResizeCursors, ArrowsRunAlongTheirDiagonals) {
    auto ink = [](const QImage& image, int x, int y) { return image.pixelColor(x, y).alpha() > 128; };
    const QImage nwse = ResizeCursors::diagonalResizeCursorImage(-45);
    const QImage nesw = ResizeCursors::diagonalResizeCursorImage(45);
    ASSERT_EQ(nwse.size(), QSize(20, 20));
    EXPECT_TRUE(ink(nwse, 5, 5));
    EXPECT_TRUE(ink(nwse, 14, 14));
    EXPECT_FALSE(ink(nwse, 14, 5));
    EXPECT_FALSE(ink(nwse, 5, 14));
    EXPECT_TRUE(ink(nesw, 14, 5));
    EXPECT_TRUE(ink(nesw, 5, 14));
    EXPECT_FALSE(ink(nesw, 5, 5));
    // Black arrow with a white halo.
    EXPECT_LT(nwse.pixelColor(10, 10).lightness(), 60);
    EXPECT_EQ(ResizeCursors::resizeNWSE().hotSpot(), QPoint(10, 10));
    EXPECT_EQ(ResizeCursors::resizeNESW().hotSpot(), QPoint(10, 10));
}

TEST(SymbolIcons, EverySymbolHasAnInstalledIconAndNothingIsBlank) {
    const auto& names = SymbolIcons::names();
    ASSERT_GT(names.size(), 100u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // A table entry names an icon of the installed theme, or none where the badge is drawn.
    for (std::string_view name : names)
        EXPECT_TRUE(SymbolIcons::themeName(name).isEmpty() || SymbolIcons::hasThemeIcon(name))
            << name << " -> " << SymbolIcons::themeName(name).toStdString();

    const QColor tint(255, 149, 0);
    for (std::string_view name : {std::string_view("checkmark.circle.fill"), std::string_view("doc.on.doc"),
                                  std::string_view("camera"), std::string_view("no.such.symbol")}) {
        const QImage image = SymbolIcons::pixmap(name, 18, tint, 2).toImage();
        EXPECT_EQ(image.size(), QSize(36, 36));
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() < 200) continue;
                ++painted;
                // A template image: one colour, whatever the theme's icon was drawn in.
                const int off = std::max({std::abs(c.red() - tint.red()), std::abs(c.green() - tint.green()),
                                          std::abs(c.blue() - tint.blue())});
                ASSERT_LE(off, 2) << name << " " << x << "," << y;
            }
        EXPECT_GT(painted, 20) << name;
    }
    EXPECT_TRUE(SymbolIcons::themeName("no.such.symbol").isEmpty());
    EXPECT_FALSE(SymbolIcons::icon("no.such.symbol").isNull());
}

// A shape read once (ahead of need, or for the first colour asked) is coloured anew for every
// colour: the same coverage in each, nothing of the colour before.
TEST(SymbolIcons, AKeptShapeTakesEachColourItIsAskedIn) {
    for (std::string_view name : {std::string_view("rectangle"), std::string_view("doc.on.doc")}) {
        SCOPED_TRACE(std::string(name));
        SymbolIcons::prepareShapes({name}, 17, 1);
        const QImage red = SymbolIcons::pixmap(name, 17, QColor(255, 0, 0)).toImage();
        const QImage blue = SymbolIcons::pixmap(name, 17, QColor(0, 0, 255)).toImage();
        ASSERT_EQ(red.size(), QSize(17, 17));
        ASSERT_EQ(blue.size(), red.size());
        int painted = 0;
        for (int y = 0; y < red.height(); ++y)
            for (int x = 0; x < red.width(); ++x) {
                const QColor r = red.pixelColor(x, y), b = blue.pixelColor(x, y);
                ASSERT_EQ(r.alpha(), b.alpha()) << x << "," << y;
                if (r.alpha() < 200) continue;
                ++painted;
                EXPECT_GE(r.red(), 250);
                EXPECT_LE(r.blue(), 5);
                EXPECT_GE(b.blue(), 250);
                EXPECT_LE(b.red(), 5);
            }
        EXPECT_GT(painted, 10);
    }
}

TEST(SettingsCard, DividersWrappingTextAndGrowingRowsSpanTheBodyOtherRowsKeepTheirWidth) {
    SettingsCard card(QStringLiteral("저장"));
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    auto* paragraph = new QLabel(QStringLiteral("저장을 끄면 캡처는 앱 폴더에 잠시 보관되고, 카드의 저장 버튼으로 저장 폴더에 옮길 수 있어요."));
    paragraph->setWordWrap(true);
    auto* plain = new QLabel(QStringLiteral("행"));
    auto* growing = new QWidget;
    growing->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    for (QWidget* row : std::initializer_list<QWidget*>{line, paragraph, plain, growing}) card.addRow(row);
    card.resize(600, 300);
    card.show();
    card.layout()->activate();
    card.body()->activate();
    const int inner = card.body()->contentsRect().width();
    EXPECT_EQ(line->width(), inner) << "a line given only its preferred width would not show";
    EXPECT_EQ(paragraph->width(), inner);
    EXPECT_GE(paragraph->height(), paragraph->heightForWidth(paragraph->width())) << "no line is cut off";
    EXPECT_LT(plain->width(), inner / 2);
    EXPECT_EQ(growing->width(), inner);
}

TEST(SettingsCard, HeaderOnlyWithATitle) {
    struct Case {
        QString title, subtitle;
        bool hasTitle, hasSubtitle;
    } cases[] = {
        {{}, {}, false, false},
        {{}, QStringLiteral("설명"), false, false},
        {QStringLiteral("저장"), {}, true, false},
        {QStringLiteral("저장"), QStringLiteral("캡처를 저장할 곳"), true, true},
    };
    for (const auto& c : cases) {
        SettingsCard card(c.title, c.subtitle);
        EXPECT_EQ(card.titleLabel() != nullptr, c.hasTitle) << c.title.toStdString();
        EXPECT_EQ(card.subtitleLabel() != nullptr, c.hasSubtitle) << c.subtitle.toStdString();
        card.addRow(new QLabel(QStringLiteral("행")));
        EXPECT_EQ(card.body()->count(), 1);
    }
}
