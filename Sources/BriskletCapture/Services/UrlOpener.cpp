#include "BriskletCapture/Services/UrlOpener.h"

#include <QCoreApplication>
#include <QProcess>

#include "CaptureCore/Shared/Diagnostics.h"

namespace capture::app {

void DesktopUrlOpener::open(const QUrl& url) {
    openWithDesktop(url);
}

void openWithDesktop(const QUrl& url) {
    // Owned by the application until the handler ends, so nothing waits for it.
    auto* handler = new QProcess(QCoreApplication::instance());
    handler->setProgram(QStringLiteral("xdg-open"));
    handler->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    handler->setProcessChannelMode(QProcess::MergedChannels);
    handler->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(handler, &QProcess::finished, handler, [handler](int code, QProcess::ExitStatus) {
        const QString said = QString::fromLocal8Bit(handler->readAll()).trimmed();
        if (code != 0 || !said.isEmpty())
            logEvent("app", "xdg-open ended " + std::to_string(code) + (said.isEmpty() ? "" : ": " + said.toStdString()),
                     code == 0 ? Diagnostics::Level::debug : Diagnostics::Level::warning);
        handler->deleteLater();
    });
    QObject::connect(handler, &QProcess::errorOccurred, handler, [handler](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        logEvent("app", "xdg-open could not start: " + handler->errorString().toStdString(),
                 Diagnostics::Level::warning);
        handler->deleteLater();
    });
    handler->start();
}

std::optional<QUrl> webLink(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    if (url.host().isEmpty()) return std::nullopt;
    return url;
}

}  // namespace capture::app
