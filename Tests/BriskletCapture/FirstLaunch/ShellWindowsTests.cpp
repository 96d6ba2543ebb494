#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <filesystem>

#include "BriskletCapture/Services/DocumentWindows.h"
#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Shell/ShortcutSheetView.h"
#include "BriskletCapture/Shell/WhatsNewView.h"
#include "BriskletCapture/Widgets/ToggleSwitch.h"
#include "FirstLaunchFixture.h"
#include "Support/FakeAppServices.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;
using Kind = WhatsNewContent::Kind;

namespace {

struct FakeRevealer : FileRevealer {
    std::vector<Url> revealed;
    void reveal(const Url& file, std::function<void(bool)> done) override {
        revealed.push_back(file);
        if (done) done(true);
    }
};

class ShellWindowsTest : public test::FirstLaunchTest {
protected:
    std::shared_ptr<test::FakeAlerts> alerts = std::make_shared<test::FakeAlerts>();
    std::shared_ptr<FakeRevealer> revealer = std::make_shared<FakeRevealer>();
    std::function<bool(const std::string&)> running = [](const std::string&) { return false; };
    std::shared_ptr<ShellWindows> windows;

    void SetUp() override {
        FirstLaunchTest::SetUp();
        std::vector<GlobalShortcuts::Entry> entries = {
            entry("capture.area", "영역 캡처", 21),
            entry("capture.screen", "전체 화면 캡처", 20),
            entry("record.screen", "화면 녹화", 23, "녹화"),
            entry("record.pause", "녹화 일시 정지", 35, "녹화", true),
            entry("history.open", "캡처 기록", 4, "기록"),
        };
        shortcuts->setup(entries);
    }
    ShellWindows& shell() {
        if (!windows) {
            ShellWindows::Dependencies d = shellDependencies();
            d.alerts = alerts;
            d.revealer = revealer;
            d.programRunning = [this](const std::string& name) { return running(name); };
            windows = ShellWindows::create(std::move(d));
        }
        return *windows;
    }
    std::vector<std::string> reportFiles() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(diagnostics.folder() + "/Reports", ec))
            names.push_back(entry.path().filename().string());
        return names;
    }
    static std::vector<Kind> kinds(const WhatsNewContent& content) {
        std::vector<Kind> out;
        for (const auto& row : content.rows) out.push_back(row.kind);
        return out;
    }
};

}  // namespace

TEST_F(ShellWindowsTest, OnboardingWindowIsEightyFivePercentOfTheScreenWithinLimits) {
    struct Case {
        std::optional<QSizeF> visible;
        QSizeF expected;
    } cases[] = {
        {QSizeF(1440, 875), QSizeF(1200, 743.75)}, {QSizeF(800, 600), QSizeF(700, 510)},
        {std::nullopt, QSizeF(1088, 680)},         {QSizeF(3840, 2160), QSizeF(1200, 800)},
        {QSizeF(1000, 700), QSizeF(850, 595)},
    };
    for (const Case& c : cases) EXPECT_EQ(ShellWindows::onboardingSize(c.visible), c.expected);

    shell().showOnboarding();
    QWidget* window = shell().table().window(ShellWindows::kOnboardingId);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("브리스클릿 캡처 시작하기"));
    EXPECT_EQ(window->size(), QSize(1200, 744));  // whole logical pixels
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(shell().table().regularPolicy());

    // A second request replaces the window with a fresh one at the first step.
    shell().onboardingView()->primaryButton()->click();
    ASSERT_EQ(shell().onboardingView()->step(), 1);
    shell().showOnboarding();
    settle();
    EXPECT_EQ(shell().table().ids(), std::vector<std::string>{ShellWindows::kOnboardingId});
    EXPECT_NE(shell().table().window(ShellWindows::kOnboardingId), window);
    EXPECT_EQ(shell().onboardingView()->step(), 0);
}

