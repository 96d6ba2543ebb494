#pragma once
// The folder panel as a Qt file dialog in directory mode, brought to the front over whatever
// application is active.

#include <memory>

#include "BriskletCapture/Services/FolderChooser.h"

class QFileDialog;

namespace capture::app {

class QtFolderChooser : public FolderChooser {
public:
    std::optional<Url> chooseFolder(const FolderRequest& request) override;

    // The dialog as it is shown, not yet open.
    static std::unique_ptr<QFileDialog> makeDialog(const FolderRequest& request);
};

}  // namespace capture::app
