#pragma once
// The bar along the bottom of an image editor window: the zoom controls with the current zoom,
// the pixel size a save would write, the model's status message, the pin, share, drag-out and
// copy controls, and the save control with its menu. It keeps no state: every control reads the
// model's published state, refreshed after each change, and calls the model or the canvas.
//
// The window's save and zoom keys belong here and work anywhere in the window: Ctrl+S saves,
// Ctrl+Shift+S saves as, Ctrl+− and Ctrl+= step the zoom, Ctrl+0 fits (not while fitted).
//
// Thread: main.
//
//   auto* bar = new EditorBottomBar(model, [canvas] { return canvas->zoomTarget(); });

#include <QAction>
#include <QShortcut>
#include <QWidget>
#include <functional>
#include <memory>

#include "BriskletCapture/Editor/Bars/EditorBarParts.h"
#include "CaptureCore/Editor/EditorModel.h"

class QLabel;

namespace capture::app {

// What the zoom controls drive: the canvas view showing the model.
class EditorZoomTarget {
public:
    virtual ~EditorZoomTarget() = default;
    virtual double zoomValue() const = 0;
    virtual double fitZoom() const = 0;
    // About the middle of the view; leaves fit mode.
    virtual void setZoom(double zoom) = 0;
    // Back to fit mode, fitted now.
    virtual void fit() = 0;
};

class EditorBottomBar : public QWidget {
public:
    static constexpr int kHeight = 44;
    // `canvas` answers the canvas view, or null while there is none (the zoom controls then do
    // nothing).
    EditorBottomBar(std::shared_ptr<EditorModel> model, std::function<EditorZoomTarget*()> canvas,
                    QWidget* parent = nullptr);
    ~EditorBottomBar() override;

    void refresh();

    // The zoom actions.
    void zoomTo(double zoom);
    void zoomStep(bool up);
    void fit();

    // "100%": the zoom as a whole percentage, halves away from zero; any zoom above 0 reads 1 % at least.
    static QString zoomText(double zoom);
    // "1920 × 1080 px".
    static QString pixelSizeText(int64_t width, int64_t height);
    // The save control's help for a model with or without a saved copy.
    static QString saveHelp(bool saved);

    // The places of the drag-out handle and the share button in the action pill.
    QWidget* shareSlot() const { return shareSlot_; }
    QWidget* dragSlot() const { return dragSlot_; }
    // Puts the control into its place (34 × 24 and 26 × 24).
    void setShareButton(QWidget* button);
    void setDragHandle(QWidget* handle);

    EditorBarParts::MenuPillButton* zoomMenu() const { return zoomMenu_; }
    HoverPillButton* zoomOutButton() const { return zoomOut_; }
    HoverPillButton* zoomInButton() const { return zoomIn_; }
    HoverPillButton* fitButton() const { return fit_; }
    HoverPillButton* actualSizeButton() const { return actual_; }
    QLabel* pixelSizeLabel() const { return pixels_; }
    QWidget* messagePill() const { return messagePill_; }
    EditorBarParts::MiddleElidedLabel* messageLabel() const { return message_; }
    HoverPillButton* pinButton() const { return pin_; }
    HoverPillButton* copyButton() const { return copy_; }
    EditorBarParts::Pill* actionPill() const { return actions_; }
    LiquidAccentButton* saveButton() const { return save_; }
    LiquidAccentButton* saveMenuButton() const { return saveMenu_; }
    QMenu* saveMenu() const { return saveItems_; }
    QShortcut* shortcut(const QKeySequence& keys) const;

private:
    QShortcut* addShortcut(const QKeySequence& keys, std::function<void()> action);

    std::shared_ptr<EditorModel> model_;
    std::function<EditorZoomTarget*()> canvas_;
    int observer_ = 0;
    EditorBarParts::MenuPillButton* zoomMenu_ = nullptr;
    HoverPillButton* zoomOut_ = nullptr;
    HoverPillButton* zoomIn_ = nullptr;
    HoverPillButton* fit_ = nullptr;
    HoverPillButton* actual_ = nullptr;
    QLabel* pixels_ = nullptr;
    QWidget* messagePill_ = nullptr;
    EditorBarParts::MiddleElidedLabel* message_ = nullptr;
    EditorBarParts::Pill* actions_ = nullptr;
    HoverPillButton* pin_ = nullptr;
    QWidget* shareSlot_ = nullptr;
    QWidget* dragSlot_ = nullptr;
    HoverPillButton* copy_ = nullptr;
    LiquidAccentButton* save_ = nullptr;
    LiquidAccentButton* saveMenu_ = nullptr;
    QMenu* saveItems_ = nullptr;
    std::vector<QShortcut*> shortcuts_;
    QShortcut* fitShortcut_ = nullptr;
};

}  // namespace capture::app