TEST_F(ShellWindowsTest, FinishingWithShortcutsOffStoresItAndRegistersNoKey) {
    ASSERT_FALSE(backend->live.empty());
    shell().showOnboarding();
    OnboardingView* view = shell().onboardingView();
    ASSERT_NE(view, nullptr);
    while (view->step() < 2) view->primaryButton()->click();
    view->shortcutToggle()->click();
    while (view->step() < 4) view->primaryButton()->click();
    view->primaryButton()->click();
    settle();

    EXPECT_TRUE(defaults.boolean(ShellWindows::kOnboardingDoneKey));
    EXPECT_FALSE(CapturePreferences::box(defaults).load().useShortcuts);
    EXPECT_TRUE(backend->live.empty());
    EXPECT_FALSE(shell().table().contains(ShellWindows::kOnboardingId));
    EXPECT_FALSE(shell().table().regularPolicy());  // the last window closed

    // Running it again and finishing without touching the toggle turns the keys back on.
    shell().showOnboarding();
    view = shell().onboardingView();
    while (view->step() < 4) view->primaryButton()->click();
    view->primaryButton()->click();
    EXPECT_TRUE(CapturePreferences::box(defaults).load().useShortcuts);
    EXPECT_TRUE(backend->holds(21, 0x300));
}

TEST_F(ShellWindowsTest, ClosingOnboardingAnyOtherWayFinishesNothing) {
    shell().showOnboarding();
    shell().table().window(ShellWindows::kOnboardingId)->close();
    settle();
    EXPECT_FALSE(shell().table().contains(ShellWindows::kOnboardingId));
    EXPECT_FALSE(defaults.boolean(ShellWindows::kOnboardingDoneKey));
    EXPECT_TRUE(CapturePreferences::box(defaults).load().useShortcuts);
    EXPECT_FALSE(backend->live.empty());
}

// Onboarding and the editors share one table, so an editor closing while onboarding is still
// open leaves the application a regular one.
TEST_F(ShellWindowsTest, ClosingAnEditorBesideOnboardingKeepsTheApplicationRegular) {
    test::TempDir dir;
    QImage image(QSize(8, 6), QImage::Format_ARGB32);
    image.fill(Qt::red);
    const std::string path = dir.file("shot.png");
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));

    AppBus bus;
    auto table = std::make_shared<WindowTable>();
    auto documents = std::make_shared<DocumentWindows>(bus, table);
    auto opening = std::make_shared<ManualExecutor>();
    documents->openingWork = documents->mainThread = opening;
    ShellWindows::Dependencies d = shellDependencies();
    d.table = table;
    d.documents = documents;
    windows = ShellWindows::create(std::move(d));

    shell().showOnboarding();
    shell().openImageEditor({Url::fileURL(path)});
    opening->drain();
    const std::string imageId = DocumentWindows::imageWindowId(Url::fileURL(path));
    ASSERT_NE(table->window(imageId), nullptr);
    EXPECT_EQ(table->ids(), (std::vector<std::string>{imageId, ShellWindows::kOnboardingId}));

    table->window(imageId)->close();
    settle();
    EXPECT_TRUE(table->contains(ShellWindows::kOnboardingId));
    EXPECT_TRUE(table->regularPolicy()) << "onboarding is still open";
    EXPECT_EQ(documents->activationPolicy(), ActivationPolicy::regular);

    table->window(ShellWindows::kOnboardingId)->close();
    settle();
    EXPECT_TRUE(table->ids().empty());
    EXPECT_FALSE(table->regularPolicy());
    EXPECT_EQ(documents->activationPolicy(), ActivationPolicy::accessory);
}

