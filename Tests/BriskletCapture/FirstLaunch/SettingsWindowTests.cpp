// The settings window: its store, the pane list and search, the router, and the general, tray,
// shortcut and permission panes, on fakes.
#include <sys/stat.h>
#include <unistd.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>
#include <fstream>

#include "BriskletCapture/Services/ActionRegistry.h"
#include "BriskletCapture/Services/CommandTable.h"
#include "BriskletCapture/Services/WindowTable.h"
#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Shell/PermissionRow.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "BriskletCapture/Widgets/ToggleSwitch.h"
#include "FirstLaunchFixture.h"

using namespace capture;
using namespace capture::app;

namespace {

std::vector<std::string> ids(const std::vector<PaneItem>& panes) {
    std::vector<std::string> out;
    for (const PaneItem& p : panes) out.push_back(p.id);
    return out;
}

struct FakeLogin : platform::LoginItem {
    bool state = false;
    bool staysOff = false;    // the call succeeds but the desktop does not start it
    std::string failure;      // the call throws this
    int calls = 0;
    bool enabled() override { return state; }
    void setEnabled(bool on) override {
        ++calls;
        if (!failure.empty()) throw std::runtime_error(failure);
        state = on && !staysOff;
    }
};

class SettingsWindowTest : public test::FirstLaunchTest {
protected:
    std::shared_ptr<FakeLogin> login = std::make_shared<FakeLogin>();
    ActionRegistry registry;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<CaptureSettingsView> view;
    std::vector<std::pair<CapturePreferences, CapturePreferences>> reported;
    int saves = 0;
    std::function<void()> checkUpdates;  // unset: no updater in this build

    void SetUp() override {
        FirstLaunchTest::SetUp();
        defaults.addObserver([this](const std::string& key) { saves += key == CapturePreferences::kDefaultsKey; });
    }

    void open(const std::string& pane = "general") {
        store = std::make_unique<SettingsStore>(pane, CapturePreferences::box(defaults).load(), &defaults);
        store->onPreferencesChange = [this](const CapturePreferences& from, const CapturePreferences& to) {
            reported.emplace_back(from, to);
        };
        SettingsServices s;
        s.store = store.get();
        s.shortcuts = shortcuts.get();
        s.permissions = permissions.get();
        s.captureFolder = folder;
        s.login = login;
        s.registry = &registry;
        s.notificationsAvailable = [] { return true; };
        s.notificationStatus = [this](std::function<void(SystemNotifier::AuthorizationStatus)> done) {
            done(notificationState);
        };
        s.systemShortcuts = [this] { return systemKeys; };
        s.openKeyboardSettings = [this] { ++keyboardSettingsOpened; };
        s.supportFolder = dir.file("support");
        s.version = "2.0.1 (88)";
        s.checkUpdates = checkUpdates;
        view = std::make_unique<CaptureSettingsView>(std::move(s));
    }

    void useCommandTable() {
        auto entries = CommandTable::hotKeyEntries(CommandTable::build(std::make_shared<CommandTargets>()));
        shortcuts->setup(entries);
    }

    bool key(QWidget& target, int qtKey, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers);
        return QApplication::sendEvent(&target, &event) && event.isAccepted();
    }
};

}  // namespace

// MARK: store

TEST_F(SettingsWindowTest, TheStoreReportsOldAndNewSavesOnceAndIgnoresEqualValues) {
    open();
    std::vector<std::string> panes;
    store->onPaneChange = [&](const std::string& pane) { panes.push_back(pane); };
    int paneWrites = 0;
    defaults.addObserver([&](const std::string& key) { paneWrites += key == SettingsStore::kLastPaneKey; });

    const CapturePreferences initial = store->preferences();
    CapturePreferences first = initial;
    first.playSounds = false;
    CapturePreferences second = first;
    second.appearance = "dark";
    store->setPreferences(initial);
    EXPECT_EQ(saves, 0) << "an equal value is neither saved nor reported";
    store->setPreferences(first);
    store->setPreferences(first);
    store->setPreferences(second);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].first, initial);
    EXPECT_EQ(reported[0].second, first);
    EXPECT_EQ(reported[1].first, first);
    EXPECT_EQ(reported[1].second, second);
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(CapturePreferences::box(defaults).load(), second);

    store->setPane("general");
    EXPECT_EQ(paneWrites, 0) << "the pane shown already is not written";
    EXPECT_TRUE(panes.empty());
    store->setPane("menubar");
    store->setPane("menubar");
    EXPECT_EQ(paneWrites, 1);
    EXPECT_EQ(panes, std::vector<std::string>{"menubar"});
    EXPECT_EQ(SettingsStore::storedPane(defaults), "menubar");
}

