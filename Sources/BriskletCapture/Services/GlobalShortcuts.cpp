#include "BriskletCapture/Services/GlobalShortcuts.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <limits>

#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"

namespace capture::app {

namespace {
QPointer<GlobalShortcuts> gShared;
}

const std::array<GlobalShortcuts::Reserved, 4> GlobalShortcuts::reserved = {{
    {43, KeyCodes::command, "⌘,"},
    {12, KeyCodes::command, "⌘Q"},
    {13, KeyCodes::command, "⌘W"},
    {6, KeyCodes::command, "⌘Z"},
}};

GlobalShortcuts::GlobalShortcuts(std::shared_ptr<platform::HotKeyBackend> backend, Options options)
    : backend_(std::move(backend)),
      box_(settingsKey, Overrides{}, options.defaults),
      shortcutsEnabled_(std::move(options.shortcutsEnabled)) {}

GlobalShortcuts::~GlobalShortcuts() {
    // The backend may outlive us: nothing it holds may still point here.
    removeMonitor();
    clearRegistrations();
    for (const auto& [id, temp] : temporary_) backend_->unregisterHotKey(temp.ref);
    temporary_.clear();
    removeHandler();
}

GlobalShortcuts* GlobalShortcuts::shared() {
    return gShared.data();
}

void GlobalShortcuts::setup(std::vector<Entry> entries) {
    gShared = this;
    entries_ = std::move(entries);
    overrides_ = box_.load();
    emit overridesChanged();
    QPointer<GlobalShortcuts> self(this);
    backend_->installHandler([self](platform::HotKeyId id) {
        if (self) self->hotKeyPressed(id);
    });
    handlerInstalled_ = true;
    registerKeys();
}

std::optional<Shortcut> GlobalShortcuts::shortcut(const std::string& id) const {
    if (auto it = overrides_.find(id); it != overrides_.end()) return it->second.shortcut;
    for (const auto& entry : entries_)
        if (entry.id == id) return entry.defaultShortcut;
    return std::nullopt;
}

std::vector<std::string> GlobalShortcuts::groups() const {
    std::vector<std::string> out;
    for (const auto& entry : entries_)
        if (std::find(out.begin(), out.end(), entry.group) == out.end()) out.push_back(entry.group);
    return out;
}

std::vector<GlobalShortcuts::RegisteredKey> GlobalShortcuts::registeredKeys() const {
    std::vector<RegisteredKey> out;
    for (const auto& entry : entries_)
        if (auto s = shortcut(entry.id)) out.push_back({s->key, s->modifiers});
    return out;
}

void GlobalShortcuts::registerKeys() {
    clearRegistrations();
    std::vector<std::string> failed;
    auto finish = [&] { setFailed(std::move(failed)); };
    if (shortcutsEnabled_ && !shortcutsEnabled_()) return finish();
    if (recording_) return finish();

    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        auto s = shortcut(entry.id);
        if (!s) continue;
        if (entry.sessionOnly && !sessionActive_) continue;
        uint32_t id = static_cast<uint32_t>(i + 1);
        if (auto ref = backend_->registerHotKey(s->key, s->modifiers, {signature, id})) {
            registrations_.push_back(*ref);
            commands_[id] = entry.run;
        } else {
            failed.push_back(entry.label);
            logEvent("app", "hot key " + s->label() + " of " + entry.id + " could not be registered",
                     Diagnostics::Level::warning);
        }
    }
    // One line per registration round, so a missing key can be told from one never asked for.
    logEvent("app", "hot keys registered: " + std::to_string(registrations_.size()) + " of " +
                        std::to_string(registrations_.size() + failed.size()));
    finish();
    // A window's menu holding an old combination would still answer it in that window once the
    // system-wide grab is gone.
    const auto observers = keysChanged_;
    for (const auto& changed : observers) changed();
}

void GlobalShortcuts::clearRegistrations() {
    for (auto ref : registrations_) backend_->unregisterHotKey(ref);
    registrations_.clear();
    commands_.clear();
    ++generation_;
}

void GlobalShortcuts::removeHandler() {
    if (!handlerInstalled_) return;
    backend_->removeHandler();
    handlerInstalled_ = false;
}

std::optional<uint32_t> GlobalShortcuts::addTemporary(int64_t key, int64_t modifiers,
                                                      std::function<void()> run) {
    uint32_t id = ++nextTemporary_;
    constexpr int64_t max = std::numeric_limits<uint32_t>::max();
    if (key < 0 || key > max || modifiers < 0 || modifiers > max) return std::nullopt;
    auto ref = backend_->registerHotKey(static_cast<uint32_t>(key), static_cast<uint32_t>(modifiers),
                                        {temporarySignature, id});
    if (!ref) return std::nullopt;
    temporary_[id] = Temporary{*ref, std::move(run)};
    return id;
}

