// Element lookup for real: a private session bus, the AT-SPI bus launcher (which starts the
// accessibility bus and, on demand, its registry), and other applications (Qt and GTK) with a
// button and a text field on a private X server (their windows would take the focus from other
// tests on the shared one), read through the element probe.
#include <gtest/gtest.h>
// Qt first: the Xlib headers of the X server helper break Qt's.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "BriskletCapture/Capture/Selection/ElementProbe.h"
#include "Support/PrivateBus.h"
#include "Support/TempDir.h"
#include "Support/X11TestServer.h"

using namespace capture;
using namespace capture::app;
using capture::test::PrivateBus;
using capture::test::ScopedEnv;
using capture::test::TempDir;
using capture::test::X11TestServer;

namespace {

const char* kLauncher = "/usr/libexec/at-spi-bus-launcher";
// The private X server's height: where the flip between the two coordinate spaces lies.
constexpr double kScreenHeight = 800;

// A rectangle as Qt reports it: top-left origin.
struct TopLeft {
    int x = 0, y = 0, w = 0, h = 0;
};

// The accessibility stack of a desktop session, private to the test.
class AccessibilityBus {
public:
    AccessibilityBus() {
        QProcessEnvironment env = environment();
        env.remove("DISPLAY");  // keeps the launcher from publishing its bus on the shared X server
        launcher_.setProcessEnvironment(env);
        launcher_.setChildProcessModifier([] { setsid(); });
        launcher_.start(kLauncher, {"--launch-immediately"});
        if (!launcher_.waitForStarted(5000)) throw std::runtime_error("the bus launcher did not start");
        QDBusConnection bus =
            QDBusConnection::connectToBus(QString::fromStdString(session_.address()), "a11y-test");
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (address_.empty() && std::chrono::steady_clock::now() < until) {
            QDBusMessage reply = bus.call(
                QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"),
                QDBus::Block, 1000);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                address_ = reply.arguments().first().toString().toStdString();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        QDBusConnection::disconnectFromBus("a11y-test");
        if (address_.empty()) throw std::runtime_error("the accessibility bus did not come up");
    }

    ~AccessibilityBus() {
        // The launcher's group holds the accessibility bus and the registry it started.
        if (launcher_.processId() > 0) ::kill(-pid_t(launcher_.processId()), SIGTERM);
        launcher_.waitForFinished(3000);
    }

    const std::string& address() const { return address_; }

    // What a program of this session sees: the private session bus and runtime folder. Programs
    // ask the session bus for the accessibility bus, as on a desktop (Qt stays off the bus when
    // AT_SPI_BUS_ADDRESS names it instead).
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(session_.address()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime_.path()));
        env.remove("AT_SPI_BUS_ADDRESS");
        return env;
    }

private:
    PrivateBus session_;
    TempDir runtime_;
    QProcess launcher_;
    std::string address_;
};

enum class Toolkit { qt, gtk };

// Whether this machine can run the GTK twin of the test application.
bool gtkAvailable() {
    QProcess check;
    check.start("/usr/bin/python3",
                {"-c", "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk"});
    return check.waitForFinished(10000) && check.exitStatus() == QProcess::NormalExit &&
           check.exitCode() == 0;
}

// The test application, running until the object goes.
class ButtonApp {
public:
    ButtonApp(const AccessibilityBus& bus, const X11TestServer& server, Toolkit toolkit = Toolkit::qt) {
        QProcessEnvironment env = bus.environment();
        env.insert("DISPLAY", QString::fromStdString(server.name()));
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.insert("QT_ACCESSIBILITY", "1");
        env.insert("QT_QPA_PLATFORM", "xcb");
        process_.setProcessEnvironment(env);
        if (toolkit == Toolkit::qt)
            process_.start(BRISKLET_ACCESSIBLE_APP, {});
        else
            process_.start("/usr/bin/python3", {BRISKLET_ACCESSIBLE_GTK_APP});
        std::string line;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!process_.canReadLine() && std::chrono::steady_clock::now() < until)
            process_.waitForReadyRead(100);
        line = process_.readLine().toStdString();
        std::istringstream in(line);
        std::string word;
        in >> word >> window.x >> window.y >> window.w >> window.h >> button.x >> button.y >> button.w >>
            button.h >> field.x >> field.y >> field.w >> field.h;
        if (word != "ready" || !in) throw std::runtime_error("the test application did not come up: " + line);
    }
    ~ButtonApp() {
        process_.kill();
        process_.waitForFinished(3000);
    }

    int32_t pid() const { return int32_t(process_.processId()); }
    void signal(int number) { ::kill(pid_t(process_.processId()), number); }

    TopLeft window, button, field;

private:
    QProcess process_;
};

