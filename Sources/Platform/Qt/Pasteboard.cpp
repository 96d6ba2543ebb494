#include "Platform/Qt/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace capture::platform {

const QMimeData* SystemPasteboard::content() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

void SystemPasteboard::setContent(std::unique_ptr<QMimeData> content) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(content.release(), QClipboard::Clipboard);
}

SystemPasteboard& SystemPasteboard::general() {
    static SystemPasteboard pasteboard;
    return pasteboard;
}

}  // namespace capture::platform
