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

// Through QDesktopServices, which starts the desktop's handler with the address as a single
// argument (never a shell command line).
class DesktopUrlOpener : public UrlOpener {
public:
    void open(const QUrl& url) override;
};

// The address as a web link: a valid absolute http or https URL with a host, else none.
// "javascript:", "file:", "data:" and every other scheme give none.
std::optional<QUrl> webLink(const QString& text);

}  // namespace capture::app
