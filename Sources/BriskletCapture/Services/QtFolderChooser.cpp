#include "BriskletCapture/Services/QtFolderChooser.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <vector>

namespace capture::app {

namespace {

// The dialog's grid has no row for a message: every item moves down one row to make room.
void insertMessage(QFileDialog& dialog, const QString& text) {
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    auto* label = new QLabel(text, &dialog);
    label->setObjectName("folderMessage");
    label->setWordWrap(true);
    if (!grid) {
        // A layout we do not know: keep the message visible as the title at least.
        dialog.setWindowTitle(text);
        return;
    }
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Placed> items;
    while (grid->count() > 0) {
        Placed p{nullptr, 0, 0, 1, 1};
        grid->getItemPosition(0, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
        p.item = grid->takeAt(0);
        items.push_back(p);
    }
    grid->addWidget(label, 0, 0, 1, -1);
    for (const auto& p : items) grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
}

}  // namespace

std::unique_ptr<QFileDialog> QtFolderChooser::makeDialog(const FolderRequest& request) {
    auto dialog = std::make_unique<QFileDialog>();
    // Qt's own dialog: a desktop's native one has no place for the message.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::ReadOnly, false);  // new folders may be made
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (request.directory && request.directory->isFileURL())
        dialog->setDirectory(QString::fromStdString(request.directory->path()));
    if (!request.buttonTitle.empty())
        dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(request.buttonTitle));
    if (!request.message.empty()) insertMessage(*dialog, QString::fromStdString(request.message));
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return dialog;
}

std::optional<Url> QtFolderChooser::chooseFolder(const FolderRequest& request) {
    auto dialog = makeDialog(request);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    return Url::fileURL(chosen.front().toStdString());
}

}  // namespace capture::app
