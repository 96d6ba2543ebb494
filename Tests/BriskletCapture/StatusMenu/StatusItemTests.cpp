// The Qt side of the menus and the tray icon, offscreen: what a built QMenu shows, where its
// actions go, the icon and tool tip across a recording, and the application menu of a window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QSystemTrayIcon>

#include "BriskletCapture/Shell/StatusItemArt.h"
#include "BriskletCapture/Shell/StatusItemController.h"
#include "BriskletCapture/Shell/StatusMenuBuilder.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;

namespace {

MenuItem item(std::string title, MenuAction action, std::string id = {}) {
    MenuItem i;
    i.title = std::move(title);
    i.action = action;
    i.id = std::move(id);
    return i;
}

MenuItem ofKind(MenuItem::Kind kind, std::string title = {}) {
    MenuItem i;
    i.kind = kind;
    i.title = std::move(title);
    return i;
}

// The text a menu draws for an action, keys included, as its style receives it.
struct ShownMenu : QMenu {
    QString shownText(QAction* action) {
        QStyleOptionMenuItem option;
        initStyleOption(&option, action);
        return option.text;
    }
};

void drain() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

class FakeSource : public StatusMenuSource {
public:
    std::vector<MenuItem> statusMenuItems() override {
        ++statusBuilds;
        return status;
    }
    std::vector<MenuItem> captureMenuItems() override { return capture; }
    std::vector<MenuItem> recordingMenuItems() override { return recording; }
    StatusIconInputs statusIconInputs() override { return inputs; }
    void runCommand(const std::string& id) override { ran.push_back(id); }
    void performMenuAction(MenuAction action) override { performed.push_back(action); }

    std::vector<MenuItem> status, capture, recording;
    StatusIconInputs inputs;
    std::vector<std::string> ran;
    std::vector<MenuAction> performed;
    int statusBuilds = 0;
};

struct Tray {
    test::TempDir dir;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    StatusItemController controller{StatusItemController::Options{scheduler, dir.path(), {}}};

    Tray() {
        source->status = {item("영역 캡처", MenuAction::command, "capture.area")};
        controller.attach(source);
    }
};

}  // namespace

TEST(StatusMenuBuilder, DrawsTheModelWithThePcKeys) {
    MenuItem area = item("영역 캡처", MenuAction::command, "capture.area");
    area.keyEquivalent = Shortcut{21, 0x300, "4"};
    MenuItem pause = item("녹화 일시정지·재개", MenuAction::command, "record.pause");
    pause.keyEquivalent = Shortcut{49, 0x1800, "Space"};
    MenuItem saving = item("녹화 저장 중…", MenuAction::none);
    saving.enabled = false;
    MenuItem icons = item("바탕화면 아이콘 숨기기", MenuAction::toggleDesktopIcons);
    icons.checked = true;
    MenuItem more = ofKind(MenuItem::Kind::submenu, "더 많은 캡처");
    more.items = {item("화면을 멈추고 캡처", MenuAction::command, "capture.freeze")};

    ShownMenu menu;
    StatusMenuBuilder::fill(menu,
                            {ofKind(MenuItem::Kind::header, "캡처"), area, pause, more,
                             ofKind(MenuItem::Kind::separator), saving, icons},
                            {});
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 7);
    EXPECT_EQ(actions[0]->text(), "캡처");
    EXPECT_FALSE(actions[0]->isEnabled()) << "a header cannot be chosen";
    EXPECT_EQ(actions[1]->shortcut().toString(), "Ctrl+Shift+4");
    EXPECT_TRUE(actions[1]->isShortcutVisibleInContextMenu());
    EXPECT_EQ(actions[1]->data().toString(), "capture.area");
    EXPECT_EQ(actions[2]->shortcut().toString(), "Meta+Alt+Space") << "Super is Qt's Meta";
    // What the menu draws: the PC names of the keys, never Qt's "Meta".
    EXPECT_EQ(menu.shownText(actions[1]), "영역 캡처\tCtrl+Shift+4");
    EXPECT_EQ(menu.shownText(actions[2]), "녹화 일시정지·재개\tSuper+Alt+Space");
    EXPECT_EQ(menu.shownText(actions[5]), "녹화 저장 중…");
    ASSERT_NE(actions[3]->menu(), nullptr);
    EXPECT_EQ(actions[3]->menu()->actions().at(0)->data().toString(), "capture.freeze");
    EXPECT_TRUE(actions[4]->isSeparator());
    EXPECT_FALSE(actions[5]->isEnabled());
    EXPECT_TRUE(actions[6]->isCheckable());
    EXPECT_TRUE(actions[6]->isChecked());
}

