#pragma once
// The two shared button looks. Both shrink to 0.96 about their centre while pressed and ease
// their hover changes over 0.12 s and press changes over 0.08 s (clock and frames from
// UiTiming, so tests step them). A label is an optional symbol (SymbolIcons) and a text.
//
//   auto* save = new LiquidAccentButton(QStringLiteral("저장"));          // white on accent glass
//   auto* tool = new HoverPillButton(QString(), "pin");                   // pill that lights on hover
//   tool->setActive(true);                                               // accent while selected

#include <QAbstractButton>
#include <QMargins>
#include <QPainterPath>
#include <memory>
#include <string>

#include "BriskletCapture/Widgets/UiTiming.h"
#include "BriskletCapture/Widgets/Transition.h"

namespace capture::app {

// Hover and press motion and label layout shared by both looks.
class StyledButton : public QAbstractButton {
public:
    explicit StyledButton(const QString& text = {}, const std::string& symbol = {}, QWidget* parent = nullptr,
                          UiTiming timing = UiTiming::shared());
    ~StyledButton() override;

    void setSymbol(const std::string& symbol);
    const std::string& symbol() const { return symbol_; }
    // Space between the label and the edge; 12 × 6 unless set.
    void setPadding(const QMargins& padding);
    const QMargins& padding() const { return padding_; }

    // The animated amounts, 0…1, and the scale they give (1 at rest, 0.96 fully pressed).
    double hoverAmount() const;
    double pressAmount() const;
    double currentScale() const;
    bool isHovered() const { return hovered_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Draws the background of the look in `rect` (already scaled about the centre).
    virtual void paintBackground(QPainter& painter, const QRectF& rect) = 0;
    virtual QColor labelColor() const = 0;
    // The outline of the look in `rect`, where the focus ring is drawn.
    virtual QPainterPath outline(const QRectF& rect) const;
    // The ring's colour, which stands out from the look's own background.
    virtual QColor focusRingColor() const;

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

    int64_t now() const;

private:
    void setHovered(bool hovered);
    void pressChanged();
    UiTiming timing_;
    std::string symbol_;
    QMargins padding_{12, 6, 12, 6};
    bool hovered_ = false;
    Transition hover_{0.12};
    Transition press_{0.08};
    std::unique_ptr<FrameTicker> ticker_;
};

// White label on accent-tinted glass, a capsule or a rounded rectangle; full accent while
// hovered, 0.92 otherwise.
class LiquidAccentButton : public StyledButton {
public:
    explicit LiquidAccentButton(const QString& text = {}, const std::string& symbol = {},
                                QWidget* parent = nullptr, UiTiming timing = UiTiming::shared());
    void setCornerRadius(qreal radius);
    void setUseCapsule(bool capsule);
    // The accent opacity of the glass tint now (0.92 at rest, 1 hovered).
    double tintOpacity() const;

protected:
    void paintBackground(QPainter& painter, const QRectF& rect) override;
    QColor labelColor() const override;
    QPainterPath outline(const QRectF& rect) const override;
    QColor focusRingColor() const override;

private:
    qreal cornerRadius_ = 8;
    bool useCapsule_ = false;
};

// A borderless pill: clear at rest, faint when hovered, stronger when pressed, accent when
// active. `darkSurface` is for pills on dark bars. The whole rounded rectangle takes clicks.
class HoverPillButton : public StyledButton {
public:
    explicit HoverPillButton(const QString& text = {}, const std::string& symbol = {},
                             QWidget* parent = nullptr, UiTiming timing = UiTiming::shared());
    void setActive(bool active);
    bool isActive() const { return active_; }
    void setDarkSurface(bool dark);
    void setCornerRadius(qreal radius);

    // The colours drawn now, animation included.
    QColor backgroundColor() const;
    QColor labelColor() const override;

protected:
    void paintBackground(QPainter& painter, const QRectF& rect) override;
    QPainterPath outline(const QRectF& rect) const override;
    QColor focusRingColor() const override;

private:
    bool active_ = false;
    bool darkSurface_ = false;
    qreal cornerRadius_ = 7;
};

}  // namespace capture::app
