#pragma once
// What the application delegate needs of the status item (tray icon), its menus and the
// application menu.

#include <string>

namespace capture::app {

class StatusMenuService {
public:
    virtual ~StatusMenuService() = default;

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
