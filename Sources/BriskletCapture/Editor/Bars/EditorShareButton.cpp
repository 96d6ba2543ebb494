#include "BriskletCapture/Editor/Bars/EditorShareButton.h"

#include <QUrl>

#include "BriskletCapture/Library/MediaClipboard.h"
#include "BriskletCapture/Services/FileRevealer.h"
#include "BriskletCapture/Services/UrlOpener.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "CaptureCore/Shared/MediaItem.h"

namespace capture::app {

EditorShareButton::EditorShareButton(std::shared_ptr<EditorModel> model, Services services, QWidget* parent)
    : QToolButton(parent), model_(std::move(model)), services_(std::move(services)) {
    if (!services_.opener) services_.opener = std::make_shared<DesktopUrlOpener>();
    if (!services_.revealer) services_.revealer = std::make_shared<DesktopFileRevealer>();
    if (!services_.pasteboard) services_.pasteboard = &platform::SystemPasteboard::general();
    setIcon(SymbolIcons::icon("square.and.arrow.up"));
    setToolTip(QString::fromUtf8(kTitle));
    setAccessibleName(QString::fromUtf8(kTitle));
    setAutoRaise(true);
    // Reached by Tab, never taken by a click: the canvas keeps the keys after a click here.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QToolButton::clicked, this, &EditorShareButton::share);
}

EditorShareButton::~EditorShareButton() { delete menu_.data(); }

void EditorShareButton::share() {
    const std::optional<Url> file = model_->temporaryExport();
    if (!file) {
        model_->setMessage(kExportFailedMessage);
        return;
    }
    delete menu_.data();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu_ = menu;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file->path()));
    std::shared_ptr<UrlOpener> opener = services_.opener;
    std::shared_ptr<FileRevealer> revealer = services_.revealer;
    platform::Pasteboard* pasteboard = services_.pasteboard;
    std::weak_ptr<EditorModel> model = model_;
    const Url exported = *file;
    connect(menu->addAction(QString::fromUtf8(kOpenWith)), &QAction::triggered, this, [opener, url] { opener->open(url); });
    connect(menu->addAction(QString::fromUtf8(kReveal)), &QAction::triggered, this,
            [revealer, exported] { revealer->reveal(exported); });
    connect(menu->addAction(QString::fromUtf8(kCopyFile)), &QAction::triggered, this, [pasteboard, exported, model] {
        MediaItem item;
        item.url = exported;
        item.kind = MediaItem::Kind::image;
        if (MediaClipboard::copyFiles({item}, *pasteboard) == 0)
            if (auto m = model.lock()) m->setMessage(kCopyFailedMessage);
    });
    // Above the button, as the bar sits at the bottom of the window.
    menu->ensurePolished();
    const QSize size = menu->sizeHint();
    menu->popup(mapToGlobal(QPoint(0, -size.height())));
}

}  // namespace capture::app
