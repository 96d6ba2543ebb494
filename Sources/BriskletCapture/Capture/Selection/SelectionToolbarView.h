#pragma once
// The bar under an adjustable selection: the size menu (ratios, flip, fixed sizes, saving the
// current size) and one pill button per toolbar action, grouped by dividers. It holds no state of
// its own: the session makes a new one after every size choice, so what it shows is always the
// session's ratio, fixed size and saved sizes. The menu's items and the grouping are plain data
// (menuItems, dividerBefore) so they can be checked without a screen.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Capture/Selection/ScreenSelection.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Capture/SelectionRatio.h"
#include "CaptureCore/Shared/Geometry.h"

class QMenu;
class QToolButton;

namespace capture::app {

class SelectionToolbarView : public QWidget {
public:
    using Action = ToolbarButtonSetting::Action;
    using SizeChoice = ScreenSelection::SizeChoice;

    struct Fields {
        std::vector<ToolbarButtonSetting> buttons;  // shown as given, in this order
        SelectionRatio ratio;
        std::optional<Size> fixed;
        std::vector<Size> customSizes;
        std::function<void(Action)> perform;
        std::function<void(const SizeChoice&)> choose;
        std::vector<Size> presets;
    };

    // One entry of the size menu: a divider, or a titled item and what choosing it does.
    struct MenuItem {
        std::string title;
        std::optional<SizeChoice> choice;
        bool divider = false;
    };

    static std::vector<MenuItem> menuItems(const SelectionRatio& ratio, const std::optional<Size>& fixed,
                                           const std::vector<Size>& presets,
                                           const std::vector<Size>& customSizes);
    // 1280×720 with a fixed size, else the ratio's label.
    static std::string menuLabel(const SelectionRatio& ratio, const std::optional<Size>& fixed);
    static int group(Action action);
    // Whether a divider comes before the button at `index`.
    static bool dividerBefore(const std::vector<ToolbarButtonSetting>& buttons, size_t index);
    // The button's tooltip: its title, and its letter in brackets when it has one.
    static std::string helpText(const ToolbarButtonSetting& button);

    static constexpr const char* kMenuHelp = "화면 비율 · 고정 크기";

    explicit SelectionToolbarView(Fields fields, QWidget* parent = nullptr);

    const Fields& fields() const { return fields_; }
    QToolButton* sizeMenuButton() const { return menuButton_; }
    QMenu* sizeMenu() const { return menu_; }
    // The action buttons, in order.
    const std::vector<QWidget*>& actionButtons() const { return buttons_; }
    int dividerCount() const { return dividers_; }

    static constexpr int kCornerRadius = 16;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Fields fields_;
    QToolButton* menuButton_ = nullptr;
    QMenu* menu_ = nullptr;
    std::vector<QWidget*> buttons_;
    int dividers_ = 0;
};

}  // namespace capture::app
