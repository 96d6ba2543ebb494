// The save dialog of export-as: Qt's own (non-native) file dialog, which speaks the interface's
// Korean through Qt's translations. Its built-in replace question is turned off, because it would
// ask about the name as typed: the extension is fixed first, and the question is asked about the
// file that would really be replaced. The disk is never asked on the main thread: the folder is
// made and the file looked for on the background executor, and each answer comes back to the main
// thread, where the next dialog or question opens.
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "BriskletCapture/Video/VideoEditorModel.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Concurrency.h"

namespace capture::app {

namespace {

// Thread: main. Blocks in a nested event loop until the user answers.
std::optional<std::string> askName(const ExportDestinationRequest& request, const std::string& initial) {
    const QString extension = QString::fromStdString(request.extension);
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("%1 (*.%2)").arg(extension.toUpper(), extension));
    dialog.setDefaultSuffix(extension);
    const QFileInfo info(QString::fromStdString(initial));
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

// Thread: main, as askName.
bool confirmReplace(const std::string& path) {
    const QString name = QFileInfo(QString::fromStdString(path)).fileName();
    const QString text =
        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?").arg(name);
    return QMessageBox::warning(nullptr, QString(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

class DialogExportChooser : public ExportDestinationChooser {
public:
    explicit DialogExportChooser(std::shared_ptr<Executor> background) : background_(std::move(background)) {}

    void choose(const ExportDestinationRequest& request,
                std::function<void(std::optional<std::string>)> done) override {
        // The work holds the executor, not the chooser: whoever asked may be gone by the time the
        // disk answers, and `done` looks its owner up again.
        const std::shared_ptr<Executor> background = background_;
        background->post([background, request, done = std::move(done)] {
            // A folder that cannot be made still leaves the dialog to open, where another can be picked.
            createDirectories(request.folder);
            MainActor::post([background, request, done] {
                ExportDestination::choose(
                    request, [request](const std::string& initial) { return askName(request, initial); },
                    confirmReplace,
                    [background](const std::string& path, std::function<void(bool)> answer) {
                        background->post([path, answer = std::move(answer)] {
                            const bool found = fileExists(path);
                            MainActor::post([answer, found] { answer(found); });
                        });
                    },
                    done);
            });
        });
    }

private:
    std::shared_ptr<Executor> background_;
};

}  // namespace

std::shared_ptr<ExportDestinationChooser> makeDialogExportChooser(std::shared_ptr<Executor> background) {
    return std::make_shared<DialogExportChooser>(std::move(background));
}

}  // namespace capture::app
