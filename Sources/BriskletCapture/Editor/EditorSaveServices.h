#pragma once
// What saving and handing on the edited picture reaches on this system, for the model of an
// editor window: the renderer's flattening, the save-as dialog, the desktop's clipboard with the
// copy sound, pins through the bus (claimed only once a pinned window shows the picture),
// notices through the bus, and raising the editor's window after a drag-out. The window that makes
// the model adds these to its services, beside addAnalysisServices:
//
//   EditorModel::Services services = …;
//   addAnalysisServices(services, &bus);
//   addSaveServices(services, {&bus, [this] { return window(); }});
//
// Thread: main.

#include <QWidget>
#include <functional>

#include "BriskletCapture/Services/AppBus.h"
#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture::app {

struct SaveServiceOptions {
    // Null: AppBus::shared().
    AppBus* bus = nullptr;
    // The editor's window, asked at each use: the save-as dialog's parent, and what comes to the
    // front after a drag-out. Null, or answering null: no parent, nothing is raised.
    std::function<QWidget*()> window;
};

// Fills the members of saving and hand-off; `notify` and `pruneTemporary` only when unset.
void addSaveServices(EditorModel::Services& services, SaveServiceOptions options = {});

// Whether a pinned window, not closing, shows the item now (what the pin controller does when it
// has pinned it).
bool pinShown(const Uuid& item);

}  // namespace capture::app