// One accessibility bus for every test of the process: libatspi joins a bus once per process.
class AtSpi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::filesystem::exists(kLauncher)) {
            skipped = new std::string(kLauncher);  // appended: GCC 12 warns falsely about text + literal
            *skipped += " is missing (Debian: at-spi2-core)";
            return;
        }
        try {
            server = new X11TestServer("1280x" + std::to_string(int(kScreenHeight)));
            bus = new AccessibilityBus();
        } catch (const std::exception& e) {
            skipped = new std::string(std::string("no private desktop session: ") + e.what());
            return;
        }
        // libatspi finds its bus here first, before the X server's property or the session bus.
        env = new ScopedEnv("AT_SPI_BUS_ADDRESS", bus->address().c_str());
    }
    static void TearDownTestSuite() {
        delete env;
        delete bus;
        delete server;
        delete skipped;
        env = nullptr;
        bus = nullptr;
        server = nullptr;
        skipped = nullptr;
    }

    void SetUp() override {
        if (skipped) GTEST_SKIP() << *skipped;
    }

    static inline X11TestServer* server = nullptr;
    static inline AccessibilityBus* bus = nullptr;
    static inline ScopedEnv* env = nullptr;
    static inline std::string* skipped = nullptr;
    const double mainHeight = kScreenHeight;
    const platform::ScreenGeometry space{{{Rect(0, 0, 1280, kScreenHeight), 1}}};

    Rect global(const TopLeft& r) const { return Rect(r.x, mainHeight - r.y - r.h, r.w, r.h); }
    Point centre(const TopLeft& r) const { return Point{r.x + r.w / 2.0, mainHeight - (r.y + r.h / 2.0)}; }

    std::optional<Rect> probe(const ButtonApp& app, Point p) const {
        return ElementProbe::rect(app.pid(), p, space, global(app.window));
    }

    // A new application registers on the bus a moment after its window shows.
    std::optional<Rect> probeUntil(const ButtonApp& app, Point p, const Rect& expected) const {
        std::optional<Rect> found;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            found = probe(app, p);
            if (found == expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < until);
        return found;
    }
};

TEST_F(AtSpi, FindsTheControlUnderThePoint) {
    ButtonApp app(*bus, *server);
    EXPECT_EQ(probeUntil(app, centre(app.button), global(app.button)), global(app.button));
    EXPECT_EQ(probe(app, centre(app.field)), global(app.field));
    // Near the button's corner: still the button.
    Point corner{app.button.x + 1.0, mainHeight - (app.button.y + app.button.h - 1.0)};
    EXPECT_EQ(probe(app, corner), global(app.button));
}

TEST_F(AtSpi, TheWindowsOwnBackgroundAndOtherProcessesGiveNothing) {
    ButtonApp app(*bus, *server);
    ASSERT_EQ(probeUntil(app, centre(app.button), global(app.button)), global(app.button));
    // Off every control the deepest element is the window's content, which fills the window.
    Point empty{app.window.x + app.window.w - 20.0, mainHeight - (app.window.y + 20.0)};
    EXPECT_FALSE(probe(app, empty));
    EXPECT_FALSE(ElementProbe::rect(int32_t(getpid()), centre(app.button), space, global(app.window)));
}

TEST_F(AtSpi, AnApplicationThatStopsAnsweringCostsOneTimeOutAndHoldsUpNoOtherLookup) {
    ButtonApp hung(*bus, *server), other(*bus, *server);
    ASSERT_EQ(probeUntil(hung, centre(hung.button), global(hung.button)), global(hung.button));
    ASSERT_EQ(probeUntil(other, centre(other.button), global(other.button)), global(other.button));

    hung.signal(SIGSTOP);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(probe(hung, centre(hung.field)));
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 0.2);
    EXPECT_LT(waited, 1.0);

    // The lookup thread gave up on it at the deadline as well, so it serves the next lookup at once,
    // while the stopped application still has not answered.
    EXPECT_EQ(probe(other, centre(other.field)), global(other.field));

    hung.signal(SIGCONT);
    EXPECT_EQ(probeUntil(hung, centre(hung.field), global(hung.field)), global(hung.field));
}

TEST_F(AtSpi, AnApplicationStartedLaterIsFound) {
    ButtonApp first(*bus, *server);
    ASSERT_EQ(probeUntil(first, centre(first.button), global(first.button)), global(first.button));
    ButtonApp second(*bus, *server);
    EXPECT_EQ(probeUntil(second, centre(second.field), global(second.field)), global(second.field));
}

// GTK answers over a connection of its own that the library opens straight to the application.
TEST_F(AtSpi, FindsAGtkControlOverItsDirectConnection) {
    if (!gtkAvailable()) GTEST_SKIP() << "GTK 3 for Python is missing (Debian: python3-gi, gir1.2-gtk-3.0)";
    ButtonApp app(*bus, *server, Toolkit::gtk);
    EXPECT_EQ(probeUntil(app, centre(app.button), global(app.button)), global(app.button));
    EXPECT_EQ(probe(app, centre(app.field)), global(app.field));
    Point empty{app.window.x + app.window.w - 20.0, mainHeight - (app.window.y + 20.0)};
    EXPECT_FALSE(probe(app, empty));
}

}  // namespace
