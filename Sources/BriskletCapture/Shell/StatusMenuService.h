#pragma once
// What the application delegate needs of the status item (tray icon), its menus and the
// application menu, and what they need of the delegate in turn.

#include <memory>
#include <string>
#include <vector>

#include "BriskletCapture/Shell/StatusMenuModel.h"

namespace capture::app {

// Where the status item and the menus take their content from, each time they are shown, and
// where their items' actions go. The delegate is the source.
class StatusMenuSource {
public:
    virtual ~StatusMenuSource() = default;

    virtual std::vector<MenuItem> statusMenuItems() = 0;
    virtual std::vector<MenuItem> captureMenuItems() = 0;
    virtual std::vector<MenuItem> recordingMenuItems() = 0;
    virtual StatusIconInputs statusIconInputs() = 0;
    // Runs a command by its id (the action registry's perform).
    virtual void runCommand(const std::string& id) = 0;
    // Runs a fixed item's action (pause, stop, settings, quit, …).
    virtual void performMenuAction(MenuAction action) = 0;
};

class StatusMenuService {
public:
    virtual ~StatusMenuService() = default;

    // Tells the menus where their content comes from; held weakly.
    virtual void attach(std::weak_ptr<StatusMenuSource> source) = 0;
    virtual void installApplicationMenu() = 0;
    // Creates the tray icon with its tool tip and menu; hidden unless `visible`.
    virtual void createStatusItem(const std::string& toolTip, bool visible) = 0;
    // Refreshes the icon, the recording clock and the processing state.
    virtual void updateStatus() = 0;
    virtual void rebuildCaptureMenu() = 0;
    virtual void rebuildRecordingMenu() = 0;
    // Stops the recording clock of the icon, if it runs.
    virtual void stopRecordingClock() = 0;
};

}  // namespace capture::app
