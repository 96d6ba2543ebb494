// Renders the first-run guide as it looks on screen. With BRISKLET_SNAPSHOT_DIR set, also writes
// onboarding-<step>.png there (the README's pictures: BRISKLET_SNAPSHOT_DIR=docs).
#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <cstdlib>

#include "BriskletCapture/Services/CommandTable.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "FirstLaunchFixture.h"

using namespace capture;
using namespace capture::app;

namespace {

using OnboardingRendering = test::FirstLaunchTest;

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 20 && std::abs(a.green() - b.green()) < 20 &&
           std::abs(a.blue() - b.blue()) < 20;
}

}  // namespace

TEST_F(OnboardingRendering, EachStepFillsTheProgressUpToItselfAndRendersItsPage) {
    // A first launch as it usually looks: the screen readable, the pictures folder writable, a
    // microphone but no camera, accessibility off, notifications allowed.
    media->camera = platform::MediaAuthorization::denied;
    CapturePreferences::update(defaults, [](CapturePreferences& p) {
        p.folder = Url::fileURL("/home/jiwoo/사진/Brisklet Capture");
    });
    auto targets = std::make_shared<CommandTargets>();
    shortcuts->setup(CommandTable::hotKeyEntries(CommandTable::build(targets)));

    OnboardingView view(onboardingServices(), [](bool) {});
    view.resize(900, 620);
    view.show();
    settle();
    const char* snapshots = std::getenv("BRISKLET_SNAPSHOT_DIR");
    const char* names[] = {"welcome", "permissions", "shortcuts", "diagnostics", "done"};
    auto render = [&] {
        QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(view.palette().color(QPalette::Window));
        view.render(&image);
        image.setDevicePixelRatio(1);
        return image;
    };
    auto buttonFill = [&](const QImage& image) {
        const QPoint centre = view.primaryButton()->geometry().center() * 2;
        return image.pixelColor(centre + QPoint(-view.primaryButton()->width() + 8, 0));
    };
    for (int step = 0; step < OnboardingView::kStepCount; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(view.step(), step);
        const QImage image = render();

        // The five capsules share the bar 40 points in from each side, 22 from the top.
        const double capsule = (view.width() - 80 - 4 * 6) / 5.0;
        for (int i = 0; i < OnboardingView::kStepCount; ++i) {
            const int x = static_cast<int>(2 * (40 + i * (capsule + 6) + capsule / 2));
            EXPECT_EQ(near(image.pixelColor(x, 2 * 24), Theme::accent()), i <= step) << "capsule " << i;
        }
        // Every text of the page is drawn where its label is.
        for (QLabel* label : view.page(step)->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) continue;
            const QRect area(label->mapTo(&view, QPoint(0, 0)) * 2, label->size() * 2);
            int ink = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (image.pixelColor(x, y).lightness() < 170) ++ink;
            EXPECT_GT(ink, 20) << label->text().toStdString();
        }
        // The primary button is drawn in the accent colour.
        const QColor fill = buttonFill(image);
        EXPECT_GT(fill.blue(), fill.green() + 40) << fill.name().toStdString();

        if (step == 1) {
            // Without a usable folder: "나중에" appears and "다음" fades.
            folder->answer = false;
            view.reload();
            const QImage needed = render();
            EXPECT_TRUE(view.laterButton()->isVisible());
            EXPECT_GT(buttonFill(needed).lightness(), fill.lightness() + 20);
            if (snapshots) needed.save(QString::fromUtf8(snapshots) + "/onboarding-permissions-needed.png");
            folder->answer = true;
            view.reload();
        }

        if (snapshots) image.save(QString::fromUtf8(snapshots) + "/onboarding-" + names[step] + ".png");
        if (step < OnboardingView::kStepCount - 1) view.primaryButton()->click();
    }
}
