#include "BriskletCapture/Editor/EditorSaveDialog.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <algorithm>

#include "CaptureCore/Editor/Storage/EditorExport.h"

namespace capture::app {

QString EditorSaveDialog::nameFilter(CaptureImageFormat format) {
    QString patterns = QStringLiteral("*.") + QString::fromUtf8(format.fileExtension().data());
    switch (format) {
        case CaptureImageFormat::jpeg:
            patterns += QStringLiteral(" *.jpeg");
            break;
        case CaptureImageFormat::heic:
            patterns += QStringLiteral(" *.heif");
            break;
        case CaptureImageFormat::tiff:
            patterns += QStringLiteral(" *.tif");
            break;
        default:
            break;
    }
    return QString::fromUtf8(format.label().data(), qsizetype(format.label().size())) + QStringLiteral(" (") +
           patterns + QStringLiteral(")");
}

EditorSaveDialog::EditorSaveDialog(const EditorSaveRequest& request, QWidget* parent)
    : QFileDialog(parent), formats_(request.formats), format_(request.format), refused_(request.refused) {
    if (formats_.empty()) formats_ = {CaptureImageFormat::png};
    if (std::find(formats_.begin(), formats_.end(), format_) == formats_.end()) format_ = formats_.front();
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setWindowTitle(QString::fromUtf8(kTitle));
    setLabelText(QFileDialog::FileType, QString::fromUtf8(kFormatLabel));
    QStringList filters;
    for (CaptureImageFormat f : formats_) filters << nameFilter(f);
    setNameFilters(filters);
    selectNameFilter(nameFilter(format_));
    setDirectory(QString::fromStdString(request.directory.path()));
    // Linux file dialogs show extensions; the field starts with the one the chosen format writes.
    selectFile(QString::fromStdString(EditorModel::withExtension(request.name, format_)));
    // Qt replaces an extension the name has; one typed without any gets the format's too.
    connect(this, &QFileDialog::filterSelected, this, [this] { fixTypedName(); });
}

CaptureImageFormat EditorSaveDialog::format() const {
    const QString filter = selectedNameFilter();
    for (CaptureImageFormat f : formats_)
        if (nameFilter(f) == filter) return f;
    return format_;
}

QLineEdit* EditorSaveDialog::nameField() const {
    return findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

void EditorSaveDialog::formatChosen(const QString& filter) {
    for (CaptureImageFormat f : formats_)
        if (nameFilter(f) == filter) format_ = f;
}

void EditorSaveDialog::fixTypedName() {
    // The list is the truth, however it was changed.
    formatChosen(selectedNameFilter());
    QLineEdit* field = nameField();
    if (!field) return;
    const QString typed = field->text().trimmed();
    if (typed.isEmpty() || typed.endsWith(QLatin1Char('/'))) return;
    // A typed folder is entered by the dialog, not given an extension.
    const QString path = QFileInfo(typed).isAbsolute() ? typed : directory().filePath(typed);
    if (QFileInfo(path).isDir()) return;
    const QString fixed = QString::fromStdString(EditorModel::withExtension(typed.toStdString(), format_));
    // A row the list still selects would win over the typed name (Qt only deselects while the
    // field has the focus, which a click on the button has taken): the typed name decides.
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>())
        if (view->objectName() == QStringLiteral("listView") ||
            view->objectName() == QStringLiteral("treeView"))
            view->clearSelection();
    field->setText(fixed);
}

void EditorSaveDialog::accept() {
    // Before the dialog's own check, which asks about replacing the name in the field.
    fixTypedName();
    if (refusesTypedName()) {
        // Said here, where another name can be typed at once; the opened file is never replaced.
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(EditorModel::kOwnFileRefusedMessage));
        return;
    }
    QFileDialog::accept();
}

bool EditorSaveDialog::refusesTypedName() const {
    if (refused_.isEmpty()) return false;
    QLineEdit* field = nameField();
    const QString typed = field ? field->text().trimmed() : QString();
    if (typed.isEmpty()) return false;
    const QString path = QFileInfo(typed).isAbsolute() ? typed : directory().filePath(typed);
    return EditorFiles::sameFile(Url::fileURL(path.toStdString()), refused_);
}

std::optional<EditorSaveChoice> EditorSaveDialog::choice() const {
    if (result() != QDialog::Accepted) return std::nullopt;
    const QStringList files = selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    return EditorSaveChoice{Url::fileURL(files.front().toStdString()), format()};
}

std::optional<EditorSaveChoice> EditorSaveDialog::run(const EditorSaveRequest& request, QWidget* parent) {
    EditorSaveDialog dialog(request, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.choice();
}

}  // namespace capture::app
