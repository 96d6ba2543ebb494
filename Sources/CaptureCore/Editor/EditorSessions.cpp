#include "CaptureCore/Editor/EditorSessions.h"

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Editor/Storage/EditorSidecars.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"

namespace capture {

namespace {

// Made together, so whichever is asked for first, each already knows the other. Never destroyed:
// the quitting application still keeps its sessions after static objects began to go.
struct SharedPair {
    EditorSidecars sidecars;
    EditorSessions sessions{&sidecars};
    SharedPair() { sidecars.setSessions(&sessions); }
};

SharedPair& sharedPair() {
    static SharedPair* pair = new SharedPair();
    return *pair;
}

}  // namespace

EditorSessions& EditorSessions::shared() { return sharedPair().sessions; }
EditorSidecars& EditorSidecars::shared() { return sharedPair().sidecars; }

std::string EditorSessions::key(const Url& file) { return standardizedPath(file.path()); }

bool EditorSessions::contains(const Url& file) const { return entries_.count(key(file)) > 0; }

size_t EditorSessions::pixelBytes() const {
    size_t bytes = 0;
    for (const auto& [_, e] : entries_)
        if (!e.base.isNull()) bytes += size_t(e.base.width()) * size_t(e.base.height()) * 4;
    return bytes;
}

void EditorSessions::store(const Url& file, AnnotationDocument doc, Image base, std::optional<Url> savedURL,
                           bool edited) {
    const std::string k = key(file);
    entries_[k] = Entry{FileSignature::of(file.path()), std::move(doc), std::move(base), std::move(savedURL),
                        ++sequence_, false, edited};
    while (entries_.size() > kCapacity) {
        // The least recently stored of the others whose editor is closed; when every other one is
        // open, all stay until one closes and a later store makes room.
        auto victim = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == k || isOpen(it->first)) continue;
            if (victim == entries_.end() || it->second.stored < victim->second.stored) victim = it;
        }
        if (victim == entries_.end()) break;
        entries_.erase(victim);
    }
}

std::optional<EditorSessions::State> EditorSessions::restore(const Url& file, std::optional<Size> filePixels) {
    return restore(file, filePixels, nullptr);
}

std::optional<EditorSessions::State> EditorSessions::restore(const Url& file, std::optional<Size> filePixels,
                                                             const ReadAhead* readAhead) {
    if (auto it = entries_.find(key(file)); it != entries_.end()) {
        const Entry& e = it->second;
        const auto current = FileSignature::of(file.path());
        // A stale session stays: the next store of this file replaces it.
        if (e.signature && current && e.signature->matches(*current)) return State{e.doc, e.base, e.savedURL, e.edited};
    }
    if (readAhead) return readAhead->sidecar;
    return this->readAhead(file, filePixels).sidecar;
}

EditorSessions::ReadAhead EditorSessions::readAhead(const Url& file, std::optional<Size> filePixels) const {
    if (!sidecars_) return {};
    auto restored = sidecars_->read(file, filePixels);
    if (!restored) return {};
    return {State{std::move(restored->doc), std::move(restored->base), std::nullopt, true}};
}

void EditorSessions::move(const Url& from, const Url& to) {
    auto it = entries_.find(key(from));
    if (it == entries_.end()) return;
    Entry entry = std::move(it->second);
    entries_.erase(it);
    entries_[key(to)] = std::move(entry);
}

int EditorSessions::editorOpened(const Url& file, std::function<void()> storeNow) {
    open_[++nextToken_] = Open{key(file), std::move(storeNow)};
    return nextToken_;
}

void EditorSessions::editorClosed(int token) { open_.erase(token); }

bool EditorSessions::isOpen(const std::string& k) const {
    for (const auto& [_, o] : open_)
        if (o.key == k) return true;
    return false;
}

void EditorSessions::sidecarWritten(const Url& file, const AnnotationDocument& doc) {
    auto it = entries_.find(key(file));
    if (it != entries_.end() && it->second.doc == doc) it->second.inSidecar = true;
}

size_t EditorSessions::keepAsSidecars() {
    if (!sidecars_) return 0;
    // Editors still open hand in what they hold now.
    std::vector<std::function<void()>> stores;
    for (const auto& [_, o] : open_)
        if (o.storeNow) stores.push_back(o.storeNow);
    for (const auto& store : stores) store();
    size_t kept = 0;
    const SidecarStore store = sidecars_->store();
    for (auto& [path, e] : entries_) {
        // A file only opened has nothing to keep (a sidecar of its whole picture is large).
        if (!e.edited || e.inSidecar || !e.signature) continue;
        // A sidecar already there is what the user saved; edits closed without saving never
        // replace it, since after a restart they would read as the file's saved state.
        if (fileExists(appendingPathComponent(store.folder(path), "manifest.json"))) continue;
        // Without a base of its own and with nothing drawn the session is the file itself.
        if (e.base.isNull() && e.doc == AnnotationDocument(e.doc.imageSize, e.doc.scale)) continue;
        const auto current = FileSignature::of(path);
        // A file changed since would make the sidecar stale at once.
        if (!current || !current->matches(*e.signature)) continue;
        Image base = e.base;
        if (base.isNull()) {
            try {
                base = CaptureFiles::readImage(Url::fileURL(path));
            } catch (const std::exception& error) {
                logEvent("editor", std::string("session not kept: ") + error.what(), Diagnostics::Level::warning);
                continue;
            }
        }
        if (auto error = sidecars_->writeNow(Url::fileURL(path), e.doc, base, *e.signature)) {
            logEvent("editor", "session not kept: " + *error, Diagnostics::Level::warning);
            continue;
        }
        e.inSidecar = true;
        ++kept;
    }
    // Sidecars of saved copies still queued must land before the process ends.
    sidecars_->waitForWrites();
    if (kept) logEvent("editor", "kept " + std::to_string(kept) + " unsaved sessions as sidecars");
    return kept;
}

}  // namespace capture