TEST_F(SettingsWindowTest, AChangeInTheWindowKeepsWhatOtherWritersStoredAndTheWindowShowsIt) {
    // Onboarding, the tray's desktop-icon toggle, the area selection and the folder chooser write
    // the same stored value while the window is open, before or after it heard of them.
    for (const bool heardFirst : {true, false}) {
        SCOPED_TRACE(heardFirst ? "heard before the change" : "change before hearing");
        CapturePreferences::box(defaults).save(CapturePreferences());
        open();
        reported.clear();
        auto* general = view->pane<GeneralSettingsPane>();
        ASSERT_NE(general, nullptr);
        ASSERT_TRUE(general->diagnosticsToggle()->isChecked());
        const Url elsewhere = Url::fileURL(dir.file("elsewhere"));
        CapturePreferences::update(defaults, [&](CapturePreferences& p) {
            p.diagnostics = false;
            p.hideDesktopIcons = true;
            p.lastRatio = SelectionRatio(16, 9);
            p.customSizes = {Size{640, 480}};
            p.folder = elsewhere;
        });
        if (heardFirst) {
            settle();
            EXPECT_FALSE(store->preferences().diagnostics);
            EXPECT_FALSE(general->diagnosticsToggle()->isChecked()) << "the window shows the stored value";
        }
        general->soundsToggle()->click();
        const CapturePreferences stored = CapturePreferences::box(defaults).load();
        EXPECT_FALSE(stored.playSounds);
        EXPECT_FALSE(stored.diagnostics);
        EXPECT_TRUE(stored.hideDesktopIcons);
        EXPECT_EQ(stored.lastRatio, SelectionRatio(16, 9));
        EXPECT_EQ(stored.customSizes, std::vector<Size>{(Size{640, 480})});
        EXPECT_EQ(stored.folder, elsewhere);
        EXPECT_EQ(store->preferences(), stored);
        settle();
        EXPECT_EQ(store->preferences(), stored);
        EXPECT_FALSE(general->diagnosticsToggle()->isChecked());
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].second, stored);
        if (heardFirst) {
            CapturePreferences before = stored;
            before.playSounds = true;
            EXPECT_EQ(reported[0].first, before) << "only the window's own change is reported as one";
        }
        // A value that leaves out an optional removes it from what is stored as well.
        store->update([](CapturePreferences& p) { p.lastFixedSize = Size{300, 200}; });
        store->update([](CapturePreferences& p) { p.lastFixedSize.reset(); });
        EXPECT_FALSE(CapturePreferences::box(defaults).load().lastFixedSize);
        view.reset();
        store.reset();
    }
}

TEST_F(SettingsWindowTest, StoredPaneIsGeneralWhenAbsent) {
    EXPECT_EQ(SettingsStore::storedPane(defaults), "general");
}

// MARK: panes and search

