#pragma once
// The settings window's one holder of the selected pane and of the capture preferences it edits.
// It outlives the window (the shell keeps one for the process), so reopening shows the same pane
// and the current values. A new pane is remembered under "settings.lastPane". A new value of the
// preferences is compared with the one held: an equal value is ignored; otherwise only the fields
// it changes are laid over what is stored now, saved at once and reported as (old, new), so a
// change here never reverts what another writer (onboarding, the tray, the area selection, the
// capture folder) stored meanwhile. Those writes reach the store through the defaults store's
// change callbacks: it then holds and shows the stored value (preferencesChanged), without a
// report, since their writers apply them themselves. Main thread only.
//
//   SettingsStore store(SettingsStore::storedPane(defaults), CapturePreferences::box(defaults).load(), &defaults);
//   store.onPreferencesChange = [](const CapturePreferences& from, const CapturePreferences& to) { ... };
//   store.update([](CapturePreferences& p) { p.playSounds = false; });

#include <QObject>
#include <functional>
#include <string>

#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"

namespace capture::app {

class SettingsStore : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kLastPaneKey = "settings.lastPane";

    // `defaults` null: the standard store.
    SettingsStore(std::string pane, CapturePreferences preferences, UserDefaults* defaults = nullptr);
    ~SettingsStore() override;

    // The pane stored under "settings.lastPane", "general" when there is none.
    static std::string storedPane(UserDefaults& defaults);

    const std::string& pane() const { return pane_; }
    const CapturePreferences& preferences() const { return preferences_; }

    void setPane(const std::string& pane);
    void setPreferences(const CapturePreferences& preferences);
    // A copy of the current value, changed and written back: only what `change` changed is saved.
    void update(const std::function<void(CapturePreferences&)>& change);
    // Takes the stored value as the held one (no report). The change callbacks of the defaults
    // store call it, queued to the main thread.
    void reload();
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
    int observer_ = 0;
};

}  // namespace capture::app
