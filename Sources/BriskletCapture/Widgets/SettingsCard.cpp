#include "BriskletCapture/Widgets/SettingsCard.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

class SettingsCard::Body : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Theme::isDark(this);
        const GlassShape shape = GlassShape::rounded(QRectF(rect()), 12);
        p.fillPath(shape.path(), dark ? QColor::fromRgbF(1, 1, 1, 0.055f) : QColor::fromRgbF(1, 1, 1, 0.68f));
        QPainterPath ring = shape.path();
        ring.addPath(shape.path(0.75));
        ring.setFillRule(Qt::OddEvenFill);
        p.fillPath(ring, dark ? QColor::fromRgbF(1, 1, 1, 0.12f) : QColor::fromRgbF(0, 0, 0, 0.08f));
    }
};

SettingsCard::SettingsCard(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (!title.isEmpty()) {
        auto* header = new QVBoxLayout;
        header->setSpacing(2);
        title_ = new QLabel(title, this);
        title_->setFont(Theme::font(Theme::TextStyle::headline));
        header->addWidget(title_);
        if (!subtitle.isEmpty()) {
            subtitle_ = new QLabel(subtitle, this);
            subtitle_->setFont(Theme::font(Theme::TextStyle::caption));
            subtitle_->setWordWrap(true);
            Theme::tint(subtitle_, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
            header->addWidget(subtitle_);
        }
        column->addLayout(header);
    }
    auto* body = new Body(this);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bodyLayout_ = new QVBoxLayout(body);
    bodyLayout_->setContentsMargins(14, 14, 14, 14);
    bodyLayout_->setSpacing(11);
    // The column fills the body; each row says how wide it is (addRow).
    bodyLayout_->setAlignment(Qt::AlignTop);
    column->addWidget(body);
}

void SettingsCard::addRow(QWidget* row) {
    // Rows keep their own width at the leading edge, except a divider, wrapping text and a row that
    // asks to grow (a title with its control at the trailing edge): given only their preferred
    // width, a line has none and a paragraph wraps narrow and is cut off below.
    bool spans = row->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
    if (auto* label = qobject_cast<QLabel*>(row))
        spans = label->wordWrap();
    else if (auto* frame = qobject_cast<QFrame*>(row))
        spans = spans || frame->frameShape() == QFrame::HLine;
    bodyLayout_->addWidget(row, 0, spans ? Qt::Alignment() : Qt::Alignment(Qt::AlignLeft));
}

}  // namespace capture::app
