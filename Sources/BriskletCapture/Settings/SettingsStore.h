#pragma once
// The settings window's one holder of the selected pane and of the capture preferences it edits.
// It outlives the window (the shell keeps one for the process), so reopening shows the same pane
// and the current values. Every write replaces the whole value; an equal value is ignored, a new
// pane is remembered under "settings.lastPane", new preferences are saved at once and reported as
// (old, new). Main thread only.
//
//   SettingsStore store(SettingsStore::storedPane(defaults), CapturePreferences::box(defaults).load(), &defaults);
//   store.onPreferencesChange = [](const CapturePreferences& from, const CapturePreferences& to) { ... };
//   store.update([](CapturePreferences& p) { p.playSounds = false; });

#include <QObject>
#include <functional>
#include <string>

#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Shared/UserDefaults.h"

namespace capture::app {

class SettingsStore : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kLastPaneKey = "settings.lastPane";

    // `defaults` null: the standard store.
    SettingsStore(std::string pane, CapturePreferences preferences, UserDefaults* defaults = nullptr);

    // The pane stored under "settings.lastPane", "general" when there is none.
    static std::string storedPane(UserDefaults& defaults);

    const std::string& pane() const { return pane_; }
    const CapturePreferences& preferences() const { return preferences_; }

    void setPane(const std::string& pane);
    void setPreferences(const CapturePreferences& preferences);
    // A copy of the current value, changed and written back as one replacement.
    void update(const std::function<void(CapturePreferences&)>& change);
    // The store the window writes to, which the editor's section shares.
    UserDefaults& defaults() const;

    std::function<void(const std::string& pane)> onPaneChange;
    std::function<void(const CapturePreferences& from, const CapturePreferences& to)> onPreferencesChange;

signals:
    void paneChanged();
    void preferencesChanged();

private:
    std::string pane_;
    CapturePreferences preferences_;
    CapturePreferences previousPreferences_;
    UserDefaults* defaults_;
};

}  // namespace capture::app