TEST(SettingsSearch, MatchesTitlesAndKeywordsTrimmedAndCaseInsensitive) {
    struct Case {
        QString search;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {QStringLiteral(" 캡처 \t"), {"capture", "after"}},
        {QStringLiteral("r2"), {"storage"}},
        {QStringLiteral("OCR"), {"ocr"}},
        {QStringLiteral("ocr"), {"ocr"}},
        {QStringLiteral("카메라"), {"permissions", "recording"}},
        {QStringLiteral("general"), {}},  // ids are not searched
        {QStringLiteral("캡처\n"), {}},   // a line break stays part of the search
        {QStringLiteral("zzz"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(CaptureSettingsView::filteredPanes(c.search)), c.expected) << c.search.toStdString();
    EXPECT_EQ(CaptureSettingsView::filteredPanes(QStringLiteral("  ")).size(), 12u);
    EXPECT_EQ(CaptureSettingsView::paneGroups(),
              (std::vector<std::string>{"기본", "캡처·편집", "녹화·기록", "연결·저장"}));
}

TEST_F(SettingsWindowTest, TheSidebarListsTheBuiltPanesAndTheSearchFiltersThem) {
    open();
    std::vector<std::string> shown;
    for (auto& [id, button] : view->visiblePaneButtons()) shown.push_back(id);
    EXPECT_EQ(shown, (std::vector<std::string>{"general", "menubar", "shortcuts", "permissions", "capture", "after",
                                               "cards", "editor", "recording", "ocr"}))
        << "the history pane is listed only with a history";
    EXPECT_TRUE(view->paneButton("general")->isActive());
    EXPECT_TRUE(view->clearSearchButton()->isHidden());

    view->searchField()->setText(QStringLiteral("충돌"));
    ASSERT_EQ(view->visiblePaneButtons().size(), 1u);
    EXPECT_EQ(view->visiblePaneButtons()[0].first, "shortcuts");
    EXPECT_FALSE(view->clearSearchButton()->isHidden());
    EXPECT_EQ(view->shownPane(), "general") << "the selected pane stays while the search hides it";
    emit view->searchField()->returnPressed();
    EXPECT_EQ(store->pane(), "shortcuts");
    EXPECT_EQ(view->header(), QStringLiteral("단축키"));

    view->searchField()->setText(QStringLiteral("없는 말"));
    EXPECT_TRUE(view->visiblePaneButtons().empty());
    emit view->searchField()->returnPressed();
    EXPECT_EQ(store->pane(), "shortcuts") << "Return with nothing listed changes nothing";
    view->clearSearchButton()->click();
    EXPECT_EQ(view->searchField()->text(), QString());
    EXPECT_EQ(view->visiblePaneButtons().size(), 10u);

    view->paneButton("permissions")->click();
    EXPECT_EQ(store->pane(), "permissions");
    EXPECT_EQ(view->currentPane(), view->pane<PermissionSettingsPane>());
    EXPECT_TRUE(view->paneButton("permissions")->isActive());
    EXPECT_FALSE(view->paneButton("shortcuts")->isActive());
}

TEST_F(SettingsWindowTest, AnUnknownOrNotBuiltPaneShowsGeneralUnderSettings) {
    for (const std::string pane : {"nope", "storage"}) {
        open(pane);
        EXPECT_EQ(view->shownPane(), "general") << pane;
        EXPECT_EQ(view->currentPane(), view->pane<GeneralSettingsPane>());
        for (auto& [id, button] : view->visiblePaneButtons()) EXPECT_FALSE(button->isActive()) << id;
    }
    EXPECT_EQ(view->header(), QStringLiteral("저장소")) << "a known pane keeps its own title";
    open("nope");
    EXPECT_EQ(view->header(), QStringLiteral("설정"));
}

// MARK: general pane

TEST_F(SettingsWindowTest, TheUpdateButtonIsThereOnlyWithAnUpdater) {
    open();
    auto* general = view->pane<GeneralSettingsPane>();
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->findChild<QPushButton*>(QStringLiteral("checkUpdates")), nullptr);
    for (QLabel* label : general->findChildren<QLabel*>())
        EXPECT_NE(label->text(), QStringLiteral("새 버전이 나오면 자동으로 알려드려요.")) << "nothing announces updates";

    int checks = 0;
    checkUpdates = [&checks] { ++checks; };
    open();
    auto* button = view->pane<GeneralSettingsPane>()->findChild<QPushButton*>(QStringLiteral("checkUpdates"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("업데이트 확인…"));
    button->click();
    EXPECT_EQ(checks, 1);
}

TEST_F(SettingsWindowTest, GeneralPaneWritesThroughTheStoreAndShowsTheRealLoginState) {
    CapturePreferences::update(defaults, [](CapturePreferences& p) { p.appearance = "sepia"; });
    open();
    auto* general = view->pane<GeneralSettingsPane>();
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->appearanceMenu()->text(), QStringLiteral("시스템"));
    EXPECT_EQ(general->appearanceMenu()->itemTitles(),
              (std::vector<QString>{QStringLiteral("시스템"), QStringLiteral("밝게"), QStringLiteral("어둡게")}))
        << "an unknown value checks no item";
    general->appearanceMenu()->trigger(QStringLiteral("어둡게"));
    EXPECT_EQ(store->preferences().appearance, "dark");
    EXPECT_EQ(general->appearanceMenu()->text(), QStringLiteral("어둡게"));
    EXPECT_EQ(general->appearanceMenu()->itemTitles()[2], QStringLiteral("✓ 어둡게"));
    const int before = saves;
    general->appearanceMenu()->trigger(QStringLiteral("✓ 어둡게"));
    EXPECT_EQ(saves, before) << "choosing the current value again writes nothing";

    EXPECT_EQ(general->versionLabel()->text(), QStringLiteral("브리스클릿 캡처 2.0.1 (88)"));
    EXPECT_TRUE(general->previewLabel()->text().startsWith(QStringLiteral("미리보기: 브리스클릿 캡처 ")));
    EXPECT_TRUE(general->previewLabel()->text().endsWith(QStringLiteral(".png")));
    general->templateField()->setText(QStringLiteral("{kind}"));
    emit general->templateField()->textEdited(QStringLiteral("{kind}"));
    EXPECT_EQ(store->preferences().fileNameTemplate, "{kind}");
    EXPECT_FALSE(general->previewLabel()->text().contains(QStringLiteral("{kind}")));
    general->button(QStringLiteral("초기화"))->click();
    EXPECT_EQ(store->preferences().fileNameTemplate, "");
    EXPECT_TRUE(general->previewLabel()->text().startsWith(QStringLiteral("미리보기: 브리스클릿 캡처 ")));

    general->diagnosticsToggle()->click();
    EXPECT_FALSE(store->preferences().diagnostics);
    EXPECT_FALSE(general->daysStepper()->isEnabled());
    EXPECT_EQ(general->daysStepper()->minimum(), 1);
    EXPECT_EQ(general->daysStepper()->maximum(), 30);

    // The toggle shows the state read back after the call, and only a failed call shows an error.
    EXPECT_FALSE(general->loginToggle()->isChecked());
    general->loginToggle()->click();
    EXPECT_TRUE(login->state);
    EXPECT_TRUE(general->loginToggle()->isChecked());
    login->staysOff = true;
    login->state = false;
    general->loginToggle()->click();  // shown off → asks on
    EXPECT_FALSE(general->loginToggle()->isChecked());
    EXPECT_TRUE(general->errorLabel()->isHidden());
    login->failure = "로그인 항목을 만들지 못했어요: 권한이 없어요";
    general->loginToggle()->click();
    EXPECT_FALSE(general->loginToggle()->isChecked());
    EXPECT_EQ(general->errorLabel()->text(), QStringLiteral("로그인 항목을 만들지 못했어요: 권한이 없어요"));
    EXPECT_FALSE(general->errorLabel()->isHidden());
    login->failure.clear();
    login->staysOff = false;
    general->loginToggle()->click();
    EXPECT_TRUE(general->errorLabel()->isHidden()) << "a later success clears the error";
    EXPECT_EQ(login->calls, 4);
}

TEST(XdgAutostart, WritesAndRemovesTheEntryAndReadsTheDesktopsOwnChanges) {
    test::TempDir dir;
    const std::string folder = dir.file("config/autostart");
    platform::XdgAutostart login(folder, "/opt/my apps/brisklet-capture");
    EXPECT_FALSE(login.enabled());
    login.setEnabled(true);
    ASSERT_TRUE(std::filesystem::exists(login.path()));
    EXPECT_TRUE(login.enabled());
    std::ifstream in(login.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Exec=\"/opt/my apps/brisklet-capture\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos);

    // The desktop's start-up settings switch an entry off without deleting it.
    std::ofstream(login.path()) << text << "Hidden=true\n";
    EXPECT_FALSE(login.enabled());
    std::ofstream(login.path()) << "[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n";
    EXPECT_FALSE(login.enabled());
    login.setEnabled(false);
    EXPECT_FALSE(std::filesystem::exists(login.path()));
    login.setEnabled(false);  // already off: fine
    EXPECT_FALSE(login.enabled());
    // The window asks on the UI thread: a FIFO in the entry's place is no entry, not a wait.
    ASSERT_EQ(::mkfifo(login.path().c_str(), 0600), 0);
    EXPECT_FALSE(login.enabled());
    ::unlink(login.path().c_str());

    // A folder that cannot be made is a failure with its reason, and nothing is written.
    std::ofstream(dir.file("file")) << "x";
    platform::XdgAutostart blocked(dir.file("file") + "/autostart", "/bin/true");
    EXPECT_THROW(blocked.setEnabled(true), std::runtime_error);
    EXPECT_FALSE(blocked.enabled());
}

TEST(XdgAutostart, QuotesTheProgramAsTheEntryFormatAsks) {
    struct Case {
        std::string program, exec;
    };
    const Case cases[] = {
        {"/usr/bin/brisklet-capture", "Exec=\"/usr/bin/brisklet-capture\"\n"},
        {"/a/$HOME/b", "Exec=\"/a/\\\\$HOME/b\"\n"},
        {"/a/100%/b", "Exec=\"/a/100%%/b\"\n"},
        {"/a/\"q\"", "Exec=\"/a/\\\\\"q\\\\\"\"\n"},
    };
    for (const Case& c : cases) {
        const std::string text = platform::XdgAutostart::entryText(c.program);
        EXPECT_NE(text.find(c.exec), std::string::npos) << c.program << "\n" << text;
        EXPECT_TRUE(platform::XdgAutostart::entryStarts(text));
    }
}

// MARK: tray pane

TEST_F(SettingsWindowTest, TrayPaneListsMovesAndHidesCommands) {
    for (const char* id : {"capture.area", "record.pause", "capture.screen", "card.editLatest", "ocr.run"})
        registry.registerAction({id, std::string("제목 ") + id, "camera", std::nullopt, [] {}});
    // A command whose feature is not built is in no menu, so the pane has nothing to order.
    registry.registerAction({"record.screen", "화면 녹화", "record.circle", std::nullopt, [] {}, false});
    open("menubar");
    auto* pane = view->pane<MenuBarSettingsPane>();
    const std::vector<std::string> table = {"capture.area", "capture.screen", "ocr.run"};
    EXPECT_EQ(pane->rowIds(), table) << "registry order without the excluded ids";
    ASSERT_GE(pane->rows().size(), 3u);
    EXPECT_FALSE(pane->rows()[0].up->isEnabled());
    EXPECT_TRUE(pane->rows()[0].down->isEnabled());
    EXPECT_FALSE(pane->rows()[2].down->isEnabled());
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(pane->rows()[i].toggle->isChecked());

    pane->rows()[0].down->click();
    EXPECT_EQ(store->preferences().menuOrder, (std::vector<std::string>{"capture.screen", "capture.area", "ocr.run"}));
    EXPECT_EQ(pane->rowIds(), store->preferences().menuOrder);
    EXPECT_EQ(pane->rows()[0].toggle->text(), QStringLiteral("제목 capture.screen"));

    // A partial order puts its ids first; stale ids vanish at the next move.
    store->update([](CapturePreferences& p) { p.menuOrder = {"ocr.run", "gone"}; });
    EXPECT_EQ(pane->rowIds(), (std::vector<std::string>{"ocr.run", "capture.area", "capture.screen"}));
    pane->rows()[2].up->click();
    EXPECT_EQ(store->preferences().menuOrder, (std::vector<std::string>{"ocr.run", "capture.screen", "capture.area"}));

    // Hiding leaves the id once, at the end; showing removes it.
    store->update([](CapturePreferences& p) { p.hiddenMenuItems = {"ocr.run", "x", "ocr.run"}; });
    EXPECT_FALSE(pane->rows()[0].toggle->isChecked());
    pane->setShown("ocr.run", false);
    EXPECT_EQ(store->preferences().hiddenMenuItems, (std::vector<std::string>{"x", "ocr.run"}));
    pane->rows()[0].toggle->click();
    EXPECT_EQ(store->preferences().hiddenMenuItems, (std::vector<std::string>{"x"}));
    EXPECT_TRUE(pane->rows()[0].toggle->isChecked());

    pane->restoreDefaults();
    EXPECT_TRUE(store->preferences().hiddenMenuItems.empty());
    EXPECT_TRUE(store->preferences().menuOrder.empty());
    const size_t count = reported.size();
    pane->restoreDefaults();
    EXPECT_EQ(reported.size(), count) << "restoring empty lists reports nothing";
}

TEST_F(SettingsWindowTest, TrayPaneOffersTheUsersImageOnlyWhenItReads) {
    open("menubar");
    auto* pane = view->pane<MenuBarSettingsPane>();
    EXPECT_EQ(pane->symbolMenu()->text(), QStringLiteral("기본"));
    EXPECT_EQ(pane->symbolMenu()->itemTitles().size(), 5u);
    pane->symbolMenu()->trigger(QStringLiteral("가위"));
    EXPECT_EQ(store->preferences().menuBarSymbol, "scissors");
    EXPECT_EQ(pane->symbolMenu()->text(), QStringLiteral("가위"));
    store->update([](CapturePreferences& p) { p.menuBarSymbol = "custom"; });
    EXPECT_EQ(pane->symbolMenu()->text(), QStringLiteral("기본")) << "custom without a readable image";

    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::black);
    std::filesystem::create_directories(dir.file("support"));
    ASSERT_TRUE(image.save(QString::fromStdString(dir.file("support/MenuBarIcon.png"))));
    pane->reload();
    EXPECT_EQ(pane->symbolMenu()->text(), QStringLiteral("내 이미지"));
    EXPECT_EQ(pane->symbolMenu()->itemTitles().back(), QStringLiteral("내 이미지"));
    pane->iconToggle()->click();
    EXPECT_FALSE(store->preferences().showMenuBarIcon);
}

// MARK: shortcuts pane

TEST_F(SettingsWindowTest, ShortcutsPaneClearsRestoresAndRecordsKeys) {
    useCommandTable();
    open("shortcuts");
    auto* pane = view->pane<ShortcutSettingsPane>();
    ASSERT_NE(pane->keycap("capture.screen"), nullptr);
    EXPECT_EQ(pane->keycapText("capture.screen"), QStringLiteral("Ctrl+Shift+3"));
    ASSERT_NE(pane->clearButton("capture.screen"), nullptr);
    EXPECT_TRUE(pane->messageLabel()->isHidden());
    EXPECT_EQ(pane->conflictLabel(), nullptr);
    EXPECT_EQ(pane->failedLabel(), nullptr);

    pane->clearButton("capture.screen")->click();
    EXPECT_EQ(pane->keycapText("capture.screen"), QStringLiteral("지정…"));
    EXPECT_EQ(pane->clearButton("capture.screen"), nullptr);
    EXPECT_FALSE(backend->holds(20, 0x300)) << "the cleared key is given up";
    const std::string group = shortcuts->entries()[0].group;
    pane->groupRestoreButton(group)->click();
    EXPECT_EQ(pane->keycapText("capture.screen"), QStringLiteral("Ctrl+Shift+3"));

    pane->keycap("capture.screen")->click();
    EXPECT_EQ(pane->keycapText("capture.screen"), QStringLiteral("키 조합 입력…"));
    EXPECT_EQ(pane->clearButton("capture.screen"), nullptr) << "hidden while recording";
    EXPECT_EQ(pane->messageLabel()->text(), QString::fromUtf8(GlobalShortcuts::promptMessage));
    EXPECT_FALSE(pane->messageLabel()->isHidden());
    EXPECT_TRUE(key(*view, Qt::Key_9, Qt::NoModifier));
    EXPECT_EQ(pane->messageLabel()->text(), QString::fromUtf8(GlobalShortcuts::needsModifierMessage));
    // Super+Alt+9 is ⌃⌥9: registered at once and stored.
    EXPECT_TRUE(key(*view, Qt::Key_9, Qt::MetaModifier | Qt::AltModifier));
    EXPECT_EQ(pane->keycapText("capture.screen"), QStringLiteral("Super+Alt+9"));
    EXPECT_TRUE(pane->messageLabel()->isHidden());
    EXPECT_TRUE(backend->holds(25, 0x1800));
    EXPECT_FALSE(backend->holds(20, 0x300));
    const auto stored =
        SettingsBox<GlobalShortcuts::Overrides>(GlobalShortcuts::settingsKey, {}, &defaults).load();
    ASSERT_TRUE(stored.count("capture.screen"));
    EXPECT_EQ(stored.at("capture.screen").shortcut, (Shortcut{25, 0x1800, "9"}));

    pane->restoreAllButton()->click();
    EXPECT_EQ(pane->keycapText("capture.screen"), QStringLiteral("Ctrl+Shift+3"));
    EXPECT_TRUE(backend->holds(20, 0x300));

    // Switching panes or hiding the window ends a recording.
    pane->keycap("capture.area")->click();
    store->onPaneChange = [this](const std::string&) { shortcuts->end(); };
    store->setPane("general");
    EXPECT_EQ(shortcuts->recording(), std::nullopt);
}

TEST_F(SettingsWindowTest, ShortcutsPaneNamesDesktopConflictsAndKeysHeldElsewhere) {
    for (auto& hotkey : systemKeys) hotkey.enabled = true;
    backend->heldElsewhere.insert({21, 0x300});  // Ctrl+Shift+4 taken by another program
    useCommandTable();
    open("shortcuts");
    auto* pane = view->pane<ShortcutSettingsPane>();
    ASSERT_NE(pane->conflictLabel(), nullptr);
    EXPECT_TRUE(pane->conflictLabel()->text().startsWith(QStringLiteral("데스크톱 스크린샷 단축키와 겹쳐요: ")));
    ASSERT_NE(pane->failedLabel(), nullptr);
    EXPECT_TRUE(pane->failedLabel()->text().startsWith(QStringLiteral("다른 앱에서 사용 중인 단축키: ")));

    // Once the other program lets go, registering again from here takes it.
    backend->heldElsewhere.clear();
    pane->restoreAllButton()->click();
    EXPECT_EQ(pane->failedLabel(), nullptr);
    EXPECT_TRUE(backend->holds(21, 0x300));

    // The switch only stops registration; the list and the warning stay.
    pane->useShortcutsToggle()->click();
    EXPECT_FALSE(store->preferences().useShortcuts);
    shortcuts->registerKeys();
    EXPECT_FALSE(backend->holds(21, 0x300));
    EXPECT_NE(pane->conflictLabel(), nullptr);
    EXPECT_EQ(pane->keycapText("capture.area"), QStringLiteral("Ctrl+Shift+4"));
}

// MARK: permissions pane

TEST_F(SettingsWindowTest, PermissionsPaneShowsEachStateWithItsActions) {
    screen->allowed = false;
    child->sees = true;
    media->microphone = platform::MediaAuthorization::denied;
    notificationState = SystemNotifier::AuthorizationStatus::notDetermined;
    folder->answer = false;
    open("permissions");
    view->refresh();
    auto* pane = view->pane<PermissionSettingsPane>();
    using Row = PermissionSettingsPane::Row;
    auto titles = [](PermissionRow* row) {
        std::vector<QString> out;
        for (QAbstractButton* b : row->visibleButtons()) out.push_back(b->text());
        return out;
    };
    EXPECT_EQ(pane->row(Row::screen)->state(), QStringLiteral("다시 실행하면 켜져요"));
    EXPECT_EQ(titles(pane->row(Row::screen)), (std::vector<QString>{QStringLiteral("다시 실행"), QStringLiteral("시스템 설정")}));
    EXPECT_TRUE(pane->identityWarning()->isHidden());
    EXPECT_EQ(pane->row(Row::folder)->state(), QStringLiteral("쓸 수 없음"));
    EXPECT_EQ(titles(pane->row(Row::folder)), std::vector<QString>{QStringLiteral("변경…")});
    EXPECT_EQ(pane->row(Row::microphone)->state(), QStringLiteral("꺼짐"));
    EXPECT_EQ(pane->row(Row::accessibility)->state(), QStringLiteral("허용 필요"));
    EXPECT_EQ(pane->row(Row::notifications)->state(), QStringLiteral("허용 필요"));

    screen->allowed = true;
    folder->answer = true;
    media->microphone = platform::MediaAuthorization::authorized;
    notificationState = SystemNotifier::AuthorizationStatus::authorized;
    view->refresh();
    EXPECT_EQ(pane->row(Row::screen)->state(), QStringLiteral("허용됨"));
    EXPECT_TRUE(pane->row(Row::screen)->visibleButtons().empty());
    EXPECT_TRUE(pane->row(Row::folder)->granted());
    EXPECT_TRUE(pane->row(Row::microphone)->granted());
    EXPECT_TRUE(pane->row(Row::notifications)->granted());

    screen->allowed = false;
    child->sees = false;
    view->refresh();
    EXPECT_EQ(titles(pane->row(Row::screen)), (std::vector<QString>{QStringLiteral("허용 요청"), QStringLiteral("시스템 설정")}));
    identity = "복사본에서 실행 중이에요";
    screen->allowed = true;
    view->refresh();
    EXPECT_EQ(pane->row(Row::screen)->state(), QStringLiteral("앱 확인 필요"));
    EXPECT_FALSE(pane->identityWarning()->isHidden());
}

TEST_F(SettingsWindowTest,
       PermissionDescriptionsWrapWholeInTheNarrowestWindowWhileTheFolderPathKeepsOneLine) {
    screen->allowed = false;
    child->sees = true;
    media->microphone = platform::MediaAuthorization::denied;
    notificationState = SystemNotifier::AuthorizationStatus::notDetermined;
    open("permissions");
    auto* pane = view->pane<PermissionSettingsPane>();
    std::unique_ptr<QWidget> window(
        WindowTable::standardWindow(view.release(), {760, 540}, QStringLiteral("설정")));
    window->show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    using Row = PermissionSettingsPane::Row;
    for (Row which :
         {Row::screen, Row::folder, Row::microphone, Row::camera, Row::accessibility, Row::notifications}) {
        PermissionRow* row = pane->row(which);
        auto* detail = row->findChild<QWidget*>(QStringLiteral("permissionDetail"));
        ASSERT_NE(detail, nullptr);
        const QFontMetrics metrics(detail->font());
        const int whole = metrics.horizontalAdvance(row->detail());
        if (which == Row::folder) {
            EXPECT_EQ(detail->height(), metrics.height()) << "a path stays on one line";
            continue;
        }
        SCOPED_TRACE(row->detail().toStdString());
        EXPECT_GE(detail->width(), std::min(whole, 120))
            << "a description is never squeezed to a few letters";
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, detail->width(), 10000), Qt::TextWordWrap, row->detail());
        EXPECT_GE(detail->height(), needed.height()) << "every line of the description is shown";
    }
}
