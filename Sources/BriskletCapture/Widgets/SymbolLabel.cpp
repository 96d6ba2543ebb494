#include "BriskletCapture/Widgets/SymbolLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

SymbolLabel::SymbolLabel(std::string symbol, const QString& text, const QFont& font,
                         std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), color_(color) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    icon_ = new QLabel(this);
    icon_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    text_ = new QLabel(text, this);
    text_->setFont(font);
    text_->setTextFormat(Qt::PlainText);
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    if (color_) {
        Theme::tint(text_, QPalette::WindowText, [c = *color_](const QPalette&) { return c; });
    }
    paintSymbol();
}

void SymbolLabel::setText(const QString& text) {
    text_->setText(text);
}

QString SymbolLabel::text() const {
    return text_->text();
}

void SymbolLabel::setWordWrap(bool wrap) {
    text_->setWordWrap(wrap);
}

void SymbolLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !color_) paintSymbol();
}

void SymbolLabel::paintSymbol() {
    const QFontMetrics fm(text_->font());
    const int size = fm.ascent();
    const QColor color = color_ ? *color_ : Theme::primary(this);
    // At least twice the size, so it stays sharp on scaled screens and in grabs.
    icon_->setPixmap(SymbolIcons::pixmap(symbol_, size, color, std::max(2.0, devicePixelRatioF())));
    // Centred on the first line of the text.
    icon_->setFixedSize(size + 2, fm.height());
    icon_->setAlignment(Qt::AlignCenter);
}

}  // namespace capture::app
