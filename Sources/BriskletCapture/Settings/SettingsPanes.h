#pragma once
// BriskletCapture/Settings: the settings window and its panes.
// The panes of the settings window. Each is built once and updated in place by reload() whenever
// the store's preferences or the view's state change, so nothing is rebuilt under the pointer.

#include <QSpinBox>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Files/CaptureImageFormat.h"
#include "CaptureCore/Sharing/StorageSettings.h"

#include "BriskletCapture/Settings/CaptureSettingsView.h"

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace capture::app {

class PermissionRow;
class SettingsCard;
class SettingsStore;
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

// A stepper that shows a value it does not own: each press asks `stepped` with +1 or −1 (the pane
// writes the store), and the text comes from `label`. The field cannot be typed into.
class SettingsBlocks::Stepper : public QSpinBox {
public:
    explicit Stepper(QWidget* parent = nullptr);
    // Shows `value` (a whole number) as `label` gives it; the buttons stop at the ends of lower…upper, which widen to
    // take in a stored value outside them.
    void showValue(long value, long lower, long upper);
    std::function<QString(long value)> label;
    std::function<void(int steps)> stepped;
    void stepBy(int steps) override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    QString textFromValue(int value) const override;
};

// A row of segments, one chosen or none (a stored value that matches no segment).
class SettingsBlocks::Segmented : public QWidget {
public:
    explicit Segmented(const std::vector<QString>& titles, QWidget* parent = nullptr);
    void setCurrent(int index);  // −1: none
    int current() const;
    std::vector<QAbstractButton*> segments() const { return segments_; }
    std::function<void(int index)> chosen;

private:
    std::vector<QAbstractButton*> segments_;
    int current_ = -1;
};

// A pane shows the store's values again when they change.
class ReloadingPane : public QWidget {
public:
    using QWidget::QWidget;
    virtual void reload() = 0;
};

class GeneralSettingsPane : public ReloadingPane {
public:
    explicit GeneralSettingsPane(CaptureSettingsView& view);
    void reload() override;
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

class MenuBarSettingsPane : public ReloadingPane {
public:
    static const std::vector<std::pair<std::string, std::string>>& symbolChoices();  // id, label
    // The ids the list leaves out: controls of a running recording, card commands without a menu item.
    static const std::vector<std::string>& excludedIds();

    explicit MenuBarSettingsPane(CaptureSettingsView& view);
    void reload() override;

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

class ShortcutSettingsPane : public ReloadingPane {
public:
    explicit ShortcutSettingsPane(CaptureSettingsView& view);
    void reload() override;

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

class PermissionSettingsPane : public ReloadingPane {
public:
    enum class Row { screen, folder, microphone, camera, accessibility, notifications };
    explicit PermissionSettingsPane(CaptureSettingsView& view);
    // Shows the states last read with the view's screen and notification states.
    void reload() override;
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

// The sketch of a window capture on its backdrop beside the capture pane's backdrop controls,
// 112 × 76, drawn from the stored backdrop at each change. It never writes anything.
class WindowBackdropPreview : public QWidget {
public:
    // What the sketch draws for a backdrop: the wash behind, the window's size and corner radius.
    struct Layout {
        enum class Fill { wash, solid, gradient, wallpaper } fill = Fill::wash;
        QColor start, end;  // solid: start only
        QSizeF window;
        double windowRadius = 0;
    };
    static Layout layout(const WindowBackdrop& backdrop);

    explicit WindowBackdropPreview(QWidget* parent = nullptr);
    void setBackdrop(const WindowBackdrop& backdrop);
    QSize sizeHint() const override { return {112, 76}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WindowBackdrop backdrop_;
};

class CaptureSettingsPane : public ReloadingPane {
public:
    // The window-selection key a typed text gives: its last letter or number, upper-cased; none
    // when it holds neither (the stored key then stays).
    static std::optional<QString> toggleKey(const QString& text);
    // A format's menu title: "✓ " for the current one, " (이 컴퓨터에서는 PNG로 저장)" for one this
    // machine cannot write.
    static QString formatTitle(CaptureImageFormat format, bool current);

    explicit CaptureSettingsPane(CaptureSettingsView& view);
    void reload() override;
    // Reads whether the accessibility bus is on, off the main thread when the view has a worker.
    void probeAccessibility();
    // What the colour well does with a picked colour: three writes, one per component; nothing
    // for a colour that has no sRGB form.
    void pickColor(const QColor& color);
    void openColorDialog();

    SettingsBlocks::MenuControl* formatMenu() const { return format_; }
    QCheckBox* toggle(const QString& text) const;
    SettingsBlocks::Stepper* timerStepper() const { return timer_; }
    QAbstractButton* accessibilityButton() const { return access_; }
    QLineEdit* toggleKeyField() const { return toggleKey_; }
    SettingsBlocks::Segmented* sizeUnitPicker() const { return sizeUnit_; }
    SettingsBlocks::Segmented* magnifierSizePicker() const { return magnifierSize_; }
    SettingsBlocks::Segmented* stylePicker() const { return style_; }
    QAbstractButton* colorWell() const { return color_; }
    QWidget* colorRow() const { return colorRow_; }
    QWidget* steppersRow() const { return steppers_; }
    QWidget* swatchGrid() const { return swatches_; }
    std::vector<QAbstractButton*> swatchButtons() const { return swatchButtons_; }
    SettingsBlocks::Stepper* paddingStepper() const { return padding_; }
    SettingsBlocks::Stepper* cornerStepper() const { return corner_; }
    WindowBackdropPreview* preview() const { return preview_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CaptureSettingsView& view_;
    std::vector<std::pair<QCheckBox*, bool CapturePreferences::*>> toggles_;
    SettingsBlocks::MenuControl* format_;
    SettingsBlocks::Stepper* timer_;
    QCheckBox* detectElements_ = nullptr;
    QAbstractButton* access_;
    QLineEdit* toggleKey_;
    SettingsBlocks::Segmented* sizeUnit_;
    SettingsBlocks::Segmented* magnifierSize_;
    SettingsBlocks::Segmented* style_;
    QAbstractButton* color_;
    QWidget* colorRow_;
    QWidget* swatches_;
    QWidget* steppers_;
    std::vector<QAbstractButton*> swatchButtons_;
    SettingsBlocks::Stepper* padding_;
    SettingsBlocks::Stepper* corner_;
    WindowBackdropPreview* preview_;
    std::optional<bool> accessibility_;
    bool probing_ = false;
};

class AfterCaptureSettingsPane : public ReloadingPane {
public:
    // The letter a typed text gives: its last letter or number, upper-cased; empty for none.
    static QString letter(const QString& text);
    // The double-click actions offered: every toolbar action but record, gif and scroll.
    static std::vector<ToolbarButtonSetting::Action> doubleClickActions();

    explicit AfterCaptureSettingsPane(CaptureSettingsView& view);
    void reload() override;

    // The button at `index` swaps places with its neighbour at index + offset (one write); out of
    // range, nothing happens.
    void move(long index, long offset);
    // A letter typed into the field of the button at `index`: other buttons holding that letter
    // lose it (a write each), then the button takes it.
    void setLetter(size_t index, const QString& text);

    QCheckBox* gridToggle(const QString& row, bool recording) const;
    QLabel* gridText(const QString& row) const;  // the recording cell of a row without a toggle
    SettingsBlocks::MenuControl* editorClipboardMenu() const { return editorClipboard_; }
    SettingsBlocks::MenuControl* clipboardContentMenu() const { return clipboardContent_; }
    QCheckBox* toolbarForAreaToggle() const { return toolbarForArea_; }
    SettingsBlocks::MenuControl* doubleClickMenu() const { return doubleClick_; }
    struct Row {
        QWidget* widget;
        QCheckBox* visible;
        QLineEdit* letter;
        QAbstractButton* up;
        QAbstractButton* down;
    };
    const std::vector<Row>& rows() const { return rows_; }
    QAbstractButton* restoreButton() const { return restore_; }

private:
    void addRow();

    CaptureSettingsView& view_;
    std::vector<std::tuple<QString, QCheckBox*, bool CapturePreferences::*, bool>> grid_;
    std::vector<std::pair<QString, QLabel*>> gridTexts_;
    SettingsBlocks::MenuControl* editorClipboard_;
    SettingsBlocks::MenuControl* clipboardContent_;
    QCheckBox* toolbarForArea_;
    SettingsBlocks::MenuControl* doubleClick_;
    QVBoxLayout* list_;
    std::vector<Row> rows_;
    QAbstractButton* restore_;
};

// The miniature card of the cards pane: the six slots' actions where the card puts them.
class CardSlotDiagram : public QWidget {
public:
    enum class Place { topLeft, pin, topRight, centerTop, centerBottom, bottomLeft, bottomRight };
    struct Chip {
        Place place;
        CardAction action;  // the pin marker: pin
    };
    // The chips drawn, in drawing order; a slot holding "none" gives none.
    static std::vector<Chip> chips(const CardSlots& assigned);

    explicit CardSlotDiagram(QWidget* parent = nullptr);
    void setSlots(const CardSlots& assigned);
    QSize sizeHint() const override { return {224, 90}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CardSlots slots_;
};

class CardSettingsPane : public ReloadingPane {
public:
    // The size's percentage: the scale × 100 cut to a whole number (never rounded up), then "%".
    static QString percentText(double scale);
    // The slots in the order of the menus (label, field).
    static const std::vector<std::pair<QString, CardAction CardSlots::*>>& slotMenus();

    explicit CardSettingsPane(CaptureSettingsView& view);
    void reload() override;

    SettingsBlocks::Segmented* positionPicker() const { return position_; }
    QSlider* scaleSlider() const { return scale_; }
    QLabel* percentLabel() const { return percent_; }
    ToggleSwitch* toggle(const QString& text) const;
    SettingsBlocks::Stepper* lifetimeStepper() const { return lifetime_; }
    QWidget* sensitivityRow() const { return sensitivityRow_; }
    QSlider* sensitivitySlider() const { return sensitivity_; }
    SettingsBlocks::MenuControl* slotMenu(const QString& label) const;
    CardSlotDiagram* diagram() const { return diagram_; }
    QAbstractButton* restoreButton() const { return restore_; }
    SettingsBlocks::Segmented* pinPicker() const { return pin_; }

private:
    CaptureSettingsView& view_;
    std::vector<std::pair<ToggleSwitch*, bool CapturePreferences::*>> toggles_;
    SettingsBlocks::Segmented* position_;
    QSlider* scale_;
    QLabel* percent_;
    SettingsBlocks::Stepper* lifetime_;
    QWidget* sensitivityRow_;
    QSlider* sensitivity_;
    CardSlotDiagram* diagram_;
    std::vector<SettingsBlocks::MenuControl*> slotMenus_;
    QAbstractButton* restore_;
    SettingsBlocks::Segmented* pin_;
};

class OcrSettingsPane : public ReloadingPane {
public:
    // The languages a user can choose from (code, label), in the order they are offered.
    static const std::vector<std::pair<std::string, QString>>& languageTable();
    // Switching a language: every occurrence is removed (a write), and switching on appends it
    // at the end (a second write).
    static void setLanguage(SettingsStore& store, const std::string& code, bool on);

    explicit OcrSettingsPane(CaptureSettingsView& view);
    void reload() override;

    // The codes offered here: the table's entries whose recognition data is installed.
    const std::vector<std::string>& offered() const { return offered_; }
    ToggleSwitch* notifyToggle() const { return notify_; }
    ToggleSwitch* linksToggle() const { return links_; }
    ToggleSwitch* languageToggle(const std::string& code) const;
    QLabel* languagesSubtitle() const;

private:
    CaptureSettingsView& view_;
    SettingsCard* languages_;
    ToggleSwitch* notify_;
    ToggleSwitch* links_;
    std::vector<std::string> offered_;
    std::vector<std::pair<std::string, ToggleSwitch*>> languageToggles_;
};

class EditorSettingsSection;

// The editor pane: the editor's settings section in an untitled card. The section reads the
// editor preferences whenever it is shown, not when the capture preferences change.
class EditorSettingsPane : public ReloadingPane {
public:
    explicit EditorSettingsPane(UserDefaults& defaults);
    void reload() override {}
    EditorSettingsSection* section() const { return section_; }

private:
    EditorSettingsSection* section_;
};

class HistorySettingsSection;

// The history pane: the history's own settings section in an untitled card.
class HistoryPane : public ReloadingPane {
public:
    explicit HistoryPane(const SettingsServices& services);
    void reload() override {}  // the section follows the history itself
    HistorySettingsSection* section() const { return section_; }

private:
    HistorySettingsSection* section_;
};

class PersonalStorage;

// The storage pane: a form over a draft of the bucket's settings and the two key fields. Nothing
// reaches the storage until "설정 저장"; stored keys are never read back into the form.
class StorageSettingsPane : public ReloadingPane {
public:
    // The link lifetimes offered (label, seconds).
    static const std::vector<std::pair<QString, int64_t>>& validityChoices();

    StorageSettingsPane(std::shared_ptr<PersonalStorage> storage, std::shared_ptr<AlertPresenter> alerts);
    // Shows the storage's settings as the draft (the key fields stay as typed).
    void reload() override;
    void save();
    void disconnectStorage();

    SettingsBlocks::Segmented* providerPicker() const { return provider_; }
    QLineEdit* regionField() const { return region_; }
    QLineEdit* accountField() const { return account_; }
    QLineEdit* bucketField() const { return bucket_; }
    QLineEdit* keyIDField() const { return keyID_; }
    QLineEdit* keyField() const { return key_; }
    SettingsBlocks::Segmented* validityPicker() const { return validity_; }
    QAbstractButton* saveButton() const { return save_; }
    QAbstractButton* disconnectButton() const { return disconnect_; }
    QLabel* messageLabel() const { return message_; }

private:
    void showState();
    void showMessage(const QString& text);

    std::shared_ptr<PersonalStorage> storage_;
    std::shared_ptr<AlertPresenter> alerts_;
    StorageSettings draft_;
    SettingsBlocks::Segmented* provider_;
    QLineEdit* region_;
    QLineEdit* account_;
    QLineEdit* bucket_;
    QLineEdit* keyID_;
    QLineEdit* key_;
    SettingsBlocks::Segmented* validity_;
    QAbstractButton* save_;
    QAbstractButton* disconnect_;
    QLabel* message_;
};

}  // namespace capture::app