TEST_F(ShellWindowsTest, EditorsOpenedThroughTheShellAreReportedToItsListener) {
    test::TempDir dir;
    QImage image(QSize(8, 6), QImage::Format_ARGB32);
    image.fill(Qt::blue);
    const std::string path = dir.file("edit.png");
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));

    AppBus bus;
    auto table = std::make_shared<WindowTable>();
    ShellWindows::Dependencies d = shellDependencies();
    d.table = table;
    auto documents = std::make_shared<DocumentWindows>(bus, table);
    auto opening = std::make_shared<ManualExecutor>();
    documents->openingWork = documents->mainThread = opening;
    d.documents = documents;
    windows = ShellWindows::create(std::move(d));
    std::vector<std::string> heard;
    shell().editorOpened = [&](const Url& file) { heard.push_back("opened " + file.lastPathComponent()); };
    shell().editorClosed = [&](const Url& file) { heard.push_back("closed " + file.lastPathComponent()); };

    shell().openImageEditor({Url::fileURL(path)});
    opening->drain();
    table->window(DocumentWindows::imageWindowId(Url::fileURL(path)))->close();
    settle();
    EXPECT_EQ(heard, (std::vector<std::string>{"opened edit.png", "closed edit.png"}));
}

TEST_F(ShellWindowsTest, WhatsNewRowsFollowConflictsFailuresAndRunningPrograms) {
    using Rows = std::vector<Kind>;
    const Rows plain = {Kind::title, Kind::feature, Kind::feature, Kind::feature, Kind::feature, Kind::hint};
    EXPECT_EQ(kinds(WhatsNewContent::make("2.0", {}, {}, "")), plain);

    const WhatsNewContent all = WhatsNewContent::make(
        "2.0", {"화면을 파일로 저장", "선택 영역을 파일로 저장"}, {"영역 캡처", "창 캡처"}, "Flameshot");
    EXPECT_EQ(kinds(all), (Rows{Kind::title, Kind::feature, Kind::feature, Kind::feature, Kind::feature,
                                Kind::systemConflict, Kind::failedKeys, Kind::otherApp, Kind::hint}));
    EXPECT_EQ(all.rows[0].text, "브리스클릿 캡처 2.0");
    EXPECT_EQ(all.rows[5].text,
              "지금은 데스크톱의 스크린샷 단축키가 Ctrl+Shift+3·4·5를 먼저 가져가요. 데스크톱 설정의 키보드 "
              "단축키에서 화면을 파일로 저장·선택 영역을 파일로 저장 단축키를 꺼 주세요.");
    EXPECT_EQ(all.rows[6].text,
              "다른 앱이 이미 쓰고 있어 켜지 못한 단축키: 영역 캡처, 창 캡처. 그 앱의 단축키를 끄고 "
              "브리스클릿 캡처를 "
              "다시 켜 주세요.");
    EXPECT_EQ(all.rows[7].text,
              "Flameshot가 켜져 있으면 Ctrl+Shift 숫자 키를 먼저 가져갈 수 있어요. Flameshot 설정 › 단축키에서 "
              "같은 키를 꺼 주세요.");

    // Through the window: nothing collides, nothing failed, nothing else runs.
    shell().showWhatsNew("2.0.1");
    QWidget* window = shell().table().window(ShellWindows::kWhatsNewId);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("새 기능"));
    EXPECT_EQ(window->size(), QSize(540, 360));
    auto* view = window->findChild<WhatsNewView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(kinds(view->content()), plain);
    EXPECT_EQ(view->content().rows[0].text, "브리스클릿 캡처 2.0.1");
    EXPECT_TRUE(window->findChildren<QAbstractButton*>().empty());

    // Now the desktop takes ⇧⌘4, another program holds our ⇧⌘3, and ksnip runs.
    systemKeys[2].enabled = true;
    backend->heldElsewhere.insert({20, 0x300});
    shortcuts->registerKeys();
    std::vector<std::string> asked;
    running = [&](const std::string& name) {
        asked.push_back(name);
        return name == "ksnip";
    };
    shell().showWhatsNew("2.0.1");
    settle();
    view = shell().table().window(ShellWindows::kWhatsNewId)->findChild<WhatsNewView*>();
    EXPECT_EQ(asked, (std::vector<std::string>{"flameshot", "ksnip"}));
    EXPECT_EQ(kinds(view->content()),
              (Rows{Kind::title, Kind::feature, Kind::feature, Kind::feature, Kind::feature,
                    Kind::systemConflict, Kind::failedKeys, Kind::otherApp, Kind::hint}));
    EXPECT_NE(view->content().rows[5].text.find("선택 영역을 파일로 저장 단축키를"), std::string::npos);
    EXPECT_NE(view->content().rows[6].text.find(": 전체 화면 캡처."), std::string::npos);
    EXPECT_EQ(view->content().rows[7].text.rfind("ksnip가 켜져 있으면", 0), 0u);
    auto buttons = view->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("키보드 단축키 설정 열기"));
    buttons[0]->click();
    EXPECT_EQ(keyboardSettingsOpened, 1);
    EXPECT_EQ(shell().table().ids(), std::vector<std::string>{ShellWindows::kWhatsNewId});
}

