#include <QAbstractButton>
#include <QKeyEvent>

#include "BriskletCapture/Shell/PermissionRow.h"
#include "BriskletCapture/Widgets/ToggleSwitch.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "FirstLaunchFixture.h"

using namespace capture;
using namespace capture::app;
using Row = OnboardingView::Row;

namespace {

class OnboardingTest : public test::FirstLaunchTest {
protected:
    std::vector<bool> finished;

    std::unique_ptr<OnboardingView> makeView() {
        auto view = std::make_unique<OnboardingView>(onboardingServices(),
                                                     [this](bool use) { finished.push_back(use); });
        view->resize(900, 640);
        view->show();
        settle();
        return view;
    }
    static void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->text().toStdString();
        button->click();
    }
    static void goTo(OnboardingView& view, int step) {
        while (view.step() < step) {
            if (view.primaryButton()->isEnabled())
                view.primaryButton()->click();
            else
                view.laterButton()->click();
        }
    }
};

}  // namespace

TEST_F(OnboardingTest, PermissionStepLetsTheUserOnOnlyWithScreenAndFolder) {
    struct Case {
        const char* name;
        bool screenAllowed;
        bool childSees;
        std::optional<std::string> identity;
        bool folderUsable;
        const char* screenStatus;
        std::vector<QString> screenButtons;
        bool satisfied;
    } cases[] = {
        {"all granted", true, false, std::nullopt, true, "허용됨", {}, true},
        {"bad folder", true, false, std::nullopt, false, "허용됨", {}, false},
        {"screen denied", false, false, std::nullopt, true, "허용 필요", {"허용 요청", "시스템 설정"}, false},
        {"a fresh process sees it",
         false,
         true,
         std::nullopt,
         true,
         "다시 실행하면 켜져요",
         {"다시 실행", "시스템 설정"},
         false},
        {"identity problem",
         true,
         false,
         std::string("앱을 옮긴 뒤 다시 열어 주세요"),
         true,
         "앱 확인 필요",
         {"시스템 설정"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen->allowed = c.screenAllowed;
        child->sees = c.childSees;
        identity = c.identity;
        folder->answer = c.folderUsable;
        auto view = makeView();
        view->primaryButton()->click();
        ASSERT_EQ(view->step(), 1);
        EXPECT_EQ(view->requiredSatisfied(), c.satisfied);
        EXPECT_EQ(view->laterButton()->isVisible(), !c.satisfied);
        EXPECT_EQ(view->primaryButton()->isEnabled(), c.satisfied);
        EXPECT_EQ(view->primaryButton()->text(), QStringLiteral("다음"));
        EXPECT_TRUE(view->backButton()->isVisible());

        PermissionRow* screenRow = view->row(Row::screen);
        EXPECT_EQ(screenRow->state(), QString::fromUtf8(c.screenStatus));
        std::vector<QString> titles;
        for (QAbstractButton* b : screenRow->visibleButtons()) titles.push_back(b->text());
        EXPECT_EQ(titles, c.screenButtons);
        EXPECT_EQ(view->identityMessage(), c.identity ? QString::fromStdString(*c.identity) : QString());
        PermissionRow* folderRow = view->row(Row::folder);
        EXPECT_EQ(folderRow->state(),
                  c.folderUsable ? QStringLiteral("사용 가능") : QStringLiteral("쓸 수 없음"));
        EXPECT_EQ(folderRow->button(QStringLiteral("폴더 고르기")) != nullptr, !c.folderUsable);

        // "나중에" skips the permissions without asking for anything.
        const int childRuns = child->runs;
        if (!c.satisfied) {
            view->laterButton()->click();
            EXPECT_EQ(view->step(), 2);
            EXPECT_EQ(child->runs, childRuns);
            EXPECT_TRUE(settings->opened.empty());
        }
    }
}

TEST_F(OnboardingTest, RowsShowRequiredTitlesStatusesAndButtonsOnlyWhileNotGranted) {
    media->microphone = platform::MediaAuthorization::authorized;
    media->camera = platform::MediaAuthorization::notDetermined;
    accessibility->enabled = false;
    notificationState = SystemNotifier::AuthorizationStatus::denied;
    auto view = makeView();
    view->primaryButton()->click();

    struct Expect {
        Row row;
        const char* title;
        const char* state;
        bool granted;
    } expected[] = {
        {Row::screen, "화면 기록 (필수)", "허용됨", true},
        {Row::folder, "저장 폴더 (필수)", "사용 가능", true},
        {Row::microphone, "마이크", "허용됨", true},
        {Row::camera, "카메라", "허용 필요", false},
        {Row::accessibility, "손쉬운 사용", "허용 필요", false},
        {Row::notifications, "알림", "꺼짐", false},
    };
    for (const Expect& e : expected) {
        PermissionRow* row = view->row(e.row);
        SCOPED_TRACE(e.title);
        EXPECT_EQ(row->title(), QString::fromUtf8(e.title));
        EXPECT_EQ(row->state(), QString::fromUtf8(e.state));
        EXPECT_EQ(row->granted(), e.granted);
        EXPECT_EQ(row->visibleButtons().empty(), e.granted);
    }
    EXPECT_EQ(view->row(Row::folder)->detail(),
              QString::fromStdString(CapturePreferences::box(defaults).load().folder.path()));

    // Requests read the state again afterwards (the camera now answers), except accessibility,
    // which leaves that to the next poll.
    media->camera = platform::MediaAuthorization::authorized;
    view->row(Row::camera)->button(QStringLiteral("허용 요청"))->click();
    waitUntil([&] { return view->row(Row::camera)->granted(); });
    EXPECT_EQ(view->row(Row::camera)->state(), QStringLiteral("허용됨"));
    EXPECT_TRUE(view->row(Row::camera)->visibleButtons().empty());

    view->row(Row::accessibility)->button(QStringLiteral("허용 요청"))->click();
    EXPECT_EQ(settings->opened, std::vector<platform::SettingsPane>{platform::SettingsPane::accessibility});
}

TEST_F(OnboardingTest, PermissionsArePolledOnlyWhileTheirStepIsShown) {
    screen->allowed = false;
    auto view = makeView();
    view->primaryButton()->click();
    ASSERT_FALSE(view->primaryButton()->isEnabled());

    // Granted in the desktop: the next tick sees it.
    screen->allowed = true;
    scheduler->advance(1.4);
    EXPECT_FALSE(view->primaryButton()->isEnabled());
    scheduler->advance(0.1);
    EXPECT_EQ(view->row(Row::screen)->state(), QStringLiteral("허용됨"));
    EXPECT_TRUE(view->primaryButton()->isEnabled());
    EXPECT_FALSE(view->laterButton()->isVisible());

    // A folder chosen in the row counts at once.
    folder->answer = false;
    view->reload();
    ASSERT_FALSE(view->primaryButton()->isEnabled());
    folder->answer = true;
    folder->choice = Url::fileURL(dir.file("chosen"));
    view->row(Row::folder)->button(QStringLiteral("폴더 고르기"))->click();
    EXPECT_EQ(folder->chooses, 1);
    EXPECT_TRUE(view->primaryButton()->isEnabled());
    EXPECT_EQ(view->row(Row::folder)->detail(), QString::fromStdString(dir.file("chosen")));

    // On any other step the ticks ask nothing.
    view->primaryButton()->click();
    const int checks = screen->checks;
    scheduler->advance(6);
    EXPECT_EQ(screen->checks, checks);
}

TEST_F(OnboardingTest, StepsGoForwardAndBackWithTheRightButtons) {
    auto view = makeView();
    const char* headings[] = {"브리스클릿 캡처", "권한", "단축키", "진단 로그", "준비됐어요"};
    for (int step = 0; step < OnboardingView::kStepCount; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(view->step(), step);
        EXPECT_EQ(view->heading(step), QString::fromUtf8(headings[step]));
        EXPECT_TRUE(view->page(step)->isVisible());
        EXPECT_EQ(view->backButton()->isVisible(), step >= 1 && step <= 3);
        EXPECT_FALSE(view->laterButton()->isVisible());
        EXPECT_EQ(view->primaryButton()->text(), step == 4 ? QStringLiteral("완료") : QStringLiteral("다음"));
        if (step < 4) view->primaryButton()->click();
    }
    EXPECT_TRUE(finished.empty());

    // Back down to the first step, then forward by Return, which does not pass a disabled "다음".
    for (int step = 4; step > 1; --step) view->backButton()->click();
    EXPECT_EQ(view->step(), 1);
    view->backButton()->click();
    EXPECT_EQ(view->step(), 0);
    EXPECT_FALSE(view->backButton()->isVisible());
    auto pressReturn = [&](QWidget* target) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    };
    QKeyEvent keypadEnter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::sendEvent(view.get(), &keypadEnter);
    EXPECT_EQ(view->step(), 1);
    folder->answer = false;
    view->reload();
    pressReturn(view->row(Row::folder));  // from inside a row, as a focused control would pass it on
    EXPECT_EQ(view->step(), 1);
    folder->answer = true;
    view->reload();
    goTo(*view, 4);
    pressReturn(view.get());
    EXPECT_EQ(finished, std::vector<bool>{true});
}

TEST_F(OnboardingTest, ShortcutListTakesTheFirstTenCommandsThatAreNotSessionOnly) {
    std::vector<GlobalShortcuts::Entry> entries;
    entries.push_back(entry("pause", "일시 정지", 35, "녹화", true));  // session only: not counted
    for (uint32_t i = 1; i <= 12; ++i)
        entries.push_back(entry("c" + std::to_string(i), "명령 " + std::to_string(i), i <= 10 ? i : i + 9));
    // c3 cleared by the user, c5 moved to another key.
    storeOverrides(R"({"c3":{},"c5":{"shortcut":{"key":40,"modifiers":6144,"character":"K"}}})");
    shortcuts->setup(entries);
    systemKeys[2].enabled = true;  // 선택 영역을 파일로 저장: ⇧⌘ + key 21
    systemKeys[0].enabled = true;  // 화면을 파일로 저장: ⇧⌘ + key 20
    auto view = makeView();
    goTo(*view, 2);

    std::vector<std::pair<QString, QString>> expected;
    for (int i = 1; i <= 10; ++i) {
        if (i == 3) continue;  // keeps its place among the ten without a row of its own
        // PC key names: key code 1 is S, 2 is D and so on.
        const QString key = i == 5 ? QStringLiteral("Super+Alt+K")
                                   : QString::fromStdString(KeyCodes::pcLabel(i, 0x300));
        expected.emplace_back(QStringLiteral("명령 ") + QString::number(i), key);
    }
    EXPECT_EQ(view->shortcutRows(), expected);
    // Our ⇧⌘20 and ⇧⌘21 belong to c11 and c12, past the ten shown, and still collide.
    EXPECT_EQ(view->conflictWarning(),
              QStringLiteral("데스크톱의 스크린샷 단축키와 겹쳐요: 화면을 파일로 저장, 선택 영역을 파일로 저장"));

    view->shortcutToggle()->click();
    EXPECT_FALSE(view->useShortcuts());
    EXPECT_NEAR(view->shortcutListOpacity(), 0.4, 0.01);
    EXPECT_FALSE(view->conflictWarning().isEmpty());  // the warning stays
    goTo(*view, 4);
    EXPECT_FALSE(view->doneShortcutLineVisible());
    view->primaryButton()->click();
    EXPECT_EQ(finished, std::vector<bool>{false});

    // Without conflicts the warning goes; a changed override shows in the open list.
    for (auto& key : systemKeys) key.enabled = false;
    auto again = makeView();
    EXPECT_TRUE(again->useShortcuts());  // every run starts with the toggle on
    goTo(*again, 2);
    EXPECT_TRUE(again->conflictWarning().isEmpty());
    EXPECT_NEAR(again->shortcutListOpacity(), 1.0, 0.01);
    shortcuts->restore();
    EXPECT_EQ(again->shortcutRows().size(), 10u);
}

TEST_F(OnboardingTest, DiagnosticsChoiceIsStoredAndAppliedWhenToggled) {
    CapturePreferences::update(defaults, [](CapturePreferences& p) {
        p.diagnostics = true;
        p.format = "webp";
    });
    {
        auto view = makeView();
        goTo(*view, 3);
        ASSERT_TRUE(view->diagnosticsToggle()->isChecked());
        // Meanwhile another writer changes a field of its own: the toggle must not write it back.
        CapturePreferences::update(defaults, [](CapturePreferences& p) { p.timer = 9; });
        view->diagnosticsToggle()->click();
        EXPECT_FALSE(CapturePreferences::box(defaults).load().diagnostics);
        EXPECT_FALSE(diagnostics.enabled());
        view->diagnosticsToggle()->click();
        EXPECT_TRUE(diagnostics.enabled());
        view->diagnosticsToggle()->click();
    }  // closed without "완료"
    const CapturePreferences stored = CapturePreferences::box(defaults).load();
    EXPECT_FALSE(stored.diagnostics);
    EXPECT_EQ(stored.timer, 9);
    EXPECT_EQ(stored.format, "webp");
    EXPECT_FALSE(diagnostics.enabled());
    EXPECT_TRUE(finished.empty());
    EXPECT_FALSE(defaults.boolean(ShellWindows::kOnboardingDoneKey));

    // The next run starts from the stored choice.
    auto next = makeView();
    EXPECT_FALSE(next->diagnosticsToggle()->isChecked());
}

TEST(PermissionRowTest, KeepsItsButtonsAcrossRefreshesAndHidesThemWhileGranted) {
    PermissionRow row(QStringLiteral("마이크"), QStringLiteral("녹화에 목소리 넣기"), false);
    row.resize(600, 40);
    row.show();
    std::vector<std::string> ran;
    row.setState(QStringLiteral("허용 필요"), false);
    row.setActions({{QStringLiteral("허용 요청"), [&] { ran.push_back("first"); }}});
    QAbstractButton* button = row.button(QStringLiteral("허용 요청"));
    ASSERT_NE(button, nullptr);

    // Same titles: the same button, running the new action.
    row.setActions({{QStringLiteral("허용 요청"), [&] { ran.push_back("second"); }}});
    EXPECT_EQ(row.button(QStringLiteral("허용 요청")), button);
    button->click();
    EXPECT_EQ(ran, std::vector<std::string>{"second"});

    row.setState(QStringLiteral("허용됨"), true);
    EXPECT_TRUE(row.visibleButtons().empty());
    EXPECT_FALSE(button->isVisible());

    // An action that changes the row's own buttons while its click runs.
    row.setState(QStringLiteral("허용 필요"), false);
    row.setActions({{QStringLiteral("다시 실행"), [&] {
                         row.setActions({{QStringLiteral("시스템 설정"), [] {}}});
                     }}});
    row.button(QStringLiteral("다시 실행"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(row.visibleButtons().size(), 1u);
    EXPECT_EQ(row.visibleButtons()[0]->text(), QStringLiteral("시스템 설정"));
}

TEST_F(OnboardingTest, AskingForNotificationsWithoutANotificationServerSaysSo) {
    const std::pair<std::string, std::optional<std::string>> noServer{
        "알림을 켤 수 없어요",
        "알림을 표시하는 알림 서버가 실행되고 있지 않아요. 데스크톱의 알림 기능을 켠 뒤 다시 시도해 주세요."};
    struct Case {
        const char* name;
        bool busConnected;
        bool granted;  // what the notification server answers
        int requests;
        bool told;
    } cases[] = {
        {"a server answers", true, true, 1, false},
        {"the bus has no notification server", true, false, 1, true},
        {"no session bus at all", false, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        notificationRequests = 0;
        notificationState = SystemNotifier::AuthorizationStatus::denied;
        app::OnboardingServices services = onboardingServices();
        services.notificationsAvailable = [&c] { return c.busConnected; };
        services.requestNotifications = [&](std::function<void(bool)> done) {
            ++notificationRequests;
            done(c.granted);
        };
        auto view = std::make_unique<OnboardingView>(services, [](bool) {});
        view->resize(900, 640);
        view->show();
        settle();
        view->primaryButton()->click();
        QAbstractButton* ask = view->row(Row::notifications)->button(QStringLiteral("허용 요청"));
        ASSERT_NE(ask, nullptr);
        ask->click();
        EXPECT_EQ(notificationRequests, c.requests);
        if (c.told)
            EXPECT_EQ(notices, (std::vector{noServer}));
        else
            EXPECT_TRUE(notices.empty());
    }
}
