#pragma once
// A media library over a temporary folder with real capture files, and the panel model over it,
// every timer and background task run by hand.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "BriskletCapture/Library/History/HistoryPanelModel.h"
#include "BriskletCapture/Library/MediaClipboard.h"
#include "BriskletCapture/Library/MediaLibrary.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "Support/FakeAppServices.h"
#include "Support/FakeMovieReader.h"
#include "Support/FakePasteboard.h"
#include "Support/TempDir.h"

namespace capture::test {

namespace fs = std::filesystem;

struct HistoryPanelTest : ::testing::Test {
    TempDir dir;
    std::string support = dir.file("support");
    std::string pictures = dir.file("Pictures");
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<FakeAlerts> alerts = std::make_shared<FakeAlerts>();
    UserDefaults defaults{dir.file("defaults.json")};
    app::ThumbnailMemory memory;
    FakePasteboard pasteboard;
    std::vector<std::vector<Url>> revealed;
    std::vector<MediaItem> pinned, edited, restored;
    std::vector<std::string> texts;
    std::vector<std::pair<Url, std::function<void(std::string)>>> recognitions;
    std::shared_ptr<app::MediaLibrary> library;

    void SetUp() override {
        MainActor::setExecutor(main);
        fs::create_directories(pictures);
        library = makeLibrary();
        // The store opens in the background: every case starts with it open.
        background->drain();
        main->drain();
    }
    // A library over the support folder whose store is still opening in the background.
    std::shared_ptr<app::MediaLibrary> makeLibrary() {
        app::MediaLibrary::Dependencies deps;
        deps.folder = Url::fileURL(support);
        deps.managedFolder = Url::fileURL(support + "/Captures");
        deps.scheduler = scheduler;
        deps.background = background;
        deps.clock = scheduler->clock();
        deps.movies = std::make_shared<FakeMovieReader>();
        deps.alerts = alerts;
        deps.defaults = &defaults;
        deps.memory = &memory;
        deps.clipboardFiles = [] { return std::vector<Url>{}; };
        deps.removeFile = [](const std::string& p) { fs::remove(p); };
        deps.moveToTrash = [](const std::string& p) { fs::remove(p); };
        deps.terminate = [] {};
        return app::MediaLibrary::create(std::move(deps));
    }
    void TearDown() override { MainActor::setExecutor(nullptr); }

    app::HistoryPanelModel::Services services() {
        app::HistoryPanelModel::Services s;
        s.scheduler = scheduler;
        s.clock = scheduler->clock();
        s.alerts = alerts;
        s.copyItem = [this](const MediaItem& item, bool includeFile) {
            return app::MediaClipboard::copy(item, includeFile, pasteboard);
        };
        s.copyFiles = [this](const std::vector<MediaItem>& items) {
            return app::MediaClipboard::copyFiles(items, pasteboard);
        };
        s.copyString = [this](const std::string& text) { texts.push_back(text); };
        s.includeFileWithImage = [] { return true; };
        s.reveal = [this](const std::vector<Url>& files) { revealed.push_back(files); };
        s.readable = [](const std::string& path) { return ::access(path.c_str(), R_OK) == 0; };
        s.pin = [this](const MediaItem& item) { pinned.push_back(item); };
        s.recognizeText = [this](const Url& file, std::function<void(std::string)> done) {
            recognitions.emplace_back(file, std::move(done));
        };
        return s;
    }

    std::shared_ptr<app::HistoryPanelModel> makeModel() {
        auto model = app::HistoryPanelModel::create(library, services());
        model->edit = [this](const MediaItem& item) { edited.push_back(item); };
        model->restoreCard = [this](const MediaItem& item) { restored.push_back(item); };
        return model;
    }

    void settle() {
        while (background->drain() + main->drain() > 0) {
        }
    }

    // A capture file recorded in the history, `age` seconds old.
    HistoryRecord add(const std::string& name, double age = 60, MediaItem::Kind kind = MediaItem::Kind::image,
                      std::optional<double> duration = std::nullopt) {
        const std::string path = pictures + "/" + name;
        ImageBuffer buffer(8, 6);
        buffer.fill(PixelBGRA{40, 80, 120, 255});
        const auto bytes = PngCodec::encode(Image(std::move(buffer)));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        MediaItem item;
        item.id = Uuid::random();
        item.url = Url::fileURL(path);
        item.kind = kind;
        item.duration = duration;
        item.created = scheduler->clock()->now().adding(-age);
        library->record(item);
        settle();
        for (const HistoryRecord& record : library->records())
            if (record.id() == item.id) return record;
        ADD_FAILURE() << "not recorded: " << name;
        return {};
    }

    // Deletes the files behind the history's back and lets the library notice.
    void lose(const std::vector<HistoryRecord>& records) {
        for (const HistoryRecord& r : records) fs::remove(r.item.url.path());
        library->refreshAvailability();
        settle();
    }

    std::vector<std::string> clipboardFiles() const {
        std::vector<std::string> paths;
        if (!pasteboard.content()) return paths;
        for (const QUrl& url : pasteboard.content()->urls()) paths.push_back(url.toLocalFile().toStdString());
        return paths;
    }
};

inline std::vector<std::string> titles(const std::vector<app::HistoryMenuEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.title);
    return out;
}

}  // namespace capture::test
