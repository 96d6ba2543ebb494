#pragma once
// BriskletCapture/Editor: the image editor window and what it reaches on this system.
// The content of an image editor window: one image file, edited through the window's own
// EditorModel, which it creates and owns. From top to bottom: the toolbar, the tool option bar,
// the canvas with the side panel at its right while the model shows it, the assistant bar while
// it is shown (never while the edit assistant has no model to ask, as on this system), and the
// bottom bar.
//
// The window never asks before closing: the editing state is stored in the process's session
// memory when it closes, so the file, unchanged on disk, opens with its edits again while the
// application runs. When first shown it lets the model close its window (save and close, a
// finished drag-out).
//
// Thread: main.
//
//   auto* view = new ImageEditorView(url, image, route, close, ImageEditorView::standardOptions());

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Editor/LocalEditAssistant.h"
#include "CaptureCore/Shared/Concurrency.h"

class QVBoxLayout;
class QHBoxLayout;

namespace capture::app {

class EditorAssistantBar;
class EditorBottomBar;
class EditorCanvasView;
class EditorToolbar;
class EditorZoomTarget;

class ImageEditorView : public QWidget {
public:
    static constexpr int kSidebarWidth = 260;
    // The smallest the editor gets: below it the bars no longer fit and the canvas has no room for
    // the picture (a window squeezed to its title bar fitted the picture at 0 %).
    static constexpr QSize kMinimumSize{780, 480};
    static constexpr const char* kUnsupportedRequestMessage =
        "개인 정보 가리기, 배경 제거·추가, 흑백, 회전, 좌우 뒤집기를 요청할 수 있어요.";

    struct Options {
        // The model's services, complete (editorWindowServices() in the application).
        EditorModel::Services services;
        // Who answers editing requests; null: this system's, which has no model.
        LocalEditAssistant::LanguageModel* assistant = nullptr;
        // Where the assistant's answer is awaited; null: the shared task pool. The answer is acted
        // on through the model's main-thread executor.
        std::shared_ptr<Executor> assistantWork;
        // Adds what needs the window itself (the save dialog's parent, the window raised after a
        // drag-out) before the model is made; null: nothing.
        std::function<void(EditorModel::Services&, QWidget* view)> addWindowServices;
        // The tool option bar and the bottom bar are built in the turn of the main thread after the
        // canvas's first paint (through the model's main-thread executor; at the latest after
        // kBarsAtTheLatest when no paint comes), in room kept for them, so that no turn that
        // shows the editor both builds and paints everything; false: everything is built in the
        // constructor.
        bool barsInALaterTurn = false;
    };
    // The application's: the services of editorWindowServices() with the bus's notices, and saving
    // and hand-off (addSaveServices) with this window.
    static Options standardOptions();
    // Saving and hand-off with the window of `view`, through the shared bus.
    static void addStandardWindowServices(EditorModel::Services& services, QWidget* view);

    static constexpr int kBarsAtTheLatest = 500;  // ms

    // `finished` takes each copy a save writes; `close` closes this window.
    ImageEditorView(Url url, Image image, std::function<void(const MediaItem&)> finished, std::function<void()> close,
                    Options options, QWidget* parent = nullptr);
    ~ImageEditorView() override;

    // For a view not shown yet: over the next turns of the main thread, one step each, puts in its
    // menu bar, lays it out at `size` and has the canvas draw its first frame on `work` at `ratio`
    // device pixels per point (EditorCanvasView::drawFirstFrameAhead), so that the turn that shows
    // the window copies that frame. `ready` comes through `main` (null: the view's main-thread
    // executor) when the view is to be shown, also when nothing could be drawn ahead; never once
    // the view is gone.
    void prepareFirstFrame(QSize size, qreal ratio, std::shared_ptr<Executor> work, std::shared_ptr<Executor> main,
                           std::function<void()> ready);
    // What the rows need, but never below kMinimumSize; the hosting window takes it as its own.
    QSize minimumSizeHint() const override;

    EditorModel& model() const { return *model_; }
    const std::shared_ptr<EditorModel>& sharedModel() const { return model_; }

    // MARK: the assistant
    bool assistantAvailable() const;
    bool showingAssistant() const { return showingAssistant_; }
    void setShowingAssistant(bool showing);
    const QString& prompt() const;
    void setPrompt(const QString& prompt);
    bool asking() const { return asking_; }
    // Sends the trimmed prompt to the assistant and performs the one action it answers.
    void requestEdit();
    // What an answer does to the model.
    static void perform(EditorModel& model, LocalEditAssistant::Action action);

    // MARK: parts
    EditorToolbar* toolbar() const { return toolbar_; }
    // Null until built when the options put the bars in a later turn.
    EditorBottomBar* bottomBar() const { return bottomBar_; }
    // Null until the assistant bar is first shown.
    EditorAssistantBar* assistantBar() const { return assistantBar_; }
    EditorCanvasView* canvas() const { return canvas_; }
    // The places of the tool option bar (under the toolbar) and of the side panel (right of the
    // canvas, 260 wide while the model shows it, built when first shown); the window puts the panels there.
    void setPropertyBar(QWidget* bar);
    void setSidebar(QWidget* sidebar);
    QWidget* sidebarColumn() const { return sidebarColumn_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();
    void updateAssistantBar();
    void installEditMenu();

    std::shared_ptr<EditorModel> model_;
    LocalEditAssistant::LanguageModel* assistant_;
    std::shared_ptr<Executor> assistantWork_;
    std::shared_ptr<Executor> main_;
    bool showingAssistant_ = false;
    QString prompt_;
    bool asking_ = false;
    bool shown_ = false;
    bool menuInstalled_ = false;
    int observer_ = 0;
    // Requests in flight check it: an answer after the window went does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QVBoxLayout* column_ = nullptr;
    EditorToolbar* toolbar_ = nullptr;
    QWidget* propertyBarSlot_ = nullptr;
    QWidget* propertyBarDivider_ = nullptr;
    EditorCanvasView* canvas_ = nullptr;
    std::unique_ptr<EditorZoomTarget> zoom_;
    QWidget* sidebarColumn_ = nullptr;
    QHBoxLayout* sidebarHolder_ = nullptr;
    bool sidebarBuilt_ = false;
    void buildBars();
    void buildPendingBars();
    // Holds the bottom bar's room until the bar is built.
    QWidget* bottomBarSlot_ = nullptr;
    bool barsPending_ = false;
    EditorAssistantBar* assistantBar_ = nullptr;
    EditorBottomBar* bottomBar_ = nullptr;
};

}  // namespace capture::app
