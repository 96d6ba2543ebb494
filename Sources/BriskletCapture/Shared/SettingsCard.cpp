#include "BriskletCapture/Shared/SettingsCard.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "BriskletCapture/Shared/LiquidGlass.h"
#include "BriskletCapture/Shared/Theme.h"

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
            QPalette pal = subtitle_->palette();
            pal.setColor(QPalette::WindowText, Theme::secondary(this));
            subtitle_->setPalette(pal);
            header->addWidget(subtitle_);
        }
        column->addLayout(header);
    }
    auto* body = new Body(this);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bodyLayout_ = new QVBoxLayout(body);
    bodyLayout_->setContentsMargins(14, 14, 14, 14);
    bodyLayout_->setSpacing(11);
    bodyLayout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(body);
}

void SettingsCard::addRow(QWidget* row) {
    bodyLayout_->addWidget(row, 0, Qt::AlignLeft);
}

}  // namespace capture::app