TEST_F(ShellWindowsTest, ReportOfferMakesAReportOnlyWhenAskedAndShowsIt) {
    diagnostics.log(Diagnostics::Level::info, "app", "launch 2.0.1 (88)", clock->now());
    diagnostics.flush();

    alerts->answer = 1;  // "닫기"
    shell().offerReport();
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].message, "지난번에 브리스클릿 캡처가 예기치 않게 종료됐어요");
    EXPECT_EQ(alerts->alerts[0].informativeText,
              "진단 로그를 묶어 문제 보고 파일을 만들 수 있어요. 파일은 자동으로 보내지 않아요.");
    EXPECT_EQ(alerts->alerts[0].buttons, (std::vector<std::string>{"문제 보고 만들기", "닫기"}));
    EXPECT_TRUE(reportFiles().empty());
    EXPECT_TRUE(revealer->revealed.empty());

    alerts->answer = 0;  // "문제 보고 만들기"
    shell().offerReport();
    const std::vector<std::string> files = reportFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::filesystem::path(files[0]).extension(), ".zip");
    ASSERT_EQ(revealer->revealed.size(), 1u);
    EXPECT_EQ(revealer->revealed[0], Url::fileURL(diagnostics.folder() + "/Reports/" + files[0]));
    EXPECT_TRUE(notices.empty());
}

TEST_F(ShellWindowsTest, AReportThatCannotBeMadeIsANoticeAndRevealsNothing) {
    // The log folder is a file: no Reports folder can be made in it.
    test::TempDir other;
    const std::string blocked = other.write("Logs", "not a folder");
    Diagnostics broken(blocked, "UTC");
    ShellWindows::Dependencies d = shellDependencies();
    d.diagnostics = &broken;
    d.revealer = revealer;
    auto failing = ShellWindows::create(std::move(d));
    failing->makeReport();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "문제 보고 파일을 만들지 못했어요");
    EXPECT_TRUE(notices[0].second && !notices[0].second->empty());
    EXPECT_TRUE(revealer->revealed.empty());
}

