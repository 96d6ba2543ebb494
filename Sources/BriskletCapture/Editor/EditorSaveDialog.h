#pragma once
// The editor's save-as dialog: Qt's own file dialog (not the desktop's, whose overwrite question
// could not be made to cover the final name) with one name filter per format the machine can
// write. The typed name always carries the chosen format's extension: choosing another format
// rewrites it, and accepting fixes it before the dialog asks about replacing an existing file, so
// that question names the file that will really be written. The opened file is refused there
// too, with the dialog still open for another name.
//
//   if (auto choice = EditorSaveDialog::run(request, window)) model writes choice->file
//
// Thread: main.

#include <QFileDialog>
#include <optional>
#include <vector>

#include "CaptureCore/Editor/EditorModel.h"

class QLineEdit;

namespace capture::app {

class EditorSaveDialog : public QFileDialog {
public:
    static constexpr const char* kTitle = "다른 이름으로 저장";
    static constexpr const char* kFormatLabel = "형식:";

    explicit EditorSaveDialog(const EditorSaveRequest& request, QWidget* parent = nullptr);

    // Runs the dialog modally; nothing when the user cancels.
    static std::optional<EditorSaveChoice> run(const EditorSaveRequest& request, QWidget* parent);

    // "PNG (*.png)", "JPEG (*.jpg *.jpeg)" …
    static QString nameFilter(CaptureImageFormat format);
    // The format of the selected filter.
    CaptureImageFormat format() const;
    // The accepted file and format; nothing before the dialog was accepted.
    std::optional<EditorSaveChoice> choice() const;
    // The name field.
    QLineEdit* nameField() const;

    // Fixes the typed name, then lets the dialog check it.
    void accept() override;

private:
    void formatChosen(const QString& filter);
    void fixTypedName();
    // Whether the name in the field is the opened file.
    bool refusesTypedName() const;

    std::vector<CaptureImageFormat> formats_;
    CaptureImageFormat format_;
    Url refused_;
};

}  // namespace capture::app
