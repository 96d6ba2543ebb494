#pragma once
// The face of one quick-access card: the preview of the file with its overlays (duration badge,
// corner buttons, the processing, confirmation and busy layers, the countdown bar) above a dock
// of action buttons (two pills, icons, the overflow menu). The view keeps no state of its own:
// it reads the card's model, repaints on its `changed`, and calls back through the actions for
// everything it does, so the controller decides what is enabled and what an action means.
//
// Built once per card and updated in place; rebuilt only when the card preferences change (the
// slots and the size). Glass is the painted material of LiquidGlass.h; symbols come from the
// shared symbol table. Thread: main.
//
//   QWidget* face = CardContent::factory()(card, prefs.cardSlots, QSize(244, 158), actions, host);

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "BriskletCapture/Library/Cards/CardModel.h"
#include "BriskletCapture/Widgets/Transition.h"
#include "BriskletCapture/Widgets/UiTiming.h"
#include "CaptureCore/Capture/CapturePreferences.h"

class QMenu;

namespace capture::app {

// What a card's content may ask of the controller; each holds the controller weakly.
struct CardContentActions {
    std::function<bool(CardAction)> enabled;
    std::function<void(CardAction)> perform;
    std::function<void()> togglePinOpen;
    std::function<void()> revealFile;
};

using CardContentFactory = std::function<QWidget*(CardModel& card, const CardSlots& cardSlots, QSize size,
                                                  CardContentActions actions, QWidget* parent)>;

// One button of the card: a dock pill, a dock icon, a round corner button, the pin-hold button or
// the overflow button. Painted here so that its sizes are the card's own.
class CardButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { prominentPill, pill, icon, corner, pinHold, overflow };
    CardButton(Look look, QWidget* parent);
    Look look() const { return look_; }
    void setSymbol(std::string symbol);
    const std::string& symbol() const { return symbol_; }
    // The pin-hold button's accent tint while the card is pinned open.
    void setTinted(bool tinted);
    bool isTinted() const { return tinted_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Look look_;
    std::string symbol_;
    bool tinted_ = false;
    bool hovered_ = false;
};

class CardContent : public QWidget {
    Q_OBJECT
public:
    CardContent(CardModel& card, CardSlots cardSlots, QSize size, CardContentActions actions, QWidget* parent,
                UiTiming timing = UiTiming::shared());
    ~CardContent() override;
    static CardContentFactory factory();

    // The tooltip of an action on this card: its longer title and its hover key, "화면에 고정
    // (Ctrl+P)"; the title alone for an action without a hover key.
    static QString hint(CardAction action, const std::optional<MediaItem>& item);

    double dockHeight() const;
    double previewHeight() const;
    // The preview's rectangle and the dock's, in the view's coordinates.
    QRectF previewRect() const;
    QRectF dockRect() const;

    // The parts as they stand now (tests and the accessibility tree read them).
    const std::vector<CardButton*>& pills() const { return pills_; }
    const std::vector<CardButton*>& icons() const { return icons_; }
    CardButton* topLeftButton() const { return topLeft_; }
    CardButton* topRightButton() const { return topRight_; }
    CardButton* pinHoldButton() const { return pinHold_; }
    CardButton* overflowButton() const { return overflow_; }
    // The overflow menu as it would open now; the caller owns it.
    std::unique_ptr<QMenu> overflowMenu();

    // 0 … 1 while the hover look eases in or out over 0.14 s; the host scales and shadows by it.
    double hoverAmount() const;
    // Changes whenever the face may look different (the card changed, an animation frame), so a
    // picture of it taken for a moving card can be reused until then.
    quint64 version() const { return version_; }

signals:
    // A frame of the hover animation: the host repaints its shadow and scale.
    void hoverFrame();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void rebuildDock();
    void layoutChildren();
    CardButton* makeActionButton(CardButton::Look look, CardAction action);
    void updateActionButton(CardButton* button, CardAction action);
    int64_t now() const;

    QPointer<CardModel> card_;
    CardSlots slots_;
    CardContentActions actions_;
    UiTiming timing_;
    std::vector<CardButton*> pills_;
    std::vector<CardButton*> icons_;
    std::vector<CardAction> iconActions_;
    CardButton* topLeft_ = nullptr;
    CardButton* topRight_ = nullptr;
    CardButton* pinHold_ = nullptr;
    CardButton* overflow_ = nullptr;
    Transition hover_{0.14};
    Transition feedback_{0.2};
    std::unique_ptr<FrameTicker> ticker_;
    bool wasHovered_ = false;
    bool hadFeedback_ = false;
    QString lastFeedback_;
    quint64 version_ = 0;
    // The preview scaled once for the screen: smooth scaling is the dearest part of a frame.
    QPixmap scaledPreview_;
    const void* scaledFrom_ = nullptr;
    QSize scaledSize_;
};

}  // namespace capture::app