TEST_F(ShellWindowsTest, SettingsOpenOnTheirLastPaneAndTheFolderChoiceReachesTheStore) {
    defaults.setString(ShellWindows::kLastPaneKey, "shortcuts");
    std::vector<std::pair<bool, bool>> changes;  // (old, new) playSounds
    shell().preferencesChanged = [&](const CapturePreferences& from, const CapturePreferences& to) {
        changes.emplace_back(from.playSounds, to.playSounds);
    };
    shell().openSettings(std::nullopt);
    EXPECT_TRUE(notices.empty());
    QWidget* window = shell().table().window(ShellWindows::kSettingsId);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("브리스클릿 캡처 설정"));
    // On the offscreen screen, narrower than 840 points, the window takes the screen's width.
    const QRect area = window->screen()->availableGeometry();
    ASSERT_LT(area.width(), 840);
    EXPECT_EQ(window->height(), 640);
    EXPECT_TRUE(area.contains(window->geometry())) << "the window opens inside the screen";
    EXPECT_EQ(window->minimumSize(), QSize(760, 540)) << "a minimum the screen holds stays";
    CaptureSettingsView* view = shell().settingsView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->shownPane(), "shortcuts");
    EXPECT_EQ(view->header(), QStringLiteral("단축키"));

    // An open window switches to the pane asked for; nothing opens twice.
    shell().openSettings(std::string("permissions"));
    EXPECT_EQ(shell().settingsView(), view);
    EXPECT_EQ(view->shownPane(), "permissions");
    EXPECT_EQ(defaults.string(ShellWindows::kLastPaneKey), std::string("permissions"));

    // A change in the window is applied to the running system through the shell.
    view->store().update([](CapturePreferences& p) { p.playSounds = false; });
    EXPECT_EQ(changes, (std::vector<std::pair<bool, bool>>{{true, false}}));
    EXPECT_FALSE(CapturePreferences::box(defaults).load().playSounds);

    // The chooser stores the folder itself; the store then shows it and reports it.
    folder->choice = Url::fileURL(dir.file("picked"));
    shell().chooseCaptureFolder();
    EXPECT_EQ(folder->chooses, 1);
    EXPECT_EQ(view->store().preferences().folder, Url::fileURL(dir.file("picked")));
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(CapturePreferences::box(defaults).load().playSounds, false) << "the chooser keeps the other fields";

    // Closed and opened again: the same pane, the current values.
    shell().table().close(ShellWindows::kSettingsId);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shell().settingsView(), nullptr);
    shell().chooseCaptureFolder();
    EXPECT_EQ(folder->chooses, 1) << "no chooser without the window";
    shell().openSettings(std::nullopt);
    ASSERT_NE(shell().settingsView(), nullptr);
    EXPECT_EQ(shell().settingsView()->shownPane(), "permissions");
    EXPECT_FALSE(shell().settingsView()->store().preferences().playSounds);
}

TEST_F(ShellWindowsTest, ShortcutSheetTogglesAndListsEffectiveKeysByGroup) {
    // capture.screen cleared, capture.area moved, history's only key cleared.
    storeOverrides(
        R"({"capture.screen":{},"capture.area":{"shortcut":{"key":0,"modifiers":6144,"character":"A"}},)"
        R"("history.open":{}})");
    shortcuts->setup({entry("capture.area", "영역 캡처", 21), entry("capture.screen", "전체 화면 캡처", 20),
                      entry("record.screen", "화면 녹화", 23, "녹화"),
                      entry("record.pause", "녹화 일시 정지", 35, "녹화", true),
                      entry("history.open", "캡처 기록", 4, "기록")});

    using Row = ShortcutSheetView::Row;
    const std::vector<ShortcutSheetView::Group> expected = {
        {"캡처", {Row{"영역 캡처", "Super+Alt+A"}}},
        {"녹화",
         {Row{"화면 녹화", "Ctrl+Shift+5"}, Row{"녹화 일시 정지", "Ctrl+Shift+P"}}},  // session-only keys too
        {"기록", {}},
    };
    shell().showShortcutSheet();
    QWidget* window = shell().table().window(ShellWindows::kShortcutsId);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("단축키 목록"));
    EXPECT_EQ(window->size(), QSize(560, 520));
    auto* sheet = window->findChild<ShortcutSheetView*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->groupData(), expected);
    // A group without rows shows nothing, not even its title.
    EXPECT_EQ(sheet->sectionTitles(),
              (std::vector<std::string>{"캡처", "녹화", "선택 화면 안", "카드 위에서"}));

    shell().showShortcutSheet();
    settle();
    EXPECT_FALSE(shell().table().contains(ShellWindows::kShortcutsId));

    // A fresh sheet takes the keys as they are now; with every key cleared only the fixed lists remain.
    storeOverrides(
        R"({"capture.area":{},"capture.screen":{},"record.screen":{},"record.pause":{},"history.open":{}})");
    shortcuts->setup({entry("capture.area", "영역 캡처", 21), entry("capture.screen", "전체 화면 캡처", 20),
                      entry("record.screen", "화면 녹화", 23, "녹화"),
                      entry("record.pause", "녹화 일시 정지", 35, "녹화", true),
                      entry("history.open", "캡처 기록", 4, "기록")});
    shell().showShortcutSheet();
    sheet = shell().table().window(ShellWindows::kShortcutsId)->findChild<ShortcutSheetView*>();
    EXPECT_EQ(sheet->sectionTitles(), (std::vector<std::string>{"선택 화면 안", "카드 위에서"}));
    const auto labels = sheet->findChildren<QLabel*>();
    EXPECT_EQ(labels.size(),
              2 + 2 * (ShortcutSheetView::selectionKeys().size() + ShortcutSheetView::cardKeys().size()));
}

