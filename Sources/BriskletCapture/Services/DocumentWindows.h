#pragma once
// The windows the application opens itself for documents and panels, keyed by window id:
// "settings", "onboarding", "whatsnew", "combine", "shortcuts", "image:" or "video:" followed by
// the standardized file path, "color:", "translate:" or "text:" followed by a new UUID. The
// windows live in a WindowTable, which the application shares with its other windows so that
// one table decides the activation policy: an id names at most one window of the application,
// focus() switches to the regular policy, and the application is an accessory again only when
// the last window of the shared table closes. Every window made here is built the same way
// (titled, closable, minimizable, resizable, centred on the screen). Closing an editor window
// tells quick access that its file is no longer being edited. Everything here runs on the main
// thread.

#include <QMetaObject>
#include <QSize>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BriskletCapture/Services/AppBus.h"
#include "BriskletCapture/Services/WindowTable.h"
#include "BriskletCapture/Shell/WindowService.h"
#include "CaptureCore/Editor/EditorSessions.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/MediaItem.h"
#include "CaptureCore/Tools/Translation.h"

class QMenuBar;
class QWidget;

namespace capture::app {

// With windows the application shows in the task bar and takes focus like any other; as an
// accessory it lives in the tray only. On X11 nothing else changes, so this is a state the
// rest of the application reads.
enum class ActivationPolicy { accessory, regular };

class DocumentWindows : public WindowService {
public:
    struct WindowSpec {
        QString title;
        QSize size;  // of the content, in logical pixels
        std::optional<QSize> minimumSize;
    };

    // What an image editor is built from. `finished` takes each copy the editor saves and routes
    // it like a new capture; `close` closes the editor's window while it is still open.
    struct ImageEditorContent {
        Url url;
        Image image;
        std::function<void(const MediaItem&)> finished;
        std::function<void()> close;
    };
    using ImageEditorFactory = std::function<QWidget*(ImageEditorContent)>;
    // A video editor gets its file and the routing of each export; the user closes it.
    using VideoEditorFactory =
        std::function<QWidget*(const Url& url, std::function<void(const MediaItem&)> finished)>;

    // Notices and the routing of edited copies go through `bus`. The windows are entered into
    // `table`; without one the service keeps a table of its own.
    explicit DocumentWindows(AppBus& bus = AppBus::shared(), std::shared_ptr<WindowTable> table = nullptr);
    ~DocumentWindows() override;
    DocumentWindows(const DocumentWindows&) = delete;
    DocumentWindows& operator=(const DocumentWindows&) = delete;

    static std::string imageWindowId(const Url& file);
    static std::string videoWindowId(const Url& file);

    // One window per file, in the order given; an open one is brought to the front. Each window
    // shows at once; its editor comes in once the file is decoded and its sidecar read, both
    // off the UI thread. A file that cannot be read gives the notice "이미지를 열지 못했어요",
    // its window closes and the others still open.
    void openImageEditor(const std::vector<Url>& files) override;
    void openVideoEditor(const Url& file) override;
    // A new window for every result.
    void showTextResult(const std::string& text, const std::vector<Url>& links,
                        const std::vector<TextRecognition::Code>& codes) override;
    void openSettings(const std::optional<std::string>& pane) override;
    void showOnboarding() override;
    void offerReport() override;
    void showWhatsNew(const std::string& version) override;
    // A new "캡처 번역" window under "translate:" and a new UUID for every text (several may be
    // open at once), over the translator below; an empty text, or no translator, opens nothing.
    void translate(const std::string& text) override;
    bool hasTranslation() const override { return bool(translator); }
    // A new window under "color:" and a new UUID.
    void showColor(const ColRGB& colour) override;
    bool hasVideoEditor() const override { return bool(makeVideoEditor); }
    // The options window "이미지 합치기" (600 × 330) under "combine"; its buttons close it on the
    // next turn of the event loop, after the view's own handler has returned.
    bool openCombine(const std::vector<Url>& files, std::function<void(const CombineOptions&)> combine) override;
    static constexpr const char* kCombineId = "combine";
    // A window of the table (any of them, when it is shared) is shown and not minimized.
    bool hasVisibleWindows() const override;

    // Builds a standard window around `content` (which it takes), enters it under `id` and
    // focuses it. A window already held under `id` is closed first.
    QWidget* present(const std::string& id, const WindowSpec& spec, QWidget* content);
    // Brings the window held under `id` to the front (restoring it when minimized) and switches
    // to the regular policy; false, changing nothing, when there is none.
    bool focus(const std::string& id);
    QWidget* window(const std::string& id) const;
    // Every id of the table, in order, including those of windows entered by others sharing it.
    std::vector<std::string> windowIds() const;
    // The file of an editor window, as it was handed to the opener.
    std::optional<Url> editorFile(const std::string& id) const;
    ActivationPolicy activationPolicy() const {
        return table_->regularPolicy() ? ActivationPolicy::regular : ActivationPolicy::accessory;
    }
    WindowTable& table() const { return *table_; }

    // The contents of the editor windows. Unset, an image window is the image editor with the
    // application's services and a video window says that the video editor is not available yet.
    ImageEditorFactory makeImageEditor;
    VideoEditorFactory makeVideoEditor;
    // What the translation windows translate with; null: this build has no translation panel.
    std::shared_ptr<const Translator> translator;
    // The menu bar of each window made here, owned by the window; unset, windows have none.
    std::function<QMenuBar*(QWidget* window)> makeMenuBar;
    // Where an opening editor's file and sidecar are read, and where the editor is then built;
    // null: the shared task pool and the main actor.
    std::shared_ptr<Executor> openingWork;
    std::shared_ptr<Executor> mainThread;

private:
    struct Opening {
        Image image;
        std::string error;
        std::shared_ptr<const EditorSessions::ReadAhead> sidecar;
    };
    void finishOpening(const std::string& id, const Url& file, const Opening& opened, QWidget* waiting);
    void windowClosed(const std::string& id);
    void enterEditor(const std::string& id, const Url& file);
    std::function<void(const MediaItem&)> routing() const;

    AppBus& bus_;
    std::shared_ptr<WindowTable> table_;
    QMetaObject::Connection closedConnection_;
    // The ids of the windows made here: only their closing is this service's to clean up after.
    std::set<std::string> own_;
    std::map<std::string, Url> editorFiles_;
    // Closures handed to window contents check it, so a content that outlives the table
    // (an editor's pending work) finds it gone instead of a dangling table.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace capture::app
