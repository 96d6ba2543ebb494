#pragma once
// The editing state of recently edited files, kept in memory while the application runs, so that
// an editor closed without saving reopens where it stopped as long as its file is unchanged.
// At most 12 are kept: storing a 13th drops the one stored least recently, never the one just
// stored and never one whose editor is still open. When the application quits, the sessions that
// hold an edit are written as sidecars of files that have none, so nothing typed is lost; a
// sidecar already there (the state of a saved copy) is never replaced by what was left unsaved.
//
// Thread: main, everything.
//
// Usage: sessions.store(file, doc, base, savedCopy);  auto state = sessions.restore(file, pixels);

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "CaptureCore/Editor/Annotations/AnnotationDocument.h"
#include "CaptureCore/Editor/Storage/SidecarStore.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/Url.h"

namespace capture {

class EditorSidecars;

class EditorSessions {
public:
    static constexpr size_t kCapacity = 12;

    struct State {
        AnnotationDocument doc;
        Image base;
        std::optional<Url> savedURL;
        // The state differs from the file's own picture (a sidecar's always counts as such).
        bool edited = true;
    };

    // `sidecars` is where restore() looks when no session matches, and where quitting keeps the
    // unsaved ones; may be null.
    explicit EditorSessions(EditorSidecars* sidecars = nullptr) : sidecars_(sidecars) {}
    // The process's instance, joined to EditorSidecars::shared().
    static EditorSessions& shared();

    // `edited` false: the state is the file as it opened (nothing to keep when quitting). A null
    // `base`: the editor's picture is the file's own, which the session then does not hold
    // (twelve unedited 4K captures would otherwise keep 400 MB the files already have).
    void store(const Url& file, AnnotationDocument doc, Image base, std::optional<Url> savedURL,
               bool edited = true);
    // The session of the file when the file still has the signature it had then, else the file's
    // sidecar (without a saved copy). `filePixels`: the decoded file's size, for the sidecar check.
    // A session stored without a base answers a null base: the caller's decoded file is the picture.
    std::optional<State> restore(const Url& file, std::optional<Size> filePixels = std::nullopt);

    // The sidecar of a file, read ahead off the main thread while its editor window is opening
    // (reading waits for the sidecar queue and decodes the base picture). Given to restore(), it
    // stands in for the read there; an in-memory session still comes first.
    struct ReadAhead {
        std::optional<State> sidecar;
    };
    // Thread: any but the sidecar queue's own. Nothing to read ahead without sidecars.
    ReadAhead readAhead(const Url& file, std::optional<Size> filePixels) const;
    std::optional<State> restore(const Url& file, std::optional<Size> filePixels, const ReadAhead* readAhead);
    // Takes the session, unchanged, to the new name of its file.
    void move(const Url& from, const Url& to);

    // Editors open on a file are counted; their sessions are never dropped to make room. An open
    // editor may leave `storeNow`, which quitting calls first so that its edits are kept too.
    // Answers the token that closes it.
    int editorOpened(const Url& file, std::function<void()> storeNow = {});
    void editorClosed(int token);

    // The sidecar of `file` now holds `doc`: when that is the stored session's document, quitting
    // has nothing left to keep for it.
    void sidecarWritten(const Url& file, const AnnotationDocument& doc);
    // Writes every session that holds an edit, that no sidecar holds and whose file is unchanged
    // and has no sidecar yet as its file's sidecar (reading the file for the base of a session
    // that holds none), and waits for them and for every sidecar write queued before; answers how
    // many were written. For the quitting application.
    size_t keepAsSidecars();

    size_t count() const { return entries_.size(); }
    // The bytes of pixels the sessions hold (their own bases; a file's own picture is not held).
    size_t pixelBytes() const;
    bool contains(const Url& file) const;

private:
    struct Entry {
        std::optional<FileSignature> signature;
        AnnotationDocument doc;
        Image base;  // null: the file's own pixels
        std::optional<Url> savedURL;
        uint64_t stored = 0;  // order of storing, for the eviction
        bool inSidecar = false;
        bool edited = true;
    };
    static std::string key(const Url& file);

    EditorSidecars* sidecars_;
    std::map<std::string, Entry> entries_;
    struct Open {
        std::string key;
        std::function<void()> storeNow;
    };
    std::map<int, Open> open_;
    int nextToken_ = 0;
    bool isOpen(const std::string& key) const;
    uint64_t sequence_ = 0;
};

}  // namespace capture
