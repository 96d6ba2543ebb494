#pragma once
// The pie menu a card opens around the pointer on a drag with Shift or Alt held: the items on a ring of radius 92,
// the one in the pointer's direction highlighted while the drag goes on, and the one under the
// pointer run on release. The menu only shows items and runs the chosen one; it knows nothing of
// cards.
//
// The panel never takes the mouse, the keyboard or the focus: the drag stays with the card that
// started it, and the card feeds the pointer in. On X11 it is an override-redirect window (the
// pop-up menu level) with an empty input shape, so every click and motion goes to the window
// beneath it; without a compositing manager it is shaped to its disc and painted opaque.
//
//   menu_ = std::make_unique<RadialMenu>(press.globalPosition().toPoint(), items, [this] { menu_.reset(); });
//   … on every drag event: menu_->track(event->globalPosition().toPoint());
//   … on release:          menu_->finish(event->globalPosition().toPoint());
//
// Positions are Qt global coordinates (logical pixels, y down); offsets given to slice() have
// y growing upwards, as the ring's angles are measured. Thread: main.

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Services/ScreenLocator.h"
#include "BriskletCapture/Widgets/Transition.h"
#include "CaptureCore/Shared/Geometry.h"

namespace capture::app {

class RadialView;

class RadialMenu {
public:
    struct Item {
        QString title;
        std::string symbol;
        std::function<void()> run;
    };

    // The highlighted slice; published to the view.
    class Model {
    public:
        std::optional<int> selected() const { return selected_; }
        void setSelected(std::optional<int> index);
        std::function<void()> changed;  // the view's repaint

    private:
        std::optional<int> selected_;
    };

    static constexpr double kRadius = 92;
    static constexpr int kPanelSide = 280;
    static constexpr double kDeadZone = 24;
    static constexpr double kFadeIn = 0.12;
    static constexpr int kScreenInset = 12;

    struct Dependencies {
        std::shared_ptr<ScreenLocator> screens;  // default: the real screens
        std::shared_ptr<Clock> clock;            // default: UiTiming's
        std::shared_ptr<Scheduler> scheduler;    // default: UiTiming's
    };

    // Places the panel around `center` (moved to keep it on screen), shows it without
    // activating anything and fades it in.
    RadialMenu(QPoint center, std::vector<Item> items, std::function<void()> done, Dependencies dependencies = {});
    ~RadialMenu();
    RadialMenu(const RadialMenu&) = delete;
    RadialMenu& operator=(const RadialMenu&) = delete;

    // The slice in the direction of an offset from the centre (y up), slice 0 straight up and the
    // others clockwise; none inside the dead zone or without items.
    static std::optional<int> slice(Size offset, int count);
    // Where the panel's top-left corner goes for a ring around `center`: 12 points inside the
    // visible frame of the screen holding the centre (else of the main screen, else of a
    // 1440 × 900 area), sticking to the bottom-left when that frame is smaller than the panel.
    static QPoint panelOrigin(QPoint center, const ScreenLocator& screens);

    // Highlights the slice under a pointer position.
    void track(QPoint globalPointer);
    // Ends the menu: selects by the pointer, hides the panel, calls `done`, then runs the
    // selected item if there is one. Only the first call does anything.
    void finish(QPoint globalPointer);

    QPoint center() const { return center_; }
    const std::vector<Item>& items() const { return items_; }
    const Model& model() const { return model_; }
    Model& model() { return model_; }
    QWidget* panel() const { return panel_; }
    double radius() const { return kRadius; }
    // The panel's opacity now, 0 … 1 (its fade-in).
    double opacity() const;

private:
    std::optional<int> sliceAt(QPoint globalPointer) const;

    QPoint center_;
    std::vector<Item> items_;
    std::function<void()> done_;
    QPointer<QWidget> panel_;
    RadialView* view_ = nullptr;
    Model model_;
    Dependencies deps_;
    Transition fade_{kFadeIn};
    std::unique_ptr<FrameTicker> ticker_;
    bool finished_ = false;
};

// The ring: a glass disc, a faint centre mark and one tile per item, the highlighted one on the
// accent colour.
class RadialView : public QWidget {
public:
    RadialView(std::vector<std::pair<QString, std::string>> items, double radius, const RadialMenu::Model& model,
               QWidget* parent = nullptr);
    // The tile of item i in the view's coordinates.
    QRectF tileRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::pair<QString, std::string>> items_;
    double radius_;
    const RadialMenu::Model& model_;
};

}  // namespace capture::app