TEST(StatusMenuBuilder, ActionsRunFromTheEventLoopAndRebuildsLeaveNothingBehind) {
    std::vector<std::string> ran;
    std::vector<MenuAction> performed;
    StatusMenuBuilder::Handlers handlers;
    handlers.runCommand = [&](const std::string& id) { ran.push_back(id); };
    handlers.perform = [&](MenuAction a) { performed.push_back(a); };
    int icons = 0;
    handlers.icon = [&](std::string_view symbol) {
        ++icons;
        return symbol == "gearshape" ? QIcon() : QIcon(QPixmap(16, 16));
    };

    MenuItem more = ofKind(MenuItem::Kind::submenu, "기타 도구");
    more.items = {item("이미지 합치기…", MenuAction::command, "tools.combine")};
    MenuItem settings = item("설정…", MenuAction::settings);
    settings.symbol = "gearshape";
    MenuItem area = item("영역 캡처", MenuAction::command, "capture.area");
    area.symbol = "rectangle.dashed";
    const std::vector<MenuItem> model = {area, more, settings, item("녹화 저장 중…", MenuAction::none)};

    QMenu menu;
    for (int round = 0; round < 3; ++round) StatusMenuBuilder::fill(menu, model, handlers);
    EXPECT_EQ(menu.actions().size(), 4) << "each fill starts from an empty menu";
    EXPECT_EQ(menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 1) << "old submenus are gone";
    EXPECT_FALSE(menu.actions()[0]->icon().isNull());
    EXPECT_TRUE(menu.actions()[2]->icon().isNull()) << "an unknown symbol leaves the item without image";
    EXPECT_EQ(icons, 3 * 2);

    menu.actions()[0]->trigger();
    menu.actions()[1]->menu()->actions()[0]->trigger();
    menu.actions()[2]->trigger();
    menu.actions()[3]->trigger();
    EXPECT_TRUE(ran.empty()) << "nothing runs inside the menu's own signal";
    EXPECT_TRUE(performed.empty());
    drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"capture.area", "tools.combine"}));
    EXPECT_EQ(performed, std::vector<MenuAction>{MenuAction::settings});
}

TEST(StatusMenuBuilder, EditingItemsReachTheFocusedField) {
    QLineEdit field;
    field.insert("abc");
    EXPECT_TRUE(StatusMenuBuilder::sendEditAction(&field, MenuAction::undo));
    EXPECT_EQ(field.text(), "");
    EXPECT_TRUE(StatusMenuBuilder::sendEditAction(&field, MenuAction::redo));
    EXPECT_EQ(field.text(), "abc");
    EXPECT_TRUE(StatusMenuBuilder::sendEditAction(&field, MenuAction::selectAll));
    EXPECT_EQ(field.selectedText(), "abc");
    QWidget plain;
    EXPECT_FALSE(StatusMenuBuilder::sendEditAction(&plain, MenuAction::copy));
    EXPECT_FALSE(StatusMenuBuilder::sendEditAction(nullptr, MenuAction::paste));
    EXPECT_FALSE(StatusMenuBuilder::sendEditAction(&field, MenuAction::quit));
}

TEST(StatusItem, CreatedWithItsToolTipMenuAndVisibility) {
    for (bool visible : {true, false}) {
        Tray t;
        t.controller.createStatusItem("브리스클릿 캡처", visible);
        ASSERT_NE(t.controller.trayIcon(), nullptr);
        EXPECT_EQ(t.controller.trayIcon()->toolTip(), "브리스클릿 캡처");
        EXPECT_EQ(t.controller.trayIcon()->isVisible(), visible);
        EXPECT_EQ(t.controller.trayIcon()->contextMenu(), t.controller.statusMenu());
        ASSERT_EQ(t.controller.statusMenu()->actions().size(), 1) << "built once for trays that never ask";

        // Every opening builds it afresh from the source.
        t.source->status.push_back(item("설정…", MenuAction::settings));
        emit t.controller.statusMenu()->aboutToShow();
        EXPECT_EQ(t.controller.statusMenu()->actions().size(), 2);
        t.controller.statusMenu()->actions()[1]->trigger();
        t.controller.statusMenu()->actions()[0]->trigger();
        drain();
        EXPECT_EQ(t.source->performed, std::vector<MenuAction>{MenuAction::settings});
        EXPECT_EQ(t.source->ran, std::vector<std::string>{"capture.area"});
    }
}

