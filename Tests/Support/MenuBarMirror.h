#pragma once
// A document window's menu bar laid out in the test process as the running application lays out
// its own: the production status menu over this build's command table (same fonts, style and
// icons), so a test compares the sizes of its menus with what the X server shows.

#include <QMenuBar>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "BriskletCapture/AppDependencies.h"
#include "BriskletCapture/BriskletCaptureApp.h"
#include "BriskletCapture/Shell/StatusItemController.h"
#include "Support/CommandTableMenus.h"

namespace capture::test {

struct MenuBarMirror {
    // The production dependencies are made with their home in `home`, out of the test's own; the
    // bar is as wide as the application's document windows make it.
    explicit MenuBarMirror(const std::string& home) {
        setenv("BRISKLET_CAPTURE_HOME", home.c_str(), 1);
        deps = app::BriskletCaptureApp::productionDependencies();
        status = dynamic_cast<app::StatusItemController*>(deps.statusMenu.get());
        if (status) {
            status->attach(source);
            bar = status->makeMenuBar(&window);
            bar->setAttribute(Qt::WA_DontShowOnScreen);
            bar->resize(980, bar->sizeHint().height());
            bar->show();
        }
        unsetenv("BRISKLET_CAPTURE_HOME");
    }

    // The titles the bar shows, with where each stands in it; empty without a bar.
    std::map<QString, QRect> titles() const {
        std::map<QString, QRect> shown;
        if (bar)
            for (QAction* a : bar->actions())
                if (a->isVisible()) shown[a->text()] = bar->actionGeometry(a);
        return shown;
    }

    app::AppDependencies deps;
    std::shared_ptr<CommandTableMenus> source = std::make_shared<CommandTableMenus>();
    app::StatusItemController* status = nullptr;  // null when the wiring has another status menu
    QWidget window;
    QMenuBar* bar = nullptr;
};

}  // namespace capture::test
