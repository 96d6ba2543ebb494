// The history's settings section on a real library over a temporary folder: the steppers and
// their labels, the panel options, the storage figures and when they are read again, the folder,
// and clearing everything after the confirmation.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <filesystem>
#include <fstream>

#include "BriskletCapture/Library/History/HistorySettingsSection.h"
#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "Support/FakeMovieReader.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;
namespace fs = std::filesystem;

namespace {

class AnsweringAlerts : public AlertPresenter {
public:
    size_t answer = 0;
    std::vector<Alert> shown;
    size_t runModal(const Alert& alert) override {
        shown.push_back(alert);
        return answer;
    }
};

struct HistorySectionTest : ::testing::Test {
    test::TempDir dir;
    std::string support = dir.file("support");
    std::string managed = dir.file("support/Captures");
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<AnsweringAlerts> alerts = std::make_shared<AnsweringAlerts>();
    UserDefaults defaults{dir.file("defaults.json")};
    ThumbnailMemory memory;
    std::shared_ptr<MediaLibrary> library;
    std::unique_ptr<HistorySettingsSection> section;
    std::vector<std::string> opened;
    int usageReads = 0;

    void SetUp() override {
        MainActor::setExecutor(main);
        fs::create_directories(managed);
        MediaLibrary::Dependencies deps;
        deps.folder = Url::fileURL(support);
        deps.managedFolder = Url::fileURL(managed);
        deps.scheduler = scheduler;
        deps.background = background;
        deps.clock = scheduler->clock();
        deps.movies = std::make_shared<test::FakeMovieReader>();
        deps.alerts = alerts;
        deps.defaults = &defaults;
        deps.memory = &memory;
        deps.clipboardFiles = [] { return std::vector<Url>{}; };
        deps.removeFile = [](const std::string& p) { fs::remove(p); };
        deps.moveToTrash = [](const std::string& p) { fs::remove(p); };
        deps.terminate = [] {};
        library = MediaLibrary::create(std::move(deps));
        settle();
    }
    void TearDown() override {
        section.reset();
        library.reset();
        MainActor::setExecutor(nullptr);
    }
    void make() {
        section = std::make_unique<HistorySettingsSection>(HistorySettingsSection::Services{
            library, scheduler, alerts, [this](const std::string& folder) { opened.push_back(folder); }});
    }
    void settle() {
        while (background->drain() + main->drain() > 0) {
        }
    }
    void record(const std::string& name, size_t bytes) {
        const std::string path = managed + "/" + name;
        std::ofstream(path) << std::string(bytes, 'x');
        MediaItem item;
        item.id = Uuid::random();
        item.url = Url::fileURL(path);
        item.created = scheduler->clock()->now();
        library->record(item);
    }
    const HistoryPreferences& prefs() const { return library->preferences(); }
};

}  // namespace

TEST(HistorySettingsTexts, LabelsReadAsTheUserExpects) {
    EXPECT_EQ(HistorySettingsSection::retentionText(0), QStringLiteral("보존 기간: 계속 보관"));
    EXPECT_EQ(HistorySettingsSection::retentionText(30), QStringLiteral("보존 기간: 30일"));
    EXPECT_EQ(HistorySettingsSection::maxCountText(0), QStringLiteral("최대 개수: 제한 없음"));
    EXPECT_EQ(HistorySettingsSection::maxCountText(500), QStringLiteral("최대 개수: 500개"));
    EXPECT_EQ(HistorySettingsSection::panelCardsText(10), QStringLiteral("간단히 보기 카드 10개"));
    const std::pair<double, const char*> scales[] = {{1.0, "100%"}, {0.8, "80%"}, {1.4, "140%"}, {1.15, "115%"}};
    for (const auto& [scale, text] : scales)
        EXPECT_EQ(HistorySettingsSection::scaleText(scale), QString::fromUtf8(text)) << scale;
    const QLocale c = QLocale::c();
    EXPECT_EQ(HistorySettingsSection::byteCount(12'300'000, c), QStringLiteral("12.3 MB")) << "decimal units";
    EXPECT_EQ(HistorySettingsSection::byteCount(999, c), QStringLiteral("999 bytes"));
}

