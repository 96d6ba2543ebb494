#pragma once
// A settings window laid out in the test process as the real application lays out its own (same
// fonts, style and size; shown on the test's server but never looked at), so an X11 test finds where
// a control stands from the layout rather than from fixed numbers.
#include <QApplication>
#include <QCoreApplication>
#include <QPoint>
#include <QSize>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "BriskletCapture/Services/WindowTable.h"
#include "BriskletCapture/Settings/CaptureSettingsView.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Platform/Desktop/LoginItem.h"

namespace capture::test {

struct SettingsMirror {
    SettingsMirror(std::string defaults, std::string shownPane = "general", QSize windowSize = {})
        : defaultsFile(std::move(defaults)), pane(std::move(shownPane)), size(windowSize) {}

    // The defaults file the mirror's settings are read from and written to: its folder also holds
    // the mirror's autostart entry.
    std::string defaultsFile;
    std::string pane;
    // The window's size; empty keeps the size the application opens it at.
    QSize size;
    // Services a pane needs beyond the common ones (storage, shortcuts, the update check).
    std::function<void(app::SettingsServices&, UserDefaults&)> extend;
};

// Lays the window out and hands its view and window to `read` while they stand.
inline void withSettingsMirror(const SettingsMirror& mirror,
                               const std::function<void(app::CaptureSettingsView&, QWidget&)>& read) {
    using namespace capture::app;
    UserDefaults defaults(mirror.defaultsFile);
    SettingsStore store(mirror.pane, CapturePreferences::box(defaults).load(), &defaults);
    SettingsServices services;
    services.store = &store;
    const std::string folder = std::filesystem::path(mirror.defaultsFile).parent_path().string();
    services.login = std::make_shared<platform::XdgAutostart>(folder + "/autostart");
    services.notificationStatus = [](std::function<void(SystemNotifier::AuthorizationStatus)> done) {
        done(SystemNotifier::AuthorizationStatus::denied);
    };
    if (mirror.extend) mirror.extend(services, defaults);
    auto* view = new CaptureSettingsView(std::move(services));
    std::unique_ptr<QWidget> window(WindowTable::standardWindow(view, {840, 640}, QStringLiteral("배치")));
    window->setMinimumSize(760, 540);
    if (mirror.size.isValid()) window->resize(mirror.size);
    window->show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    read(*view, *window);
}

// Where `widget`'s centre stands in `window`; (-1, -1) for no widget.
inline QPoint centreIn(const QWidget* widget, const QWidget& window) {
    return widget ? widget->mapTo(&window, widget->rect().center()) : QPoint(-1, -1);
}

}  // namespace capture::test
