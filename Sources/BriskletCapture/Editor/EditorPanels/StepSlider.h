#pragma once
// A titled slider with its value text whose whole drag is one undo step: pressing the handle opens
// the model's gesture, releasing it closes it, so the values written meanwhile make one step, or
// none when the drag ends where it began. Keys and the wheel write single values, which the
// binding's merge key joins. Values are continuous (the slider has 10 000 positions); only the
// text is rounded.
//
// Thread: main. The model and the binding's functions must outlive the slider.
//
// Usage: auto* s = new StepSlider("굵기", get, set, 1, 24, 76, PropertyBar::Format::whole, model);

#include <QWidget>
#include <functional>

#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Editor/PropertyBarLayout.h"

class QLabel;
class QSlider;

namespace capture::app {

class StepSlider : public QWidget {
    Q_OBJECT
public:
    StepSlider(QString title, std::function<double()> get, std::function<void(double)> set, double lo, double hi,
               int width, PropertyBar::Format format, EditorModel& model, QWidget* parent = nullptr);
    // A drag still under way when the slider goes ends its gesture, so later edits record again.
    ~StepSlider() override;

    QSlider* slider() const { return slider_; }
    QLabel* valueLabel() const { return value_; }
    double lo() const { return lo_; }
    double hi() const { return hi_; }
    // Shows the bound value again, without writing it.
    void refresh();

private:
    int position(double value) const;
    double valueAt(int position) const;

    std::function<double()> get_;
    std::function<void(double)> set_;
    double lo_, hi_;
    PropertyBar::Format format_;
    EditorModel& model_;
    QSlider* slider_;
    QLabel* value_;
    bool gesture_ = false;
};

}  // namespace capture::app