TEST_F(HistorySectionTest, SteppersMoveByTheirStepsWithinTheirRanges) {
    make();
    SettingsBlocks::Stepper* retention = section->retentionStepper();
    SettingsBlocks::Stepper* count = section->maxCountStepper();
    EXPECT_EQ(retention->text(), QStringLiteral("보존 기간: 30일"));
    EXPECT_EQ(count->text(), QStringLiteral("최대 개수: 500개"));

    HistoryPreferences p = prefs();
    p.retentionDays = 1;
    p.maxCount = 50;
    library->setPreferences(p);
    EXPECT_EQ(retention->text(), QStringLiteral("보존 기간: 1일")) << "the section follows the library";
    retention->stepDown();
    EXPECT_EQ(prefs().retentionDays, 0);
    EXPECT_EQ(retention->text(), QStringLiteral("보존 기간: 계속 보관"));
    retention->stepDown();
    EXPECT_EQ(prefs().retentionDays, 0);
    count->stepDown();
    EXPECT_EQ(prefs().maxCount, 0);
    EXPECT_EQ(count->text(), QStringLiteral("최대 개수: 제한 없음"));
    count->stepUp();
    EXPECT_EQ(prefs().maxCount, 50) << "steps of 50";

    p = prefs();
    p.retentionDays = 90;
    p.maxCount = 1000;
    library->setPreferences(p);
    retention->stepUp();
    count->stepUp();
    EXPECT_EQ(prefs().retentionDays, 90);
    EXPECT_EQ(prefs().maxCount, 1000);

    SettingsBlocks::Stepper* cards = section->cardsStepper();
    for (int i = 0; i < 30; ++i) cards->stepUp();
    EXPECT_EQ(prefs().panelCards, 20);
    for (int i = 0; i < 30; ++i) cards->stepDown();
    EXPECT_EQ(prefs().panelCards, 3);
    EXPECT_EQ(cards->text(), QStringLiteral("간단히 보기 카드 3개"));
    EXPECT_EQ(HistoryPreferences::current(defaults), prefs()) << "the library saved every change";
}

TEST_F(HistorySectionTest, PanelOptionsWriteTheLibrarysPreferences) {
    make();
    section->enabledToggle()->click();
    EXPECT_FALSE(prefs().enabled);
    section->floatingToggle()->click();
    EXPECT_FALSE(prefs().floatingPanel);
    section->openAtLaunchToggle()->click();
    EXPECT_TRUE(prefs().openAtLaunch);
    EXPECT_EQ(section->positionPicker()->itemText(1), QStringLiteral("아래 가운데"));
    section->positionPicker()->setCurrentIndex(1);
    emit section->positionPicker()->activated(1);
    EXPECT_EQ(prefs().panelPosition, HistoryPreferences::PanelPosition::bottom);
    emit section->stylePicker()->activated(1);
    EXPECT_EQ(prefs().panelStyle, HistoryPreferences::PanelStyle::solid);
    ASSERT_EQ(section->filterPicker()->count(), 4);
    EXPECT_EQ(section->filterPicker()->itemText(2), QStringLiteral("동영상"));
    emit section->filterPicker()->activated(3);
    EXPECT_EQ(prefs().defaultFilter, HistoryKindFilter::gif);
    section->scaleSlider()->setValue(section->scaleSlider()->maximum());
    EXPECT_DOUBLE_EQ(prefs().panelScale, 1.4);
    EXPECT_EQ(section->scaleLabel()->text(), QStringLiteral("140%"));
    section->scaleSlider()->setValue(0);
    EXPECT_DOUBLE_EQ(prefs().panelScale, 0.8);
}

TEST_F(HistorySectionTest, FiguresShowOnceReadAndAgainWhenTheNumberOfRecordsChanges) {
    make();
    EXPECT_EQ(section->totalLabel()->text(), QStringLiteral("계산하는 중…"));
    EXPECT_FALSE(section->usage());
    settle();
    ASSERT_TRUE(section->usage());
    EXPECT_TRUE(section->totalLabel()->text().startsWith(QStringLiteral("모두 ")));
    EXPECT_TRUE(section->detailLabel()->text().startsWith(QStringLiteral("미리보기 ")));
    EXPECT_TRUE(section->detailLabel()->text().contains(QStringLiteral(" · 임시 캡처 ")));
    EXPECT_EQ(section->usage()->temporaryCaptures, 0);

    record("Shot.png", 20000);
    EXPECT_EQ(section->usage()->temporaryCaptures, 0) << "the old figures stay while new ones are read";
    settle();
    EXPECT_GE(section->usage()->temporaryCaptures, 20000);
    EXPECT_TRUE(section->clearButton()->isEnabled());

    // Shown again (the user comes back to the pane), it reads them again.
    section->show();
    section->hide();
    std::ofstream(managed + "/Other.bin") << std::string(9000, 'x');
    const int64_t shown = section->usage()->temporaryCaptures;
    section->show();
    settle();
    EXPECT_GE(section->usage()->temporaryCaptures, shown + 9000);
}