void GlobalShortcuts::removeTemporary(std::optional<uint32_t> id) {
    if (!id) return;
    auto it = temporary_.find(*id);
    if (it == temporary_.end()) return;
    backend_->unregisterHotKey(it->second.ref);
    temporary_.erase(it);
}

void GlobalShortcuts::hotKeyPressed(platform::HotKeyId id) {
    // Commands never run inside the event callback: they may open windows or change the keys.
    QMetaObject::invokeMethod(
        this, [this, id, generation = generation_] { dispatch(id, generation); }, Qt::QueuedConnection);
}

void GlobalShortcuts::dispatch(platform::HotKeyId id, uint64_t generation) {
    std::function<void()> run;
    if (id.signature == temporarySignature) {
        if (auto t = temporary_.find(id.id); t != temporary_.end()) run = t->second.run;
    } else if (id.signature == signature) {
        // Command ids are table indexes, the same after every registration: a press of a key that
        // was released or changed before the press was handled would run the command under its
        // new key, so it runs nothing.
        if (generation != generation_) return;
        if (auto c = commands_.find(id.id); c != commands_.end()) run = c->second;
    }
    if (run) run();
}

void GlobalShortcuts::begin(const std::string& id) {
    end();
    setMessage(promptMessage);
    setRecording(id);
    clearRegistrations();
    if (auto* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        monitor_ = true;
    }
}

void GlobalShortcuts::end() {
    removeMonitor();
    setRecording(std::nullopt);
    setMessage("");
    registerKeys();
}

void GlobalShortcuts::clear(const std::string& id) {
    storeOverride(id, Override{std::nullopt});
    end();
}

void GlobalShortcuts::restore(const std::string& group) {
    for (const auto& entry : entries_)
        if (entry.group == group) overrides_.erase(entry.id);
    box_.save(overrides_);
    emit overridesChanged();
    end();
}

void GlobalShortcuts::restore() {
    overrides_.clear();
    box_.save(overrides_);
    emit overridesChanged();
    end();
}

void GlobalShortcuts::removeMonitor() {
    if (!monitor_) return;
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
    monitor_ = false;
}

bool GlobalShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (!monitor_ || !recording_) return QObject::eventFilter(watched, event);
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto press = platform::KeyPress::from(*static_cast<QKeyEvent*>(event), backend_.get());
    if (!press) return false;  // a modifier on its own: the combination is still being held
    event->accept();
    // Claiming the shortcut stage keeps menu shortcuts (Ctrl+Q) from firing, so the press arrives.
    if (event->type() == QEvent::ShortcutOverride) return true;
    recordKey(*press);
    return true;
}

bool GlobalShortcuts::recordKey(const platform::KeyPress& press) {
    if (!recording_) return false;
    const std::string id = *recording_;
    if (press.keyCode == KeyCodes::escape) {
        end();
        return true;
    }
    if (press.keyCode == KeyCodes::deleteKey || press.keyCode == KeyCodes::forwardDelete) {
        storeOverride(id, Override{std::nullopt});
        end();
        return true;
    }
    auto shortcut = Shortcut::fromKeyPress(press.keyCode, press.modifiers, press.characters);
    if (!shortcut) {
        setMessage(needsModifierMessage);
        return true;
    }
    for (const auto& r : reserved) {
        if (r.key == shortcut->key && r.modifiers == shortcut->modifiers) {
            setMessage(KeyCodes::pcLabel(r.key, r.modifiers) + reservedSuffix);
            return true;
        }
    }
    for (const auto& entry : entries_) {
        if (entry.id == id) continue;
        auto other = this->shortcut(entry.id);
        if (other && other->key == shortcut->key && other->modifiers == shortcut->modifiers) {
            setMessage(takenMessage);
            return true;
        }
    }
    storeOverride(id, Override{shortcut});
    end();
    return true;
}

void GlobalShortcuts::storeOverride(const std::string& id, Override value) {
    overrides_[id] = std::move(value);
    box_.save(overrides_);
    emit overridesChanged();
}

void GlobalShortcuts::setRecording(std::optional<std::string> id) {
    if (recording_ == id) return;
    recording_ = std::move(id);
    emit recordingChanged();
}

void GlobalShortcuts::setMessage(std::string text) {
    if (message_ == text) return;
    message_ = std::move(text);
    emit messageChanged();
}

void GlobalShortcuts::setFailed(std::vector<std::string> labels) {
    if (failed_ == labels) return;
    failed_ = std::move(labels);
    emit failedChanged();
}

}  // namespace capture::app
