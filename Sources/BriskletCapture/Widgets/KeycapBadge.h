#pragma once
// A shortcut key drawn as a small key cap ("⌘", "⇧4", "Esc"): 10-point semibold text in a
// rounded, outlined cap. `darkSurface` for caps on dark bars.

#include <QWidget>

namespace capture::app {

class KeycapBadge : public QWidget {
public:
    explicit KeycapBadge(const QString& text, bool darkSurface = false, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws a cap into `rect` (for views that paint their own rows).
    static void paint(QPainter& painter, const QRectF& rect, const QString& text, bool darkSurface,
                      const QWidget* context);
    static QFont badgeFont();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    bool darkSurface_;
};

}  // namespace capture::app
