#pragma once
// The panes of the settings window. Each is built once and updated in place by reload() whenever
// the store's preferences or the view's state change, so nothing is rebuilt under the pointer.

#include <QToolButton>
#include <optional>
#include <QWidget>
#include <string>
#include <vector>

#include "BriskletCapture/Settings/CaptureSettingsView.h"

class QLabel;
class QLineEdit;
class QSpinBox;
class QMenu;
class QPushButton;

namespace capture::app {

class PermissionRow;
class SymbolLabel;
class ToggleSwitch;

class SettingsBlocks::MenuControl : public QToolButton {
public:
    explicit MenuControl(QWidget* parent = nullptr);
    QMenu* menu() const { return menu_; }
    // Replaces the items: (title, action) in order.
    void setItems(const std::vector<std::pair<QString, std::function<void()>>>& items);
    std::vector<QString> itemTitles() const;
    void trigger(const QString& title);  // runs the item of that title (tests)

private:
    QMenu* menu_;
};

class GeneralSettingsPane : public QWidget {
public:
    explicit GeneralSettingsPane(CaptureSettingsView& view);
    void reload();
    // The name the template gives now ("미리보기: " not included).
    QString previewName() const;
    // The logs folder is made (a failure is ignored) and opened.
    void openLogsFolder();

    ToggleSwitch* loginToggle() const { return login_; }
    ToggleSwitch* soundsToggle() const { return sounds_; }
    SettingsBlocks::MenuControl* appearanceMenu() const { return appearance_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* folderLabel() const { return folder_; }
    QLineEdit* templateField() const { return template_; }
    QLabel* previewLabel() const { return preview_; }
    QLabel* versionLabel() const { return version_; }
    ToggleSwitch* diagnosticsToggle() const { return diagnostics_; }
    QSpinBox* daysStepper() const { return days_; }
    QAbstractButton* button(const QString& text) const;

private:
    CaptureSettingsView& view_;
    ToggleSwitch* login_;
    ToggleSwitch* sounds_;
    SettingsBlocks::MenuControl* appearance_;
    QLabel* error_;
    QLabel* folder_;
    QLineEdit* template_;
    QLabel* preview_;
    QLabel* version_;
    ToggleSwitch* diagnostics_;
    QSpinBox* days_;
};

class MenuBarSettingsPane : public QWidget {
public:
    static const std::vector<std::pair<std::string, std::string>>& symbolChoices();  // id, label
    // The ids the list leaves out: controls of a running recording, card commands without a menu item.
    static const std::vector<std::string>& excludedIds();

    explicit MenuBarSettingsPane(CaptureSettingsView& view);
    void reload();

    // The command ids of the rows as shown.
    std::vector<std::string> rowIds() const;
    // Algorithms of the list, on the store.
    void setShown(const std::string& id, bool shown);
    void move(size_t row, long step);
    void restoreDefaults();

    ToggleSwitch* iconToggle() const { return showIcon_; }
    SettingsBlocks::MenuControl* symbolMenu() const { return symbol_; }
    QAbstractButton* chooseButton() const { return choose_; }
    struct Row {
        QWidget* widget;
        ToggleSwitch* toggle;
        QAbstractButton* up;
        QAbstractButton* down;
    };
    const std::vector<Row>& rows() const { return rows_; }

private:
    struct Listed {
        std::string id, title, symbol;
    };
    std::vector<Listed> listed() const;

    CaptureSettingsView& view_;
    ToggleSwitch* showIcon_;
    SettingsBlocks::MenuControl* symbol_;
    QAbstractButton* choose_;
    std::vector<Row> rows_;
    std::vector<std::string> shownIds_;
};

class ShortcutSettingsPane : public QWidget {
public:
    explicit ShortcutSettingsPane(CaptureSettingsView& view);
    void reload();

    // The key cap's text of an entry as shown now; its clear button, or nullptr while hidden.
    QString keycapText(const std::string& id) const;
    QAbstractButton* keycap(const std::string& id) const;
    QAbstractButton* clearButton(const std::string& id) const;
    QAbstractButton* groupRestoreButton(const std::string& group) const;
    QAbstractButton* restoreAllButton() const { return restoreAll_; }
    ToggleSwitch* useShortcutsToggle() const { return use_; }
    QLabel* messageLabel() const { return message_; }
    QLabel* conflictLabel() const;  // nullptr while hidden
    QLabel* failedLabel() const;    // nullptr while hidden
    void clear(const std::string& id);

private:
    struct EntryRow {
        std::string id;
        QAbstractButton* keycap;
        QAbstractButton* clear;
    };
    CaptureSettingsView& view_;
    ToggleSwitch* use_;
    QLabel* message_;
    QWidget* conflictRow_;
    QLabel* conflict_;
    QLabel* failed_;
    QAbstractButton* restoreAll_;
    std::vector<EntryRow> entries_;
    std::vector<std::pair<std::string, QAbstractButton*>> groupButtons_;
};

class PermissionSettingsPane : public QWidget {
public:
    enum class Row { screen, folder, microphone, camera, accessibility, notifications };
    explicit PermissionSettingsPane(CaptureSettingsView& view);
    // Shows the states last read with the view's screen and notification states.
    void reload();
    // Reads the folder, device and accessibility states again (the sound server is asked with a
    // short time-out, so this runs when the pane shows and at each refresh, not at every redraw).
    void probe();
    PermissionRow* row(Row row) const { return rows_[static_cast<size_t>(row)]; }
    QWidget* identityWarning() const { return identity_; }

private:
    CaptureSettingsView& view_;
    void showEvent(QShowEvent* event) override;

    std::vector<PermissionRow*> rows_;
    bool probing_ = false;
    bool folderOK_ = false;
    std::optional<platform::MediaAuthorization> microphone_;
    std::optional<platform::MediaAuthorization> camera_;
    std::optional<bool> accessibility_;
    QWidget* identity_;
    QLabel* identityMessage_;
};

}  // namespace capture::app
