// The save dialog of export-as: Qt's own (non-native) file dialog, which speaks the interface's
// Korean through Qt's translations. Its built-in replace question is turned off, because it would
// ask about the name as typed: the extension is fixed first, and the question is asked about the
// file that would really be replaced.
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "BriskletCapture/Video/VideoEditorModel.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Diagnostics.h"

namespace capture::app {

namespace {

class DialogExportChooser : public ExportDestinationChooser {
public:
    void choose(const ExportDestinationRequest& request,
                std::function<void(std::optional<std::string>)> done) override {
        createDirectories(request.folder);
        const QString filter = QStringLiteral("%1 (*.%2)")
                                   .arg(QString::fromStdString(request.extension).toUpper(),
                                        QString::fromStdString(request.extension));
        auto askName = [&](const std::string& initial) -> std::optional<std::string> {
            QFileDialog dialog;
            dialog.setOption(QFileDialog::DontUseNativeDialog, true);
            dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setNameFilter(filter);
            dialog.setDefaultSuffix(QString::fromStdString(request.extension));
            const QFileInfo info(QString::fromStdString(initial));
            dialog.setDirectory(info.absolutePath());
            dialog.selectFile(info.fileName());
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
            return dialog.selectedFiles().first().toStdString();
        };
        auto confirmReplace = [](const std::string& path) {
            const QString name = QFileInfo(QString::fromStdString(path)).fileName();
            const QString text =
                QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?").arg(name);
            return QMessageBox::warning(nullptr, QString(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
                   QMessageBox::Yes;
        };
        auto exists = [](const std::string& path) { return fileExists(path); };
        std::optional<std::string> chosen = ExportDestination::choose(request, askName, confirmReplace, exists);
        done(std::move(chosen));
    }
};

}  // namespace

std::shared_ptr<ExportDestinationChooser> makeDialogExportChooser() { return std::make_shared<DialogExportChooser>(); }

}  // namespace capture::app
