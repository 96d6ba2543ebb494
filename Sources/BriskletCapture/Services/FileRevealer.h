#pragma once
// Showing a file we wrote, selected, in the desktop's file manager: the file manager's own D-Bus
// request (org.freedesktop.FileManager1.ShowItems), and when no file manager answers it, the
// file's folder opened by the desktop's handler for folders. Never a command line.

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

#include "BriskletCapture/Services/UrlOpener.h"
#include "CaptureCore/Shared/Url.h"

namespace capture::app {

class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    // `done` gets true when a file manager took the request, false when the folder was opened
    // instead; it runs on the main thread, possibly before reveal() returns.
    virtual void reveal(const Url& file, std::function<void(bool shown)> done = {}) = 0;
    // Several files in one request, selected together where the file manager can; this default
    // reveals them one by one.
    virtual void revealFiles(const std::vector<Url>& files, std::function<void(bool shown)> done = {});
};

class DesktopFileRevealer : public QObject, public FileRevealer {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.FileManager1";
    static constexpr const char* kPath = "/org/freedesktop/FileManager1";

    explicit DesktopFileRevealer(
        QDBusConnection connection = QDBusConnection::sessionBus(),
        std::shared_ptr<UrlOpener> folderOpener = std::make_shared<DesktopUrlOpener>(), int timeoutMs = 5000,
        QObject* parent = nullptr);

    void reveal(const Url& file, std::function<void(bool)> done = {}) override;
    // One ShowItems request with every file; without a file manager, each distinct folder opens.
    void revealFiles(const std::vector<Url>& files, std::function<void(bool)> done = {}) override;

private:
    void openFolders(const std::vector<Url>& files, const std::function<void(bool)>& done);

    QDBusConnection connection_;
    std::shared_ptr<UrlOpener> opener_;
    int timeoutMs_;
};

}  // namespace capture::app
