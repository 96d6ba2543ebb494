#include "BriskletCapture/Services/FileRevealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QStringList>
#include <algorithm>

#include "CaptureCore/Shared/Diagnostics.h"

namespace capture::app {

DesktopFileRevealer::DesktopFileRevealer(QDBusConnection connection, std::shared_ptr<UrlOpener> folderOpener,
                                         int timeoutMs, QObject* parent)
    : QObject(parent),
      connection_(std::move(connection)),
      opener_(std::move(folderOpener)),
      timeoutMs_(timeoutMs) {}

void FileRevealer::revealFiles(const std::vector<Url>& files, std::function<void(bool)> done) {
    for (size_t i = 0; i < files.size(); ++i) reveal(files[i], i + 1 == files.size() ? done : nullptr);
}

void DesktopFileRevealer::reveal(const Url& file, std::function<void(bool)> done) {
    revealFiles({file}, std::move(done));
}

void DesktopFileRevealer::revealFiles(const std::vector<Url>& files, std::function<void(bool)> done) {
    if (files.empty()) return;
    if (!connection_.isConnected()) {
        openFolders(files, done);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kService), QStringLiteral("ShowItems"));
    QStringList uris;
    for (const Url& file : files) uris << QString::fromStdString(file.absoluteString());
    // The URI list and an empty start-up id (we have no launch notification to hand over).
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call, timeoutMs_), this);
    QPointer<DesktopFileRevealer> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [self, files, done = std::move(done)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (!self) return;
                if (finished->isError()) {
                    logEvent("files", "file manager unavailable: " + finished->error().name().toStdString(),
                             Diagnostics::Level::warning);
                    self->openFolders(files, done);
                    return;
                }
                if (done) done(true);
            });
}

void DesktopFileRevealer::openFolders(const std::vector<Url>& files, const std::function<void(bool)>& done) {
    std::vector<std::string> opened;
    for (const Url& file : files) {
        const std::string folder = file.deletingLastPathComponent().path();
        if (std::find(opened.begin(), opened.end(), folder) != opened.end()) continue;
        opened.push_back(folder);
        if (opener_) opener_->open(QUrl::fromLocalFile(QString::fromStdString(folder)));
    }
    if (done) done(false);
}

}  // namespace capture::app