TEST(StatusItem, TheRecordingClockRunsInTheToolTipOnlyWhileRecording) {
    Tray t;
    t.controller.createStatusItem("브리스클릿 캡처", true);
    t.source->inputs = {true, "camera.viewfinder", RecordingState::recording, "00:05"};
    t.controller.updateStatus();
    EXPECT_EQ(t.controller.shownIcon().symbol, "record.circle.fill");
    EXPECT_TRUE(t.controller.shownIcon().tinted);
    EXPECT_EQ(t.controller.trayIcon()->toolTip(), "브리스클릿 캡처  00:05");
    EXPECT_TRUE(t.controller.clockRunning());

    t.source->inputs.menuBarTitle = "00:06";
    t.scheduler->advance(0.39);
    EXPECT_EQ(t.controller.trayIcon()->toolTip(), "브리스클릿 캡처  00:05");
    t.scheduler->advance(0.01);
    EXPECT_EQ(t.controller.trayIcon()->toolTip(), "브리스클릿 캡처  00:06");

    // A tick that finds the recording paused leaves the text alone; the refresh that follows the
    // state change shows the paused text and runs no clock.
    t.source->inputs = {true, "camera.viewfinder", RecordingState::paused, "❚❚ 00:06"};
    t.scheduler->advance(0.4);
    EXPECT_EQ(t.controller.trayIcon()->toolTip(), "브리스클릿 캡처  00:06");
    t.controller.updateStatus();
    EXPECT_EQ(t.controller.trayIcon()->toolTip(), "브리스클릿 캡처  ❚❚ 00:06");
    EXPECT_EQ(t.controller.shownIcon().symbol, "pause.circle.fill");
    EXPECT_FALSE(t.controller.clockRunning());
    EXPECT_EQ(t.scheduler->activeTimers(), 0u);

    // Recording again with the time hidden by the recording preferences: no title, no clock.
    t.source->inputs = {true, "camera.viewfinder", RecordingState::recording, ""};
    t.controller.updateStatus();
    EXPECT_EQ(t.controller.trayIcon()->toolTip(), "브리스클릿 캡처");
    EXPECT_FALSE(t.controller.clockRunning());

    t.source->inputs = {true, "camera.viewfinder", RecordingState::recording, "00:09"};
    t.controller.updateStatus();
    ASSERT_TRUE(t.controller.clockRunning());
    t.controller.stopRecordingClock();
    EXPECT_EQ(t.scheduler->activeTimers(), 0u);

    t.source->inputs = {true, "camera.viewfinder", RecordingState::idle, ""};
    t.controller.updateStatus();
    EXPECT_EQ(t.controller.trayIcon()->toolTip(), "브리스클릿 캡처");
    EXPECT_FALSE(t.controller.shownIcon().tinted);
}

TEST(StatusItem, TheIconFollowsThePreferencesAndTheUsersImage) {
    Tray t;
    t.controller.createStatusItem("브리스클릿 캡처", true);
    // No image stored yet: "custom" falls back to the viewfinder.
    t.source->inputs = {true, "custom", RecordingState::idle, ""};
    t.controller.updateStatus();
    EXPECT_FALSE(t.controller.shownIcon().custom);
    EXPECT_EQ(t.controller.shownIcon().symbol, "camera.viewfinder");

    QImage wide(100, 40, QImage::Format_ARGB32);
    wide.fill(Qt::black);
    ASSERT_TRUE(wide.save(QString::fromStdString(MenuBarIcon::path(t.dir.path())), "PNG"));
    t.controller.updateStatus();
    EXPECT_TRUE(t.controller.shownIcon().custom);
    const QList<QSize> sizes = t.controller.trayIcon()->icon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(36, 18))) << "drawn at its own proportions";
    EXPECT_TRUE(sizes.contains(QSize(72, 36)));

    t.source->inputs = {false, "scissors", RecordingState::idle, ""};
    t.controller.updateStatus();
    EXPECT_FALSE(t.controller.trayIcon()->isVisible());
    EXPECT_EQ(t.controller.shownIcon().symbol, "scissors");
    EXPECT_EQ(t.controller.trayIcon()->icon().availableSizes().first(), QSize(18, 18));
}

