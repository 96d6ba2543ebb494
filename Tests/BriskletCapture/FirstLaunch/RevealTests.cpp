// The problem report shown through the desktop's file manager, over a message bus of the test's own.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QEventLoop>
#include <QTimer>
#include <filesystem>

#include "BriskletCapture/Services/FileRevealer.h"
#include "FirstLaunchFixture.h"
#include "Support/AwaitCallback.h"
#include "Support/FakeAppServices.h"
#include "Support/PrivateBus.h"

using namespace capture;
using namespace capture::app;

namespace {

// Serves org.freedesktop.FileManager1 the way a file manager does.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    std::vector<std::pair<QStringList, QString>> shown;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) { shown.emplace_back(uris, startupId); }
};

struct RecordingOpener : UrlOpener {
    std::vector<QUrl> opened;
    void open(const QUrl& url) override { opened.push_back(url); }
};

class RevealTest : public test::FirstLaunchTest {
protected:
    static void SetUpTestSuite() { bus = new test::PrivateBus(); }
    static void TearDownTestSuite() {
        QDBusConnection::disconnectFromBus("client");
        QDBusConnection::disconnectFromBus("server");
        delete bus;
    }
    static QDBusConnection connection(const char* name) {
        return QDBusConnection::connectToBus(QString::fromStdString(bus->address()), name);
    }
    void serveFileManager() {
        QDBusConnection server = connection("server");
        ASSERT_TRUE(
            server.registerObject(DesktopFileRevealer::kPath, &fileManager, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server.registerService(DesktopFileRevealer::kService));
    }
    void TearDown() override {
        QDBusConnection server = connection("server");
        server.unregisterService(DesktopFileRevealer::kService);
        server.unregisterObject(DesktopFileRevealer::kPath);
    }

    static test::PrivateBus* bus;
    FakeFileManager fileManager;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
};
test::PrivateBus* RevealTest::bus = nullptr;

}  // namespace

TEST_F(RevealTest, MadeReportIsShownSelectedInTheFileManager) {
    serveFileManager();
    auto alerts = std::make_shared<test::FakeAlerts>();
    alerts->answer = 0;
    ShellWindows::Dependencies d = shellDependencies();
    d.alerts = alerts;
    d.revealer = std::make_shared<DesktopFileRevealer>(connection("client"), opener);
    auto shell = ShellWindows::create(std::move(d));

    shell->offerReport();
    waitUntil([&] { return !fileManager.shown.empty(); });
    ASSERT_EQ(fileManager.shown.size(), 1u);
    ASSERT_EQ(fileManager.shown[0].first.size(), 1);
    const QUrl shown(fileManager.shown[0].first[0]);
    ASSERT_TRUE(shown.isLocalFile()) << shown.toString().toStdString();
    const std::filesystem::path report = shown.toLocalFile().toStdString();
    EXPECT_TRUE(std::filesystem::is_regular_file(report));
    EXPECT_EQ(report.extension(), ".zip");
    EXPECT_EQ(report.parent_path(), std::filesystem::path(diagnostics.folder()) / "Reports");
    EXPECT_TRUE(opener->opened.empty());
}

TEST_F(RevealTest, WithoutAFileManagerTheFoldersOwnHandlerOpensIt) {
    test::TempDir files;
    const std::string path = files.write("보고 1.zip", "zip");
    DesktopFileRevealer revealer(connection("client"), opener);
    EXPECT_EQ(test::awaitCallback<bool>(
                  [&](std::function<void(bool)> done) { revealer.reveal(Url::fileURL(path), done); }),
              false);
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0], QUrl::fromLocalFile(QString::fromStdString(files.path())));

    // No bus at all: straight to the folder.
    DesktopFileRevealer detached(QDBusConnection(QStringLiteral("never-connected")), opener);
    detached.reveal(Url::fileURL(path));
    EXPECT_EQ(opener->opened.size(), 2u);
}

#include "RevealTests.moc"
