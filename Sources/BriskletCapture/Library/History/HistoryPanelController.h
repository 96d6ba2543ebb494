#pragma once
// BriskletCapture/Library/History: the history panel: controller, model, view, card area, cards.
// The history panel's window: a frameless panel at the top or bottom edge of the screen under
// the pointer, shown without taking the keyboard (it takes it when the search field or a card
// is clicked, or when it opens from the shortcut), sized for the strip or the grid, with the
// panel's keys and hiding on a click elsewhere unless pinned. The application delegate creates
// it on first use with the media library and the editor callback; the history command toggles it.
//
// Clicks elsewhere: in this application's own ordinary windows through an application event
// filter; in other programs through XInput2 raw presses on the root window (no grab), both only
// while the panel is shown. The layout is computed in global bottom-up points and converted at
// the window system's edge.
//
//   auto panel = HistoryPanelController::create(library, edit, services);
//   panel->toggle();
//
// Thread: main.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "BriskletCapture/Library/History/HistoryPanelKeys.h"
#include "BriskletCapture/Library/History/HistoryPanelModel.h"
#include "BriskletCapture/Library/History/HistoryPanelService.h"
#include "BriskletCapture/Library/MediaThumbnail.h"
#include "Platform/PointerPresses.h"

class QScreen;
class QWidget;
class QWindow;

namespace capture::app {

class HistoryPanelView;

// The window: may become the key window when asked, never the main one.
class HistoryFloatingPanel;

class HistoryPanelController : public QObject,
                               public HistoryPanelService,
                               public std::enable_shared_from_this<HistoryPanelController> {
public:
    struct Services {
        HistoryPanelModel::Services model;
        MediaThumbnail::Services thumbnails;
        // Presses anywhere on the display; empty: clicks in other programs never hide the panel.
        std::shared_ptr<platform::PointerPresses> presses;
        // The pointer in Qt's global coordinates; empty: QCursor::pos().
        std::function<QPoint()> pointer;
        // Whether size changes of a shown panel move smoothly (off: at once).
        bool animate = true;
    };

    static std::shared_ptr<HistoryPanelController> create(std::shared_ptr<MediaLibrary> library,
                                                          std::function<void(const MediaItem&)> edit,
                                                          Services services);
    ~HistoryPanelController() override;

    void show(bool focus) override;
    void toggle() override;
    void hide();

    HistoryPanelModel& model() const { return *model_; }
    const std::shared_ptr<HistoryPanelModel>& sharedModel() const { return model_; }
    QWidget* panel() const;
    HistoryPanelView* view() const { return view_; }
    bool isVisible() const;
    bool monitoring() const { return monitoring_; }

    // The panel's keys; true when the key was used up.
    bool handleKey(HistoryPanelKeys::Key key, bool command);
    static HistoryPanelKeys::Key keyOf(int qtKey);
    // A left or right press landed on these windows of the display (root's child first).
    void pointerPressed(const std::vector<unsigned long>& windows);

    // Runs the relayout that changes queued, at once (tests; the event loop does it otherwise).
    void flushChanges();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HistoryPanelController(std::shared_ptr<MediaLibrary> library, Services services);
    void makePanel();
    void applyLevel();
    void layout(bool force);
    void layoutSoon();
    void installMonitors();
    void removeMonitors();
    bool textEditing() const;
    bool hidesOnOutsideClick() const;

    std::shared_ptr<MediaLibrary> library_;
    Services services_;
    std::shared_ptr<HistoryPanelModel> model_;
    QPointer<QWidget> panel_;
    HistoryPanelView* view_ = nullptr;
    QPointer<QScreen> screen_;
    QPointer<QWindow> watchedHandle_;
    std::optional<bool> level_;
    QPointer<QObject> animation_;
    bool monitoring_ = false;
    bool layoutPending_ = false;
};

}  // namespace capture::app
