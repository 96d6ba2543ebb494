// The scrolling capture through the real application on the X server the test script starts,
// with its window manager: another program shows a long page of numbered coloured rows; the
// scrolling command, a region dragged over the page, "자동 스크롤", then "저장" give one tall
// image whose every row is the page's next row, a history row of source "scrolling" and a card.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <fstream>

#include "BriskletCapture/Tools/ScrollCapturePanels.h"
#include "Support/AppHome.h"
#include "Support/X11App.h"
#include "Support/X11Keyboard.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"
#include "Support/X11Windows.h"

namespace fs = std::filesystem;

using capture::test::occurrences;
using capture::test::Process;

namespace {

// The page program's layout (Support/Apps/ScrollPageApp.cpp).
constexpr int kPageRows = 60 * 40, kPageHeight = 500;

bool answered(const std::function<bool()>& condition, int ms = 20000) {
    return capture::test::waitForEvents(condition, ms);
}

// The page program, started without a shell; ended with the test.
class PageProgram {
public:
    explicit PageProgram(const std::string& output) {
        const char* argv[] = {BRISKLET_SCROLL_PAGE_APP, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PageProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

struct Application : capture::test::X11App {
    void click(QPoint at) {
        user.moveTo(at.x(), at.y());
        user.button(true);
        user.button(false);
    }
};

// Where a panel button's centre lies, counted from the panel's bottom-right corner: the row of
// actions is the panel's last and its buttons stand against the right edge, so this holds
// whatever the status line and the preview above them take. Measured on panels this process lays
// out with the application's own code, fonts and screen.
struct ButtonPlaces {
    QPoint automatic, save;
};
ButtonPlaces buttonPlaces() {
    capture::app::ScrollCapturePanels replica({}, capture::Rect(0, 0, 10, 10));
    replica.layOut();
    QWidget* panel = replica.controlPanel();
    auto fromCorner = [&](QWidget* button) {
        const QPoint centre = button->mapTo(panel, button->rect().center());
        return QPoint(panel->width() - centre.x(), panel->height() - centre.y());
    };
    return {fromCorner(replica.controls()->automaticButton()), fromCorner(replica.controls()->saveButton())};
}

struct HistoryRow {
    std::string path, source;
    double height = 0;
};
std::vector<HistoryRow> historyRows(const std::string& database) {
    std::vector<HistoryRow> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT path, source, height FROM captures WHERE deleted = 0", -1,
                               &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                                reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                                sqlite3_column_double(statement, 2)});
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

size_t viewable(::Display* d, const std::string& title) {
    const auto titles = capture::test::viewableTitles(d);
    return size_t(std::count(titles.begin(), titles.end(), title));
}

}  // namespace

TEST(X11ScrollCapture, AutomaticScrollingOfAnotherProgramsPageSavesTheWholePageOnceAsAScrollingCapture) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    Application a;
    ::Display* d = a.user.display();
    ASSERT_NE(d, nullptr);
    PageProgram page(a.h.file("page.txt"));
    ASSERT_GT(page.pid(), 0);
    std::optional<capture::test::FoundWindow> pageWindow;
    ASSERT_TRUE(answered([&] {
        pageWindow = capture::test::findWindow(d, DefaultRootWindow(d), "Scroll Page");
        return pageWindow.has_value();
    })) << "the page program did not show its window";
    capture::test::settleEvents(300);
    pageWindow = capture::test::findWindow(d, DefaultRootWindow(d), "Scroll Page");
    ASSERT_TRUE(pageWindow);
    const ButtonPlaces places = buttonPlaces();

    a.start();
    a.other.press({XK_Control_L, XK_Shift_L}, XK_6);
    ASSERT_TRUE(answered([&] { return occurrences(a.h.log(), "[app] command capture.scroll") == 1; }))
        << a.h.log();
    capture::test::settleEvents(600);  // the overlays are up and hold the pointer

