#pragma once
// The share button of the editor's bottom bar. This desktop has no system share picker, so a press
// writes a temporary PNG of the edited picture (EditorModel::temporaryExport) and opens a small
// menu above the button for that one file:
// - "다른 앱으로 열기": the desktop's opener (QDesktopServices, which goes through the OpenURI
//   portal inside a sandbox);
// - "파일 위치 열기": the file selected in the file manager (org.freedesktop.FileManager1);
// - "파일 복사": the file's URI on the clipboard (text/uri-list and x-special/gnome-copied-files),
//   for pasting into a file manager or a chat.
// A failed export shows "공유할 이미지를 만들지 못했어요." in the status message and opens nothing.
//
// Thread: main.
//
// Usage: bottomBar->setShareButton(new EditorShareButton(model));   // 26 × 24 by sizeHint()

#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>

#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Shared/Url.h"
#include "Platform/Qt/Pasteboard.h"

namespace capture::app {

class FileRevealer;
class UrlOpener;

// What the share button uses; every null member takes the desktop's own.
struct EditorShareServices {
    // Null: the desktop's opener.
    std::shared_ptr<UrlOpener> opener;
    // Null: the file manager over the session bus.
    std::shared_ptr<FileRevealer> revealer;
    // Null: the desktop's clipboard.
    platform::Pasteboard* pasteboard = nullptr;
};

class EditorShareButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "공유";
    static constexpr const char* kOpenWith = "다른 앱으로 열기";
    static constexpr const char* kReveal = "파일 위치 열기";
    static constexpr const char* kCopyFile = "파일 복사";
    static constexpr const char* kExportFailedMessage = "공유할 이미지를 만들지 못했어요.";
    static constexpr const char* kCopyFailedMessage = "파일을 복사하지 못했어요.";

    using Services = EditorShareServices;

    EditorShareButton(std::shared_ptr<EditorModel> model, Services services = {}, QWidget* parent = nullptr);
    ~EditorShareButton() override;

    // The bottom bar frames the button to 26 × 24 points.
    QSize sizeHint() const override { return {26, 24}; }

    // Exports and opens the menu (what a click does).
    void share();
    // The menu of the last share while it is open; null otherwise.
    QMenu* openMenu() const { return menu_; }

private:
    std::shared_ptr<EditorModel> model_;
    Services services_;
    QPointer<QMenu> menu_;
};

}  // namespace capture::app
