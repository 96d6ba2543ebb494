#pragma once
// Opening a web address in the user's browser. Views decide what may be opened (web links
// only) and hand the address here; tests give a recording fake.

#include <QUrl>
#include <optional>

namespace capture::app {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QUrl& url) = 0;
};

// Through openWithDesktop().
class DesktopUrlOpener : public UrlOpener {
public:
    void open(const QUrl& url) override;
};

// Starts the desktop's handler (xdg-open, found on PATH) for a web address or a file or folder,
// with the address as its single argument (never a shell command line), and returns at once.
// What the handler writes ("xdg-open: no method available…") goes to the log, not to the
// terminal the application was started from, and so does a handler that cannot start.
// Thread: main.
void openWithDesktop(const QUrl& url);

// The address as a web link: a valid absolute http or https URL with a host, else none.
// "javascript:", "file:", "data:" and every other scheme give none.
std::optional<QUrl> webLink(const QString& text);

}  // namespace capture::app
