#pragma once
// The one-line option bar between the editor's toolbar and its canvas: the crop controls while
// cropping, else the options of the kind being drawn or selected (PropertyBar::controls), a common
// colour for a selection of mixed kinds, or a hint; the rotation field of one selected shape; and
// at the right end, while something is selected and the crop tool is not active, the stacking
// menu, duplicate and delete. Every change is an undoable edit of the model (or, for the three
// switches that are editor settings, a write of the stored preferences).
//
// The widgets of a section are built when what the section shows changes (another kind, a control
// appearing or going) and are otherwise updated in place, so a control under the pointer is never
// replaced while it is used. The model's changes are taken on the next turn of the event loop.
//
// Thread: main. The window places it below its toolbar, 40 pixels high, full width.
//
// Usage: auto* bar = new EditorPropertyBar(model, window);  layout->addWidget(bar);

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Editor/PropertyBarLayout.h"

#include <QFrame>
class QHBoxLayout;
class QScrollArea;
#include <QToolButton>

namespace capture::app {

class StampPicker;

class EditorPropertyBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;

    explicit EditorPropertyBar(std::shared_ptr<EditorModel> model, QWidget* parent = nullptr);
    ~EditorPropertyBar() override;

    EditorModel& model() const { return *model_; }
    const std::optional<RGBA>& savedFill() const { return savedFill_; }
    std::optional<RGBA>& savedFill() { return savedFill_; }
    bool showingStamps() const { return bool(stampPopup_) && stampPopup_->isVisible(); }
    void setShowingStamps(bool show);
    StampPicker* stampPicker() const;

    // What the bar shows now.
    const PropertyBar::Layout& shownLayout() const { return layout_; }
    const std::vector<PropertyBar::ControlSpec>& shownControls() const { return specs_; }
    QWidget* section() const { return section_; }
    QWidget* arrangeControls() const { return arrange_; }
    // Takes the model's state now instead of on the next turn of the event loop.
    void sync();
    // Tab comes to the bar's controls from the last control of `widget` (the toolbar above it),
    // wherever the bar and its rebuilt controls were made.
    void followInTabOrder(QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class PropertyBarBuilder;
    void schedule();
    void rebuild();
    void orderTabStops();
    void refreshInPlace();
    // The controls of the shown kind, in the order of shownControls().
    QWidget* buildControls();
    QWidget* buildCropControls();
    QWidget* buildArrangeControls();
    QWidget* buildMixed();
    QWidget* buildAngleField(const Annotation& item);
    void addRefresh(std::function<void()> refresh) { refreshers_.push_back(std::move(refresh)); }

    std::shared_ptr<EditorModel> model_;
    int observer_ = 0;
    bool scheduled_ = false;
    std::optional<RGBA> savedFill_;
    PropertyBar::Layout layout_;
    std::vector<PropertyBar::ControlSpec> specs_;
    bool built_ = false;
    QHBoxLayout* outer_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* section_ = nullptr;
    QWidget* arrange_ = nullptr;
    std::vector<std::function<void()>> refreshers_;
    QPointer<QFrame> stampPopup_;
    QPointer<QWidget> tabAfter_;
    QPointer<QToolButton> stampButton_;
};

}  // namespace capture::app
