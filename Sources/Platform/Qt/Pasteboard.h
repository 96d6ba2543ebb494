#pragma once
// The system clipboard, behind an interface so what the application puts there and reads back
// is tested without a desktop. Content is built whole and set once, never item by item.

#include <QMimeData>
#include <memory>

namespace capture::platform {

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // What the clipboard holds now; null when it is empty or cannot be read.
    virtual const QMimeData* content() const = 0;
    // Replaces everything the clipboard holds.
    virtual void setContent(std::unique_ptr<QMimeData> content) = 0;
};

// The desktop's clipboard (QClipboard, the CLIPBOARD selection). Needs a QGuiApplication.
class SystemPasteboard : public Pasteboard {
public:
    const QMimeData* content() const override;
    void setContent(std::unique_ptr<QMimeData> content) override;

    static SystemPasteboard& general();
};

}  // namespace capture::platform