TEST_F(HistorySectionTest, ClearingAllAsksFirstShowsTheOutcomeAndRereadsTheFiguresLater) {
    make();
    EXPECT_FALSE(section->clearButton()->isEnabled()) << "nothing to clear";
    record("One.png", 5000);
    record("Two.png", 5000);
    settle();
    ASSERT_TRUE(section->clearButton()->isEnabled());
    const MediaLibrary::StorageUsage before = *section->usage();
    EXPECT_GE(before.temporaryCaptures, 10000);

    alerts->answer = 1;  // "취소"
    section->clearButton()->click();
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].message, "기록을 모두 지울까요?");
    EXPECT_EQ(alerts->shown[0].buttons, (std::vector<std::string>{"모두 지우기", "취소"}));
    EXPECT_EQ(library->records().size(), 2u);
    EXPECT_TRUE(section->messageLabel()->isHidden());
    settle();
    EXPECT_EQ(*section->usage(), before) << "cancelling leaves the figures";

    alerts->answer = 0;
    section->clearButton()->click();
    EXPECT_TRUE(library->records().empty());
    EXPECT_EQ(section->message(), QStringLiteral("기록을 모두 지웠어요."));
    EXPECT_FALSE(section->messageLabel()->isHidden());
    EXPECT_FALSE(section->clearButton()->isEnabled());
    settle();  // the record count's change reads the figures at once
    const int64_t cleared = section->usage()->temporaryCaptures;
    // Something lands in the folder afterwards: only the read 0.6 s after the clearing sees it.
    std::ofstream(managed + "/Late.bin") << std::string(7777, 'x');
    scheduler->advance(0.5);
    settle();
    EXPECT_EQ(section->usage()->temporaryCaptures, cleared);
    scheduler->advance(0.1);
    settle();
    // The unsaved captures went with the history, young as they are, and the late file is seen.
    EXPECT_FALSE(std::filesystem::exists(managed + "/One.png"));
    EXPECT_FALSE(std::filesystem::exists(managed + "/Two.png"));
    EXPECT_NE(section->usage()->temporaryCaptures, cleared);
    EXPECT_GE(section->usage()->temporaryCaptures, 7777);
}

TEST_F(HistorySectionTest, TheFolderIsMadeThenOpened) {
    fs::remove_all(support + "/Thumbnails");
    make();
    fs::remove_all(support);
    section->openFolderButton()->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(fs::path(opened[0]), fs::path(support));
    EXPECT_TRUE(fs::is_directory(support));
}

TEST_F(HistorySectionTest, TheSettingsWindowListsTheHistoryPaneWithAHistory) {
    SettingsStore store("history", CapturePreferences::box(defaults).load(), &defaults);
    auto listed = [&](std::shared_ptr<MediaLibrary> history) {
        SettingsServices services;
        services.store = &store;
        services.library = std::move(history);
        services.login = std::make_shared<platform::XdgAutostart>(dir.file("autostart"));
        services.notificationStatus = [](std::function<void(SystemNotifier::AuthorizationStatus)> done) {
            done(SystemNotifier::AuthorizationStatus::denied);
        };
        services.recognitionLanguages = [] { return std::vector<std::string>{}; };
        auto view = std::make_unique<CaptureSettingsView>(std::move(services));
        const bool button = view->paneButton("history") != nullptr;
        const bool shown = view->shownPane() == "history" && view->pane<HistorySettingsSection>() != nullptr;
        EXPECT_EQ(view->header(), QStringLiteral("기록"));
        return std::pair{button, shown};
    };
    EXPECT_EQ(listed(library), std::pair(true, true));
    EXPECT_EQ(listed(nullptr), std::pair(false, false)) << "without a history the general pane stands in";
}
