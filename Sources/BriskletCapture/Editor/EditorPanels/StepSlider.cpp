#include "BriskletCapture/Editor/EditorPanels/StepSlider.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

namespace {
constexpr int kPositions = 10000;
}

StepSlider::StepSlider(QString title, std::function<double()> get, std::function<void(double)> set, double lo,
                       double hi, int width, PropertyBar::Format format, EditorModel& model, QWidget* parent)
    : QWidget(parent), get_(std::move(get)), set_(std::move(set)), lo_(lo), hi_(hi), format_(format), model_(model) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto* label = new QLabel(title, this);
    Theme::tint(label, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    row->addWidget(label);

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, kPositions);
    slider_->setFixedWidth(width);
    slider_->setAccessibleName(title);
    row->addWidget(slider_);

    value_ = new QLabel(this);
    QFont caption = Theme::font(Theme::TextStyle::caption);
    value_->setFont(caption);
    Theme::tint(value_, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    value_->setMinimumWidth(26);
    value_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    row->addWidget(value_);

    connect(slider_, &QSlider::sliderPressed, this, [this] {
        gesture_ = true;
        model_.beginGesture();
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        if (!gesture_) return;
        gesture_ = false;
        model_.endGesture();
    });
    connect(slider_, &QSlider::valueChanged, this, [this](int p) {
        const double v = valueAt(p);
        value_->setText(QString::fromStdString(PropertyBar::formatValue(v, format_)));
        set_(v);
    });
    refresh();
}

StepSlider::~StepSlider() {
    if (gesture_) model_.endGesture();
}

int StepSlider::position(double value) const {
    if (!(hi_ > lo_) || !std::isfinite(value)) return 0;
    return int(std::lround(std::clamp((value - lo_) / (hi_ - lo_), 0.0, 1.0) * kPositions));
}

double StepSlider::valueAt(int p) const { return lo_ + (hi_ - lo_) * double(p) / kPositions; }

void StepSlider::refresh() {
    const double v = get_();
    value_->setText(QString::fromStdString(PropertyBar::formatValue(v, format_)));
    // A value between two positions stays as stored: only a move of the handle writes.
    if (slider_->value() != position(v)) {
        const QSignalBlocker quiet(slider_);
        slider_->setValue(position(v));
    }
}

}  // namespace capture::app
