#pragma once
// The menus of this build's command table in a given state of the application, as a status-menu
// source: a test lays out the same menus the running application shows (same fonts, style and
// icons in its own process) and compares sizes with what the X server shows.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Services/CommandTable.h"
#include "BriskletCapture/Shell/StatusMenuModel.h"
#include "BriskletCapture/Shell/StatusMenuService.h"

namespace capture::test {

class CommandTableMenus : public app::StatusMenuSource {
public:
    // The state the menus are made for (the recording's state, closed cards, …).
    app::MenuContext context;

    CommandTableMenus() {
        context.shortcut = [this](const std::string& id) -> std::optional<Shortcut> {
            for (const auto& c : commands_)
                if (c.id == id) return c.shortcut;
            return std::nullopt;
        };
    }
    std::vector<app::MenuItem> statusMenuItems() override {
        return app::StatusMenuModel::statusMenu(commands_, context);
    }
    std::vector<app::MenuItem> captureMenuItems() override {
        return app::StatusMenuModel::captureMenu(commands_, context);
    }
    std::vector<app::MenuItem> recordingMenuItems() override {
        return app::StatusMenuModel::recordingMenu(commands_, context);
    }
    app::StatusIconInputs statusIconInputs() override { return {}; }
    void runCommand(const std::string&) override {}
    void performMenuAction(app::MenuAction) override {}

private:
    std::vector<app::Command> commands_ = app::CommandTable::build(std::make_shared<app::CommandTargets>());
};

}  // namespace capture::test
