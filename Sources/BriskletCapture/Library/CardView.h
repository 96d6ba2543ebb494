#pragma once
// The dock's windows: the panel that holds the cards and one host per card, and the card's own
// content. The host takes the pointer (hover, secondary click, double click) and reports it to its
// owner; the content only draws. The full card look replaces `CardContent` through the factory
// that the controller is given; the default draws the preview, the title, the countdown bar and
// the feedback badge.

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>

#include "BriskletCapture/Library/CardModel.h"
#include "CaptureCore/Capture/CapturePreferences.h"

namespace capture::app {

class QuickAccess;

// What a card's content may ask of the controller; each holds the controller weakly.
struct CardContentActions {
    std::function<bool(CardAction)> enabled;
    std::function<void(CardAction)> perform;
    std::function<void()> togglePinOpen;
    std::function<void()> revealFile;
};

using CardContentFactory = std::function<QWidget*(CardModel& card, const CardSlots& slots, QSize size,
                                                  CardContentActions actions, QWidget* parent)>;

// The default content: preview, title, countdown bar, feedback badge, hover outline.
class CardContent : public QWidget {
    Q_OBJECT
public:
    CardContent(CardModel& card, CardContentActions actions, QWidget* parent);
    static CardContentFactory factory();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<CardModel> card_;
    CardContentActions actions_;
};

// One card's place in the panel; its root view is the content.
class CardHost : public QWidget {
    Q_OBJECT
public:
    CardHost(std::weak_ptr<QuickAccess> owner, Uuid cardID, QWidget* parent);
    void setRootView(QWidget* view);
    QWidget* rootView() const { return root_; }
    const Uuid& cardID() const { return cardID_; }
    // 0…1; drawn by the content through an opacity effect.
    void setAlpha(double alpha);
    double alpha() const { return alpha_; }
    double rotation = 0;
    // The animation moving or fading the host now, stopped before the next starts.
    QPointer<QVariantAnimation> motion;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::weak_ptr<QuickAccess> owner_;
    Uuid cardID_;
    QWidget* root_ = nullptr;
    double alpha_ = 1;
};

// The dock: a frameless window above the others that never takes the focus. Without a
// compositor it is shaped to its visible cards, so the rest of the corner stays visible.
class CardPanel : public QWidget {
    Q_OBJECT
public:
    CardPanel();
    // Shapes the window to the visible hosts (no compositor only).
    void updateShape();
    QWidget* contentView() const { return content_; }
    QPointer<QVariantAnimation> motion;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
};

}  // namespace capture::app