    // A region over the page, 360 × 400, from the page's pixel row 30 down.
    const int left = pageWindow->x + 20, top = pageWindow->y + 30;
    const int right = left + 360, bottom = top + 400;
    a.user.moveTo(left, top);
    a.user.button(true);
    a.user.moveTo(left + 100, top + 100);
    a.user.moveTo(right, bottom);
    a.user.button(false);
    ASSERT_TRUE(answered([&] {
        return occurrences(a.h.log(), "[scroll] manual reading ended: accepted, 1 frames") == 1;
    })) << a.h.log();
    EXPECT_EQ(occurrences(a.h.log(), "[scroll] session started, a window to scroll at the centre"), 1u)
        << "our own frame over the centre is looked through" << a.h.log();

    std::optional<capture::test::FoundWindow> panel;
    ASSERT_TRUE(answered([&] {
        panel = capture::test::findWindow(d, DefaultRootWindow(d), "스크롤 캡처");
        return panel.has_value();
    })) << a.h.log();
    capture::test::settleEvents(400);
    panel = capture::test::findWindow(d, DefaultRootWindow(d), "스크롤 캡처");
    ASSERT_TRUE(panel);
    // The frame stands around the region and covers none of it, with no compositing manager to
    // see through it: the region's corner pixels are the page's (row 30 and the last row, 429).
    EXPECT_EQ(capture::test::rootPixel(d, left, top), 0x14E678UL)
        << std::hex << capture::test::rootPixel(d, left, top);
    EXPECT_EQ(capture::test::rootPixel(d, right - 1, bottom - 1), 0x7632C8UL)
        << std::hex << capture::test::rootPixel(d, right - 1, bottom - 1);
    auto at = [&](QPoint fromCorner) {
        return QPoint(panel->x + panel->width - fromCorner.x(), panel->y + panel->height - fromCorner.y());
    };
    a.click(at(places.automatic));
    ASSERT_TRUE(
        answered([&] { return occurrences(a.h.log(), "[scroll] automatic reading ended: ") == 1; }, 90000))
        << a.h.log() << "panel " << panel->x << "," << panel->y << " " << panel->width << "×" << panel->height
        << ", clicked " << at(places.automatic).x() << "," << at(places.automatic).y();
    EXPECT_EQ(occurrences(a.h.log(), "[scroll] automatic reading ended: unchanged"), 1u) << a.h.log();

    capture::test::settleEvents(300);
    panel = capture::test::findWindow(d, DefaultRootWindow(d), "스크롤 캡처");
    ASSERT_TRUE(panel);
    a.click(at(places.save));
    ASSERT_TRUE(answered([&] { return occurrences(a.h.log(), "[scroll] saved ") == 1; })) << a.h.log();

    // The history row, its file and a card.
    const std::string database = a.h.home + "/data/Brisklet Capture/History.sqlite";
    std::vector<HistoryRow> rows;
    ASSERT_TRUE(answered([&] {
        rows = historyRows(database);
        return rows.size() == 1;
    })) << a.h.log();
    EXPECT_EQ(rows[0].source, "scrolling");
    EXPECT_EQ(fs::path(rows[0].path).filename().string().rfind("브리스클릿 스크롤 ", 0), 0u) << rows[0].path;
    EXPECT_TRUE(answered([&] { return viewable(d, "Brisklet Capture cards") >= 1; }))
        << "a card shows the capture";
    EXPECT_FALSE(capture::test::findWindow(d, DefaultRootWindow(d), "스크롤 캡처"))
        << "saving ended the session";

    const QImage written(QString::fromStdString(rows[0].path));
    ASSERT_FALSE(written.isNull()) << rows[0].path;
    EXPECT_EQ(written.width(), 360);
    // The region's 400 rows at the top of the page, then every row down to the page's end.
    const int scrolled = kPageRows - kPageHeight;
    ASSERT_EQ(written.height(), 400 + scrolled);
    EXPECT_EQ(rows[0].height, 400 + scrolled);
    int wrong = 0, firstWrong = -1;
    for (int y = 0; y < written.height(); ++y) {
        const QColor c = written.pixelColor(5, y);
        const int row = (c.red() - 20) / 3, inner = (c.blue() - 60) / 2;
        const bool named = (c.red() - 20) % 3 == 0 && c.green() == 230 - 3 * row && (c.blue() - 60) % 2 == 0;
        if (!named || row * 40 + inner != 30 + y) {
            if (firstWrong < 0) firstWrong = y;
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0) << "first at row " << firstWrong << ": no page row twice, none missing";
}
