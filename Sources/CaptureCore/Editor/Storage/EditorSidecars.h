#pragma once
// The editor's side of edit sidecars: it keeps what the editor holds (a document, a decoded base
// image, the asset pictures) in the sidecar store under "Sidecars" of the application data.
// Writes are queued on one serial queue, "com.brisklet.capture.editor-sidecars"; reads and moves
// run on the same queue and wait for it, so a read sees every write queued before it. It also
// lays the default canvas preset over a new capture and writes the sidecar that keeps the result
// editable.
//
// A sidecar is used only for the file it was written for: the store checks the file's size and
// time, and a read here also checks pixels: the base must be the size its document says, and the
// decoded file must be that base or what that document flattens to. Otherwise it is stale.
//
// Usage: sidecars.write(copy, doc, base);  auto state = sidecars.read(file, image.pixelSize());

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "CaptureCore/Editor/Annotations/AnnotationDocument.h"
#include "CaptureCore/Editor/EditorPreferences.h"
#include "CaptureCore/Editor/Storage/EditorAssets.h"
#include "CaptureCore/Editor/Storage/SidecarStore.h"
#include "CaptureCore/Files/CaptureImageFormat.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/Url.h"

namespace capture {

class EditorSessions;

class EditorSidecars {
public:
    static constexpr const char* kQueueLabel = "com.brisklet.capture.editor-sidecars";

    // The flattened picture of a document over its base (the renderer's export); null when none
    // can be made.
    using Flatten = std::function<Image(const AnnotationDocument& doc, const Image& base, bool autoExpand)>;

    struct Options {
        // The sidecar root; unset: "Sidecars" under AppFolders::support(), computed on each use.
        std::optional<std::string> root;
        // Where sessions learn of moves and of sidecars written; null: the main actor.
        std::shared_ptr<Executor> mainThread;
        // Null: EditorAssets::shared().
        EditorAssets* assets = nullptr;
        // Told when a sidecar holds a session's state, and moved with the files; may be null.
        EditorSessions* sessions = nullptr;
        // Needed by applyDefaultPreset(); without it no preset is applied.
        Flatten flatten;
    };

    EditorSidecars();
    explicit EditorSidecars(Options options);
    ~EditorSidecars();
    EditorSidecars(const EditorSidecars&) = delete;
    EditorSidecars& operator=(const EditorSidecars&) = delete;

    // The process's instance, joined to EditorSessions::shared().
    static EditorSidecars& shared();
    // Thread: main, before the first preset.
    void setFlatten(Flatten flatten);
    void setSessions(EditorSessions* sessions) { options_.sessions = sessions; }

    std::string root() const;
    SidecarStore store() const { return SidecarStore(root()); }

    // Thread: main. Takes the file's signature and the document's asset pictures now and writes
    // in the background; failures are only logged ("editor", warning).
    void write(const Url& file, const AnnotationDocument& doc, const Image& base);

    struct Restored {
        AnnotationDocument doc;
        Image base;
    };
    // Thread: any but the queue's own. `filePixels` is the pixel size of the file as decoded for
    // the editor; with it, a sidecar whose pixels do not belong to the file is stale. The asset
    // pictures of a sidecar that is used go into the asset store.
    std::optional<Restored> read(const Url& file, std::optional<Size> filePixels = std::nullopt);

    // Thread: any; returns at once. Follows the file with its sidecar on the queue, after the
    // writes queued before, then moves its session on the main thread.
    void fileMoved(const Url& from, const Url& to);

    // Thread: a background task, for a capture file no editor has opened. True when the file was
    // replaced by the picture with the default preset's backdrop; the sidecar then holds the
    // capture itself under that backdrop. A failure leaves the file as it was and no temporary.
    bool applyDefaultPreset(const Url& file, const EditorPreferences& prefs);

    // Thread: any but the queue's own. Writes at once and waits: the quitting application keeps
    // unsaved sessions this way. `signature` is the file's state the document belongs to.
    // Nothing on success, else what went wrong.
    std::optional<std::string> writeNow(const Url& file, const AnnotationDocument& doc, const Image& base,
                             const FileSignature& signature);

    // Waits for every write queued so far.
    void waitForWrites();

    // The resolution of a picture file as a point scale: the dpi, rounded to a whole number, ÷ 72
    // when that lies within 1…4,
    // else 1.
    static double fileScale(double dpi);
    // The capture format a file's extension names; png for anything else.
    static CaptureImageFormat formatForExtension(const std::string& extension);

private:
    struct Asset {
        std::string name;
        Image image;
    };
    std::vector<Asset> assetsOf(const AnnotationDocument& doc) const;
    std::optional<std::string> encodeAndStore(const std::string& path, const AnnotationDocument& doc, const Image& base,
                                   const std::vector<Asset>& assets, const FileSignature& signature) const;
    EditorAssets& assets() const;

    Options options_;
    std::shared_ptr<Executor> mainThread_;
    std::unique_ptr<SerialQueue> queue_;
};

}  // namespace capture
