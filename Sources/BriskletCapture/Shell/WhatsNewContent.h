#pragma once
// What the window after an update says: the version, four feature lines, warnings that matter now
// (the desktop's screenshot keys taking ours, keys another program already holds, a known
// screenshot program running), and where shortcuts are changed.

#include <string>
#include <vector>

namespace capture::app {

struct WhatsNewContent {
    enum class Kind { title, feature, systemConflict, failedKeys, otherApp, hint };
    struct Row {
        Kind kind;
        std::string text;
        std::string symbol;  // empty: none
    };

    // A screenshot program known to take the same keys. Linux has no application identifiers of
    // that kind to look up, so each stands for the process name its program runs under.
    struct OtherApp {
        std::string identifier;
        std::string displayName;
        std::string processName;
    };
    static const std::vector<OtherApp>& otherApps();

    // `conflicts`: titles of the desktop's enabled screenshot keys that equal one of ours;
    // `failed`: labels of the commands whose keys could not be registered; `runningApp`: the display
    // name of the first running program of otherApps(), empty when none runs.
    static WhatsNewContent make(const std::string& version, const std::vector<std::string>& conflicts,
                                const std::vector<std::string>& failed, const std::string& runningApp);

    std::vector<Row> rows;
};

}  // namespace capture::app
