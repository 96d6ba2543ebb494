#pragma once
// An on/off switch with its label: the text on the left, the switch at the trailing edge, the
// track in the accent colour while on. A checkable button, so `toggled` reports every change.

#include <QAbstractButton>

namespace capture::app {

class ToggleSwitch : public QAbstractButton {
public:
    explicit ToggleSwitch(const QString& text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The whole row takes clicks, not only the switch.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QRectF trackRect() const;
};

}  // namespace capture::app
