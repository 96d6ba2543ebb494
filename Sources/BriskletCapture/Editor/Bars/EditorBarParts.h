#pragma once
// The small pieces the editor window's bars are made of: a glass capsule holding a row of
// controls, a pill button that opens a menu under itself, a hairline divider, a busy indicator,
// and a one-line label that cuts a long text in the middle. Thread: main.

#include <QLabel>
#include <QMenu>
#include <QWidget>
#include <functional>
#include <string>

#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Widgets/StyledButtons.h"

class QHBoxLayout;

namespace capture::app::EditorBarParts {

// A capsule of glass whose row has `spacing` between its items and the given padding.
class Pill : public LiquidGlassSurface {
public:
    Pill(int spacing, const QMargins& padding, QWidget* parent = nullptr);
    QHBoxLayout* row() const { return row_; }
    void add(QWidget* widget);

private:
    QHBoxLayout* row_;
};

// A pill button that drops its menu below itself when clicked. The menu is built once and
// lives with the button.
class MenuPillButton : public HoverPillButton {
public:
    explicit MenuPillButton(const QString& text = {}, const std::string& symbol = {}, QWidget* parent = nullptr);
    QMenu* menu() const { return menu_; }
    // Adds an item with a symbol that runs `action`.
    QAction* addItem(const QString& title, const std::string& symbol, std::function<void()> action);

private:
    QMenu* menu_;
};

// A vertical hairline `height` tall with `padding` on each side.
QWidget* verticalDivider(int height, int padding, QWidget* parent = nullptr);
// A horizontal hairline across its parent.
QWidget* horizontalDivider(QWidget* parent = nullptr);

// A small spinning indicator of work whose end is not known.
class BusyIndicator : public QWidget {
public:
    explicit BusyIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int timer_ = 0;
    int phase_ = 0;
};

// A label on one line that shows the middle of a long text as "…".
class MiddleElidedLabel : public QLabel {
public:
    explicit MiddleElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString full_;
};

}  // namespace capture::app::EditorBarParts
