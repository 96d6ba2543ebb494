#include "BriskletCapture/Shared/FileRevealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QStringList>

#include "CaptureCore/Shared/Diagnostics.h"

namespace capture::app {

DesktopFileRevealer::DesktopFileRevealer(QDBusConnection connection, std::shared_ptr<UrlOpener> folderOpener,
                                         int timeoutMs, QObject* parent)
    : QObject(parent),
      connection_(std::move(connection)),
      opener_(std::move(folderOpener)),
      timeoutMs_(timeoutMs) {}

void DesktopFileRevealer::reveal(const Url& file, std::function<void(bool)> done) {
    if (!connection_.isConnected()) {
        openFolder(file, done);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kService), QStringLiteral("ShowItems"));
    // The URI list and an empty start-up id (we have no launch notification to hand over).
    call << QStringList{QString::fromStdString(file.absoluteString())} << QString();
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call, timeoutMs_), this);
    QPointer<DesktopFileRevealer> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [self, file, done = std::move(done)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (!self) return;
                if (finished->isError()) {
                    logEvent("files", "file manager unavailable: " + finished->error().name().toStdString(),
                             Diagnostics::Level::warning);
                    self->openFolder(file, done);
                    return;
                }
                if (done) done(true);
            });
}

void DesktopFileRevealer::openFolder(const Url& file, const std::function<void(bool)>& done) {
    if (opener_)
        opener_->open(QUrl::fromLocalFile(QString::fromStdString(file.deletingLastPathComponent().path())));
    if (done) done(false);
}

}  // namespace capture::app
