#pragma once
// The content of the "이미지 합치기" window: how the chosen files are laid out (a column, a row or
// a grid with its column count), their alignment, size matching and gap, beside a live diagram of
// the layout. It opens on the options last used and stores them again only when the user
// combines. The files' sizes come from their headers, read once on a background task; until they
// arrive the diagram is empty. The diagram divides the sizes by the first file's scale, as the
// combiner does, so it shows the layout that will be made. Thread: main.

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "CaptureCore/Editor/Imaging/CombineLayout.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Shared/Url.h"

class QAbstractButton;
class QPainter;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace capture::app {

// The diagram: one rounded rectangle per file, numbered from 1, the first darker.
class CombineDiagram : public QWidget {
public:
    explicit CombineDiagram(QWidget* parent = nullptr);
    void setSizes(std::vector<Size> sizes);
    void setOptions(const CombineOptions& options);

    // Where each file's rectangle stands in a canvas of `canvas`: scaled to fit its width or its
    // height, whichever is tighter, from the top-left corner.
    // What a repaint draws, onto any painter whose device is this widget's size.
    void paint(QPainter& painter) const;

    static std::vector<Rect> layout(const std::vector<Size>& sizes, const CombineOptions& options, Size canvas);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Size> sizes_;
    CombineOptions options_;
};

struct CombineOptionsServices {
    std::shared_ptr<Executor> work;        // the header reads; null: the shared task pool
    std::shared_ptr<Executor> mainThread;  // null: the main actor
    UserDefaults* defaults = nullptr;      // the options' store; null: the standard one
};

class ImageCombineOptionsView : public QWidget {
public:
    using Services = CombineOptionsServices;

    ImageCombineOptionsView(std::vector<Url> files, std::function<void(const CombineOptions&)> combine,
                            std::function<void()> cancel, Services services = {}, QWidget* parent = nullptr);

    const CombineOptions& options() const { return options_; }
    // The files' sizes in points as the diagram draws them; empty until the headers are read.
    const std::vector<Size>& sizes() const { return sizes_; }

    // What the two buttons do.
    void confirm();
    void dismiss();

    // The controls, for tests.
    QAbstractButton* arrangementButton(CombineArrangement arrangement) const;
    QAbstractButton* alignmentButton(CombineAlignment alignment) const;
    QSpinBox* columnsStepper() const { return columns_; }
    QCheckBox* matchSizeToggle() const { return matchSize_; }
    QSlider* gapSlider() const { return gap_; }
    QLabel* gapText() const { return gapText_; }
    QPushButton* combineButton() const { return combineButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    CombineDiagram* diagram() const { return diagram_; }

    // The slider's steps per point of gap: the gap is continuous, only its text is whole.
    static constexpr int kGapSteps = 100;
    static constexpr double kMaxGap = 80;

private:
    void setOptions(const CombineOptions& options);
    void refresh();

    std::function<void(const CombineOptions&)> combine_;
    std::function<void()> cancel_;
    UserDefaults* defaults_;
    CombineOptions options_;
    std::vector<Size> sizes_;
    std::vector<QAbstractButton*> arrangement_;
    std::vector<QAbstractButton*> alignment_;
    QSpinBox* columns_ = nullptr;
    QCheckBox* matchSize_ = nullptr;
    QSlider* gap_ = nullptr;
    QLabel* gapText_ = nullptr;
    QPushButton* combineButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    CombineDiagram* diagram_ = nullptr;
    // Header reads that finish after the view went find it gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~ImageCombineOptionsView() override { *alive_ = false; }
};

}  // namespace capture::app
