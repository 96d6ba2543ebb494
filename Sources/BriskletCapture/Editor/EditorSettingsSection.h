#pragma once
// The editor's section of the settings window: thirteen switches and pickers over the user's
// options in the editor preferences ("settings.editor"). It keeps the value it last read and
// reads the store again each time it is shown. A change writes only the field the user changed,
// compared with that value, onto what is stored now: the last tool, the tool styles, the presets
// and stamps that open editors write, and any option an editor switched meanwhile (crop
// snapping, text fit, crop to subject, the default preset), are never put back to the section's
// older copy.
//
// After a write the section shows the stored value, which may hold what editors changed; the
// preset picker offers the presets as they were when the section was last shown.
// Main thread only.
//
// Usage: auto* section = new EditorSettingsSection;   // the standard store
//        auto* section = new EditorSettingsSection(&defaults, parent);

#include <QWidget>
#include <functional>
#include <vector>

#include "CaptureCore/Editor/EditorPreferences.h"
#include "CaptureCore/Editor/EditorTool.h"

class QComboBox;

namespace capture::app {

class ToggleSwitch;

class EditorSettingsSection : public QWidget {
public:
    // The start tools offered: every tool but cropping, in toolbar order.
    static std::vector<EditorTool> offeredTools();

    // `defaults` null: the standard store.
    explicit EditorSettingsSection(UserDefaults* defaults = nullptr, QWidget* parent = nullptr);

    // Reads the store and shows it (also the preset choices).
    void reload();
    const EditorPreferences& preferences() const { return preferences_; }

    ToggleSwitch* toggle(const QString& label) const;
    QComboBox* defaultToolPicker() const { return tool_; }
    QComboBox* defaultPresetPicker() const { return preset_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Applies `change` to the section's value and stores the fields it changed.
    void write(const std::function<void(EditorPreferences&)>& change);
    void showValues();
    SettingsBox<EditorPreferences> box() const;

    UserDefaults* defaults_;
    EditorPreferences preferences_;
    std::vector<std::pair<ToggleSwitch*, bool EditorPreferences::*>> toggles_;
    QComboBox* tool_;
    QComboBox* preset_;
    std::vector<Uuid> presetIds_;
};

}  // namespace capture::app