TEST_F(ShellWindowsTest, EveryShownTextNamesPcKeysAndTheTray) {
    // Glyphs of Mac keys and places a Linux desktop does not have, anywhere the windows show text.
    const std::vector<std::string> foreign = {"⌘", "⌥", "⌃", "⇧", "↩", "macOS", "메뉴 막대",
                                              "Liquid Glass", "Meta"};
    auto shownTexts = [](QWidget* window) {
        std::vector<std::string> texts;
        for (QLabel* label : window->findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            texts.push_back(button->text().toStdString());
        return texts;
    };
    systemKeys[2].enabled = true;  // a conflict row and the onboarding warning, too
    shortcuts->registerKeys();
    running = [](const std::string& name) { return name == "ksnip"; };

    shell().showOnboarding();
    shell().showWhatsNew("2.0");
    shell().showShortcutSheet();
    std::vector<std::string> texts;
    for (const char* id : {ShellWindows::kOnboardingId, ShellWindows::kWhatsNewId, ShellWindows::kShortcutsId}) {
        QWidget* window = shell().table().window(id);
        ASSERT_NE(window, nullptr) << id;
        for (std::string& text : shownTexts(window)) texts.push_back(std::move(text));
    }
    for (const ShortcutSheetView::Row& row : ShortcutSheetView::selectionKeys()) texts.push_back(row.second);
    for (const ShortcutSheetView::Row& row : ShortcutSheetView::cardKeys()) texts.push_back(row.second);
    texts.push_back(OnboardingView::shortcutStepText());
    texts.push_back(OnboardingView::doneShortcutText());
    for (const std::string& text : texts)
        for (const std::string& word : foreign) EXPECT_EQ(text.find(word), std::string::npos) << text;

    EXPECT_EQ(OnboardingView::doneShortcutText(),
              "영역 캡처 Ctrl+Shift+4 · 전체 화면 Ctrl+Shift+3 · 녹화 Ctrl+Shift+5 · 단축키 목록 Super+Alt+K");
    const std::vector<ShortcutSheetView::Row> cards = ShortcutSheetView::cardKeys();
    EXPECT_EQ(cards[0].second, "Ctrl+C");
    EXPECT_EQ(cards[6].second, "Ctrl+Backspace");
    EXPECT_EQ(ShortcutSheetView::selectionKeys()[5].second, "Ctrl+스크롤");
}

TEST_F(ShellWindowsTest, WhatsNewIsTallEnoughForEveryWrappedWarning) {
    // Every warning row at once: a desktop key, a key held elsewhere, another capture program.
    systemKeys[2].enabled = true;
    backend->heldElsewhere.insert({20, 0x300});
    shortcuts->registerKeys();
    running = [](const std::string& name) { return name == "ksnip"; };
    shell().showWhatsNew("2.0.1");
    QWidget* window = shell().table().window(ShellWindows::kWhatsNewId);
    ASSERT_NE(window, nullptr);
    window->show();
    settle();
    EXPECT_EQ(window->width(), 540);
    EXPECT_GT(window->height(), 360) << "the rows do not fit the old fixed height";
    size_t wrapped = 0;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->wordWrap() || label->text().isEmpty()) continue;
        ++wrapped;
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        EXPECT_LE(label->geometry().bottom(), label->parentWidget()->height());
    }
    EXPECT_GE(wrapped, 8u);
}
