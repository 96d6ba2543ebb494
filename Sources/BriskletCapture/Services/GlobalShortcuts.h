#pragma once
// The system-wide hot keys of the command table: the user's per-command overrides (kept under
// "settings.shortcuts"), registration of the effective keys with the list of those that could not
// be registered, extra temporary keys that other parts bind only while they need them (Escape
// during a countdown, the card keys), and the recorder that reads a new combination from the
// keyboard for the settings window. Lives on the main thread; the delegate owns one instance.

#include <QObject>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Services/GlobalShortcutsService.h"
#include "CaptureCore/Shared/Settings/SettingsBox.h"
#include "CaptureCore/Shared/Shortcuts/Shortcut.h"
#include "CaptureCore/Shared/Shortcuts/ShortcutOverride.h"
#include "Platform/HotKeyBackend.h"
#include "Platform/Qt/KeyPress.h"

namespace capture::app {

class GlobalShortcuts : public QObject, public GlobalShortcutsService {
    Q_OBJECT

public:
    using Override = ShortcutOverride;
    using Overrides = ShortcutOverrides;

    using Entry = HotKeyEntry;

    struct RegisteredKey {
        uint32_t keyCode = 0;
        uint32_t carbonModifiers = 0;
        bool operator==(const RegisteredKey&) const = default;
    };

    // Combinations the application's own menus use; the recorder refuses them.
    struct Reserved {
        uint32_t key;
        uint32_t modifiers;
        const char* text;  // the Mac form; the user reads KeyCodes::pcLabel of the keys
    };
    static const std::array<Reserved, 4> reserved;

    // Command keys and temporary keys are told apart by their signature, not by their numbers: a
    // temporary id never stands for a command, whatever the size of the table.
    static constexpr uint32_t signature = 0x424B4350;           // "BKCP", the command keys
    static constexpr uint32_t temporarySignature = 0x424B4354;  // "BKCT", the temporary keys
    static constexpr uint32_t firstTemporaryId = 10001;
    static constexpr const char* settingsKey = "settings.shortcuts";

    static constexpr const char* promptMessage = "새 조합을 누르세요. Esc는 취소, Delete는 지우기예요.";
    // Names the PC keys that stand for ⌃, ⌥ and ⌘ here.
    static constexpr const char* needsModifierMessage = "Ctrl, Alt, Super 중 하나를 포함해 주세요.";
    static constexpr const char* reservedSuffix = "은 앱 안에서 이미 써요.";
    static constexpr const char* takenMessage = "앱에서 이미 쓰는 단축키예요.";

    struct Options {
        UserDefaults* defaults = nullptr;        // null: the standard store
        std::function<bool()> shortcutsEnabled;  // the capture preference `useShortcuts`; null: on
    };

    // Registers nothing until setup().
    GlobalShortcuts(std::shared_ptr<platform::HotKeyBackend> backend, Options options);
    explicit GlobalShortcuts(std::shared_ptr<platform::HotKeyBackend> backend)
        : GlobalShortcuts(std::move(backend), Options{}) {}
    ~GlobalShortcuts() override;
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    // The instance that setup() ran on, while it lives; other parts reach the temporary keys here.
    static GlobalShortcuts* shared();

    // Stores the entries (table order), loads the overrides, installs the press handler and
    // registers the keys.
    void setup(std::vector<Entry> entries) override;

    // The override's shortcut when the id has one (nothing for a cleared key), else the default.
    std::optional<Shortcut> shortcut(const std::string& id) const override;
    // The distinct groups of the entries in order of first appearance.
    std::vector<std::string> groups() const;
    // The effective combination of every entry that has one, session-only entries included,
    // whether or not it is registered now.
    std::vector<RegisteredKey> registeredKeys() const;
    const std::vector<Entry>& entries() const { return entries_; }

    // Unregisters the command keys and registers them again: none while `shortcutsEnabled` says
    // no or the recorder runs; session-only entries only while a session is active. The entry at
    // index i gets the id i + 1; a refused combination puts the entry's label into failed().
    void registerKeys() override;
    // Unregisters every command key; temporary keys stay.
    void clearRegistrations() override;
    // Removes the press handler (at termination, after clearRegistrations()).
    void removeHandler() override;
    void onKeysChanged(std::function<void()> changed) override { keysChanged_.push_back(std::move(changed)); }

    // A recording is running or paused. Only stored: the caller re-registers when it changes.
    bool sessionActive() const override { return sessionActive_; }
    void setSessionActive(bool active) override { sessionActive_ = active; }

    // Registers an extra key; its id (10001, 10002, … never reused, also after a refusal) or
    // nothing when the system refused it or a value does not fit 32 bits.
    std::optional<uint32_t> addTemporary(int64_t key, int64_t modifiers, std::function<void()> run);
    void removeTemporary(std::optional<uint32_t> id);

    // The recorder: begin() reads the next key press in our windows as the command's new
    // combination; end() stops it and registers the keys again.
    void begin(const std::string& id);
    void end() override;
    // Takes the command's key away (a default no longer applies), stores it and ends any recording.
    void clear(const std::string& id);
    // Back to the defaults for one group, or for every command.
    void restore(const std::string& group);
    void restore();

    // Published state.
    const std::optional<std::string>& recording() const { return recording_; }
    const std::string& message() const { return message_; }
    const std::vector<std::string>& failed() const { return failed_; }
    const Overrides& overrides() const { return overrides_; }

signals:
    void recordingChanged();
    void messageChanged();
    void failedChanged();
    void overridesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Temporary {
        platform::HotKeyRef ref;
        std::function<void()> run;
    };

    void hotKeyPressed(platform::HotKeyId id);
    void dispatch(platform::HotKeyId id, uint64_t generation);
    bool recordKey(const platform::KeyPress& press);  // true: the press is consumed
    void storeOverride(const std::string& id, Override value);
    void setRecording(std::optional<std::string> id);
    void setMessage(std::string text);
    void setFailed(std::vector<std::string> labels);
    void removeMonitor();

    std::shared_ptr<platform::HotKeyBackend> backend_;
    SettingsBox<Overrides> box_;
    std::function<bool()> shortcutsEnabled_;
    bool handlerInstalled_ = false;
    std::vector<platform::HotKeyRef> registrations_;
    std::map<uint32_t, std::function<void()>> commands_;
    uint64_t generation_ = 0;  // raised whenever the command keys are released
    std::vector<std::function<void()>> keysChanged_;
    std::map<uint32_t, Temporary> temporary_;
    uint32_t nextTemporary_ = firstTemporaryId - 1;
    bool sessionActive_ = false;
    bool monitor_ = false;
    std::vector<Entry> entries_;
    std::optional<std::string> recording_;
    std::string message_;
    std::vector<std::string> failed_;
    Overrides overrides_;
};

}  // namespace capture::app