TEST(StatusItem, ArtIsDrawnForEverySymbolItOffers) {
    // The symbols the settings offer and the recording states: none may be blank.
    for (const char* symbol : {"camera.viewfinder", "camera.aperture", "viewfinder", "rectangle.dashed",
                               "scissors", "record.circle.fill", "pause.circle.fill", "hourglass"}) {
        ASSERT_TRUE(StatusItemArt::hasSymbol(symbol)) << symbol;
        StatusIcon icon;
        icon.symbol = symbol;
        icon.tinted = std::string_view(symbol).find("circle.fill") != std::string_view::npos;
        const QImage image = StatusItemArt::render(icon, std::nullopt, Qt::black, Qt::white, 2);
        ASSERT_EQ(image.size(), QSize(36, 36)) << symbol;
        int ink = 0, red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 128) ++ink;
                if (c.alpha() > 200 && c.red() > 200 && c.green() < 100) ++red;
            }
        EXPECT_GT(ink, 20) << symbol;
        EXPECT_EQ(red > 0, icon.tinted) << symbol << ": only a recording is red";
    }
    EXPECT_FALSE(StatusItemArt::hasSymbol("custom"));
    EXPECT_FALSE(StatusItemArt::hasSymbol("no.such.symbol"));
}

TEST(StatusItem, ATemplateImageTakesOnlyTheShapeOfTheUsersPicture) {
    // A red and green picture on transparency: drawn, it is the template colour where it was opaque.
    QImage source(20, 20, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    QPainter p(&source);
    p.fillRect(0, 0, 10, 20, Qt::red);
    p.fillRect(10, 0, 10, 20, Qt::green);
    p.end();
    MenuBarIcon::Picture picture{source, MenuBarIcon::displaySize(20, 20)};
    StatusIcon icon;
    icon.custom = true;
    const QImage image = StatusItemArt::render(icon, picture, Qt::blue, Qt::white, 1);
    ASSERT_EQ(image.size(), QSize(18, 18));
    const QColor centre = image.pixelColor(9, 9);
    EXPECT_EQ(centre.blue(), 255);
    EXPECT_EQ(centre.red(), 0);
    EXPECT_EQ(centre.green(), 0);
}

TEST(StatusItem, MainMenusAndTheWindowMenuBar) {
    Tray t;
    t.source->capture = {item("영역 캡처", MenuAction::command, "capture.area")};
    t.source->recording = {item("화면 녹화", MenuAction::command, "record.screen")};
    t.controller.installApplicationMenu();
    ASSERT_NE(t.controller.captureMenu(), nullptr);
    EXPECT_EQ(t.controller.captureMenu()->title(), "캡처");
    EXPECT_EQ(t.controller.recordingMenu()->title(), "녹화");
    t.controller.rebuildCaptureMenu();
    t.controller.rebuildRecordingMenu();
    EXPECT_EQ(t.controller.captureMenu()->actions().size(), 1);
    t.source->recording.push_back(item("영역 녹화", MenuAction::command, "record.area"));
    emit t.controller.recordingMenu()->aboutToShow();
    EXPECT_EQ(t.controller.recordingMenu()->actions().size(), 2);

    QMainWindow window;
    auto* field = new QLineEdit(&window);
    window.setCentralWidget(field);
    QMenuBar* bar = t.controller.makeMenuBar(&window);
    window.setMenuBar(bar);
    QStringList titles;
    for (QAction* a : bar->actions()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"브리스클릿 캡처", "편집", "캡처", "녹화", "윈도우"}));
    EXPECT_EQ(bar->actions()[2]->menu(), t.controller.captureMenu()) << "the same menu in every window";

    window.show();
    field->setFocus();
    field->insert("abc");
    QMenu* edit = bar->actions()[1]->menu();
    edit->actions()[0]->trigger();  // 실행 취소
    drain();
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(t.source->performed.empty()) << "editing stays in the window";

    QMenu* app = bar->actions()[0]->menu();
    app->actions().last()->trigger();  // 종료
    QMenu* windowMenu = bar->actions()[4]->menu();
    windowMenu->actions()[0]->trigger();  // 닫기
    drain();
    EXPECT_EQ(t.source->performed, std::vector<MenuAction>{MenuAction::quit});
    EXPECT_FALSE(window.isVisible());
}

TEST(StatusItem, TheMenuBarLeavesOutTheRecordingMenuWhileItOffersNothing) {
    Tray t;
    t.source->capture = {item("영역 캡처", MenuAction::command, "capture.area")};
    QMainWindow window;
    QMenuBar* bar = t.controller.makeMenuBar(&window);
    auto shown = [bar] {
        QStringList titles;
        for (QAction* a : bar->actions())
            if (a->isVisible()) titles << a->text();
        return titles;
    };
    EXPECT_EQ(shown(), (QStringList{"브리스클릿 캡처", "편집", "캡처", "윈도우"})) << "recording is not built";

    // Once the recording menu has items (its feature came), the next status update shows it.
    t.source->recording = {item("화면 녹화", MenuAction::command, "record.screen")};
    t.controller.updateStatus();
    EXPECT_EQ(shown(), (QStringList{"브리스클릿 캡처", "편집", "캡처", "녹화", "윈도우"}));
}
