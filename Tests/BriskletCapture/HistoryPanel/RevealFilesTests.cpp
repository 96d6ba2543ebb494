// Several history files shown at once in the file manager, over a message bus of the test's own.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <filesystem>

#include "BriskletCapture/Services/FileRevealer.h"
#include "Support/AwaitCallback.h"
#include "Support/PrivateBus.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;

namespace {

class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    std::vector<QStringList> shown;

public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown.push_back(uris); }
};

struct Opener : UrlOpener {
    std::vector<QUrl> opened;
    void open(const QUrl& url) override { opened.push_back(url); }
};

TEST(RevealFiles, OneRequestWithEveryFileElseEachFolderOnce) {
    test::PrivateBus bus;
    test::TempDir dir;
    const std::string a = dir.write("캡처 하나.png", "a"), b = dir.write("캡처 둘.png", "b");
    const std::string other = dir.file("other");
    std::filesystem::create_directories(other);
    const std::string c = other + "/셋.png";
    auto opener = std::make_shared<Opener>();
    {
        QDBusConnection server =
            QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "rf-server");
        FileManager manager;
        ASSERT_TRUE(
            server.registerObject(DesktopFileRevealer::kPath, &manager, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server.registerService(DesktopFileRevealer::kService));
        DesktopFileRevealer revealer(
            QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "rf-client"), opener);
        EXPECT_EQ(test::awaitCallback<bool>([&](std::function<void(bool)> done) {
                      revealer.revealFiles({Url::fileURL(a), Url::fileURL(b)}, done);
                  }),
                  true);
        ASSERT_EQ(manager.shown.size(), 1u) << "one request for both";
        EXPECT_EQ(manager.shown[0], (QStringList{QString::fromStdString(Url::fileURL(a).absoluteString()),
                                                 QString::fromStdString(Url::fileURL(b).absoluteString())}));
        EXPECT_TRUE(manager.shown[0][0].startsWith("file:///"));
        EXPECT_TRUE(opener->opened.empty());
        server.unregisterService(DesktopFileRevealer::kService);
        server.unregisterObject(DesktopFileRevealer::kPath);
    }
    DesktopFileRevealer alone(
        QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "rf-client"), opener);
    EXPECT_EQ(test::awaitCallback<bool>([&](std::function<void(bool)> done) {
                  alone.revealFiles({Url::fileURL(a), Url::fileURL(b), Url::fileURL(c)}, done);
              }),
              false);
    EXPECT_EQ(opener->opened, (std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(dir.path())),
                                                 QUrl::fromLocalFile(QString::fromStdString(other))}));
    QDBusConnection::disconnectFromBus("rf-client");
    QDBusConnection::disconnectFromBus("rf-server");
}

}  // namespace

#include "RevealFilesTests.moc"
