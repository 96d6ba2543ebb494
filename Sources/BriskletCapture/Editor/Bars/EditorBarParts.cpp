#include "BriskletCapture/Editor/Bars/EditorBarParts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimerEvent>
#include <cmath>

#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app::EditorBarParts {

Pill::Pill(int spacing, const QMargins& padding, QWidget* parent)
    : LiquidGlassSurface(LiquidGlass{}, -1, parent), row_(new QHBoxLayout(this)) {
    row_->setSpacing(spacing);
    row_->setContentsMargins(padding);
    row_->setAlignment(Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Pill::add(QWidget* widget) {
    row_->addWidget(widget, 0, Qt::AlignVCenter);
}

MenuPillButton::MenuPillButton(const QString& text, const std::string& symbol, QWidget* parent)
    : HoverPillButton(text, symbol, parent), menu_(new QMenu(this)) {
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (menu_->isEmpty()) return;
        menu_->popup(mapToGlobal(QPoint(0, height())));
    });
}

QAction* MenuPillButton::addItem(const QString& title, const std::string& symbol, std::function<void()> action) {
    QAction* item = menu_->addAction(SymbolIcons::icon(symbol), title);
    connect(item, &QAction::triggered, this, [action = std::move(action)] { action(); });
    return item;
}

namespace {

class Hairline : public QWidget {
public:
    Hairline(bool vertical, int length, QWidget* parent) : QWidget(parent), vertical_(vertical) {
        if (vertical)
            setFixedSize(1, length);
        else {
            setFixedHeight(1);
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Theme::hairline(this));
    }

private:
    bool vertical_;
};

}  // namespace

QWidget* verticalDivider(int height, int padding, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(padding, 0, padding, 0);
    row->setSpacing(0);
    row->addWidget(new Hairline(true, height, holder));
    holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return holder;
}

QWidget* horizontalDivider(QWidget* parent) {
    return new Hairline(false, 0, parent);
}

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!timer_) timer_ = startTimer(80);
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (timer_) killTimer(timer_);
    timer_ = 0;
}

void BusyIndicator::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_) return QWidget::timerEvent(event);
    phase_ = (phase_ + 1) % 8;
    update();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const double outer = std::min(width(), height()) / 2.0 - 1, inner = outer * 0.45;
    QColor colour = Theme::secondary(this);
    for (int i = 0; i < 8; ++i) {
        const double angle = (i * 45.0) * M_PI / 180.0;
        colour.setAlphaF(0.25 + 0.75 * double((i - phase_ + 8) % 8) / 7.0);
        p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(std::cos(angle), std::sin(angle)) * inner,
                   c + QPointF(std::cos(angle), std::sin(angle)) * outer);
    }
}

MiddleElidedLabel::MiddleElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MiddleElidedLabel::setFullText(const QString& text) {
    if (text == full_) return;
    full_ = text;
    setToolTip(text);
    updateGeometry();
    elide();
}

QSize MiddleElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("……")), fontMetrics().height()};
}

QSize MiddleElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(full_) + 2, fontMetrics().height()};
}

void MiddleElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void MiddleElidedLabel::elide() {
    setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(contentsRect().width(), 1)));
}

}  // namespace capture::app::EditorBarParts
