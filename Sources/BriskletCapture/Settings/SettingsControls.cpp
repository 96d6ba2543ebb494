#include <QButtonGroup>
#include <QCoreApplication>
#include <QWheelEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QPen>
#include <algorithm>

#include "BriskletCapture/Editor/EditorSettingsSection.h"
#include "BriskletCapture/Library/History/HistorySettingsSection.h"
#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Widgets/SettingsCard.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

namespace SettingsBlocks {

Stepper::Stepper(QWidget* parent) : QSpinBox(parent) {
    // The value is the store's: the field only shows it.
    lineEdit()->setReadOnly(true);
    setFocusPolicy(Qt::TabFocus);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
}

void Stepper::wheelEvent(QWheelEvent* event) {
    if (hasFocus())
        QSpinBox::wheelEvent(event);
    else
        event->ignore();  // the scroll area behind takes it
}

namespace {

class PageScroller : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Wheel || !widget || widget->hasFocus() || !widget->parentWidget())
            return false;
        QCoreApplication::sendEvent(widget->parentWidget(), event);
        return true;
    }
};

}  // namespace

void scrollsPage(QWidget* control) {
    static PageScroller* scroller = new PageScroller(QCoreApplication::instance());
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(scroller);
}

void Stepper::showValue(long value, long lower, long upper) {
    const QSignalBlocker block(this);
    setRange(int(std::min(lower, value)), int(std::max(upper, value)));
    setValue(int(value));
    // The text depends on the value only, but Qt caches it with the value's width.
    lineEdit()->setText(textFromValue(int(value)));
    updateGeometry();
}

void Stepper::stepBy(int steps) {
    if (stepped) stepped(steps);
}

QString Stepper::textFromValue(int value) const { return label ? label(value) : QString::number(value); }

namespace {

// The style draws a chosen segment as a pressed button, a shade away from the others and in the
// dark look hardly told apart: the chosen one is filled with the accent, dimmed while disabled.
class SegmentButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override {
        if (!isChecked()) {
            QPushButton::paintEvent(event);
            return;
        }
        // A deeper accent than the accent itself: white on it reads at 4.5 : 1 and more. Painted
        // flat: the style's gradient would lighten it again.
        QColor fill = Theme::accent().darker(125);
        QColor text = Qt::white;
        if (!isEnabled()) {
            const QColor ground = palette().color(QPalette::Button);
            fill = QColor::fromRgbF((fill.redF() + 2 * ground.redF()) / 3, (fill.greenF() + 2 * ground.greenF()) / 3,
                                    (fill.blueF() + 2 * ground.blueF()) / 3);
            text = palette().color(QPalette::Disabled, QPalette::ButtonText);
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
        painter.setPen(text);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, this->text());
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 2, 2);
        }
    }
};

}  // namespace

Segmented::Segmented(const std::vector<QString>& titles, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (size_t i = 0; i < titles.size(); ++i) {
        auto* segment = new SegmentButton(titles[i], this);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        const int index = int(i);
        // A click chooses; what shows as chosen is the store's value, set back by reload.
        connect(segment, &QPushButton::clicked, this, [this, index] {
            setCurrent(current());
            if (chosen) chosen(index);
        });
        row->addWidget(segment);
        segments_.push_back(segment);
    }
    row->addStretch(1);
}

void Segmented::setCurrent(int index) {
    for (size_t i = 0; i < segments_.size(); ++i) {
        const QSignalBlocker block(segments_[i]);
        segments_[i]->setChecked(int(i) == index);
    }
    current_ = index;
}

int Segmented::current() const { return current_; }

}  // namespace SettingsBlocks

EditorSettingsPane::EditorSettingsPane(UserDefaults& defaults) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    section_ = new EditorSettingsSection(&defaults);
    column->addWidget(section_);
}

HistoryPane::HistoryPane(const SettingsServices& services) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingsCard;
    section_ = new HistorySettingsSection({services.library, services.scheduler, services.alerts, services.openFolder});
    section_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    card->addRow(section_);
    column->addWidget(card);
}

}  // namespace capture::app
