#pragma once
// A dock of real cards in a private home: a manual clock and scheduler, a fake clipboard and
// screens, the background and main-actor work held until the test runs it, and a log of what
// the cards asked of the shell (notices, records, editors, reveals, sounds).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <filesystem>

#include "BriskletCapture/Library/Cards/QuickAccess.h"
#include "BriskletCapture/Services/FileRevealer.h"
#include "BriskletCapture/Widgets/UiTiming.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "Support/FakeCaptureFolder.h"
#include "Support/FakePasteboard.h"
#include "Support/FakeScreenLocator.h"
#include "Support/TempDir.h"

namespace capture::test {

struct LoggingRevealer : app::FileRevealer {
    std::vector<Url> revealed;
    void reveal(const Url& file, std::function<void(bool)> done) override {
        revealed.push_back(file);
        if (done) done(true);
    }
};

class CardsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(AppFolders::managedCaptures().path());
        screens->main = app::ScreenArea{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1050)};
        screens->list = {*screens->main};
        screens->pointer = QPoint(1700, 900);
        MainActor::setExecutor(mainActor);
        savedTiming = app::UiTiming::shared();
        app::UiTiming::shared() = {scheduler->clock(), scheduler};
        bus.notify = [this](const std::string& title, const std::optional<std::string>& detail) {
            notices.push_back(title + "|" + detail.value_or(""));
        };
        bus.record = [this](const MediaItem& item) { recorded.push_back(item); };
        bus.openEditor = [this](const std::vector<Url>& files) { edited.push_back(files.at(0)); };
        bus.openVideoEditor = [this](const Url& file) { edited.push_back(file); };
        folder.folder = Url::fileURL(exports.path());
        quick = make();
    }
    void TearDown() override {
        quick.reset();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainActor::setExecutor(nullptr);
        app::UiTiming::shared() = savedTiming;
    }

    std::shared_ptr<app::QuickAccess> make() {
        app::QuickAccess::Services services;
        services.bus = &bus;
        services.clock = scheduler->clock();
        services.scheduler = scheduler;
        services.preferences = [this] { return prefs; };
        services.screens = screens;
        services.shortcuts = [] { return nullptr; };
        services.selectionActive = [] { return false; };
        services.pasteboard = &pasteboard;
        services.revealer = revealer;
        services.captureFolder = folder.steps();
        services.play = [this](app::AppSound::Case sound) { sounds.push_back(sound); };
        services.thumbnail = [this](const MediaItem& item, int, std::function<void(std::optional<Image>)> done) {
            thumbnailsAsked.push_back(item.url);
            done(std::nullopt);
        };
        services.background = background;
        services.radial.screens = screens;
        services.radial.clock = scheduler->clock();
        services.radial.scheduler = scheduler;
        return app::QuickAccess::create(std::move(services));
    }

    // Runs the copies' background work and their answers on the main actor.
    void finishWork() {
        while (background->drain() + mainActor->drain() > 0) {
        }
    }

    // A PNG of `size` pixels in the managed folder (unsaved) or the saved folder.
    MediaItem image(const std::string& name, QSize size = QSize(64, 40), bool temporary = true) {
        const std::string folder = temporary ? AppFolders::managedCaptures().path() : saved.path();
        const std::string path = folder + "/" + name + ".png";
        QImage picture(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, (x ^ y) % 256));
        EXPECT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
        MediaItem item;
        item.id = Uuid::random();
        item.url = Url::fileURL(path);
        item.kind = MediaItem::Kind::image;
        item.pixelSize = Size(size.width(), size.height());
        return item;
    }
    MediaItem video(const std::string& name) {
        MediaItem item = image(name);
        item.kind = MediaItem::Kind::video;
        item.duration = 65;
        return item;
    }
    app::CardModel& cardOf(const MediaItem& item) {
        app::CardModel* c = quick->card(item.id);
        EXPECT_NE(c, nullptr);
        return *c;
    }

    ScopedHome home;
    TempDir saved, exports;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<FakeScreenLocator> screens = std::make_shared<FakeScreenLocator>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> mainActor = std::make_shared<ManualExecutor>();
    std::shared_ptr<LoggingRevealer> revealer = std::make_shared<LoggingRevealer>();
    app::UiTiming savedTiming;
    FakePasteboard pasteboard;
    FakeCaptureFolder folder;
    CapturePreferences prefs;
    app::AppBus bus;
    std::vector<std::string> notices;
    std::vector<MediaItem> recorded;
    std::vector<Url> edited;
    std::vector<Url> thumbnailsAsked;
    std::vector<app::AppSound::Case> sounds;
    std::shared_ptr<app::QuickAccess> quick;
};

}  // namespace capture::test
