// What another program sees of a copy: the test copies to the X11 clipboard and starts itself
// again as a separate reader process, answering its selection requests meanwhile. The reader is
// a disabled test so it runs only when started that way.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "BriskletCapture/Library/MediaClipboard.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Support/TempDir.h"

using namespace capture;

namespace {

// Runs the reader test in a child process and returns what it printed (hex lines).
QByteArray readInAnotherProcess() {
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 "--gtest_filter=X11ClipboardReader.DISABLED_PrintsWhatTheClipboardOffers"});
    loop.exec();  // the clipboard is answered from here
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
    }
    return child.readAllStandardOutput();
}

QByteArray section(const QByteArray& output, const QByteArray& name) {
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith(name + "=")) return QByteArray::fromHex(line.mid(name.size() + 1));
    return "<absent>";
}

}  // namespace

TEST(X11ClipboardReader, DISABLED_PrintsWhatTheClipboardOffers) {
    const QMimeData* content = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(content, nullptr);
    auto print = [](const char* name, const QByteArray& bytes) {
        std::printf("%s=%s\n", name, bytes.toHex().constData());
    };
    print("formats", content->formats().join('\n').toUtf8());
    print("uris", content->data("text/uri-list"));
    print("copied", content->data("x-special/gnome-copied-files"));
    print("png", content->data("image/png"));
    std::fflush(stdout);
}

TEST(X11Clipboard, AnotherProgramGetsTheFileAndThePngBytesUnchanged) {
    test::TempDir dir;
    std::string path = dir.file("캡처.png");
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(QColor(20, 120, 220, 180));
    // Stored uncompressed: a picture Qt encoded again for the clipboard would not match the file.
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG", 100));
    auto bytes = readFileBytes(path);
    ASSERT_TRUE(bytes);

    MediaItem item;
    item.url = Url::fileURL(path);
    item.kind = MediaItem::Kind::image;
    ASSERT_TRUE(app::MediaClipboard::copy(item, true));

    QByteArray output = readInAnotherProcess();
    QByteArray encoded = QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded();
    QList<QByteArray> formats = section(output, "formats").split('\n');
    EXPECT_TRUE(formats.contains("image/png")) << output.constData();
    EXPECT_TRUE(formats.contains("text/uri-list")) << output.constData();
    EXPECT_TRUE(formats.contains("x-special/gnome-copied-files")) << output.constData();
    EXPECT_EQ(section(output, "uris").trimmed(), encoded);
    EXPECT_EQ(section(output, "copied"), "copy\n" + encoded);
    EXPECT_EQ(section(output, "png"),
              QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())));
}
