#include "BriskletCapture/Widgets/TextLines.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace capture::app {

namespace TextLines {

QStringList wrap(const QString& text, const QFont& font, qreal width, int maxLines) {
    QStringList out;
    if (text.isEmpty()) return out;
    const QFontMetricsF fm(font);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (int pi = 0; pi < paragraphs.size(); ++pi) {
        const QString& paragraph = paragraphs[pi];
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(std::max<qreal>(1, width));
            if (maxLines > 0 && out.size() == maxLines - 1) {
                // The last line allowed: whatever is left of the text, cut to fit.
                QString rest = paragraph.mid(line.textStart());
                for (int pj = pi + 1; pj < paragraphs.size(); ++pj) rest += QLatin1Char(' ') + paragraphs[pj];
                const bool more =
                    line.textStart() + line.textLength() < paragraph.size() || pi + 1 < paragraphs.size();
                out << (more ? fm.elidedText(rest, Qt::ElideRight, width) : rest.trimmed());
                layout.endLayout();
                return out;
            }
            QString piece = paragraph.mid(line.textStart(), line.textLength());
            while (piece.endsWith(QLatin1Char(' '))) piece.chop(1);
            out << piece;
        }
        layout.endLayout();
        if (paragraph.isEmpty()) out << QString();
    }
    return out;
}

qreal naturalWidth(const QString& text, const QFont& font) {
    const QFontMetricsF fm(font);
    qreal widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

qreal height(int lines, const QFont& font) {
    if (lines <= 0) return 0;
    const QFontMetricsF fm(font);
    return fm.height() + (lines - 1) * fm.lineSpacing();
}

}  // namespace TextLines

ClampedLabel::ClampedLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent), full_(text), maxLines_(maxLines) {
    setWordWrap(false);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QLabel::setText(full_);
}

void ClampedLabel::setFullText(const QString& text) {
    full_ = text;
    relayout(width());
    updateGeometry();
}

int ClampedLabel::heightForWidth(int w) const {
    const QStringList lines = TextLines::wrap(full_, font(), w, maxLines_);
    return static_cast<int>(std::ceil(TextLines::height(std::max<int>(1, lines.size()), font())));
}

QSize ClampedLabel::sizeHint() const {
    const int natural = static_cast<int>(std::ceil(TextLines::naturalWidth(full_, font())));
    const int w = std::min(natural, 320);
    return {w, heightForWidth(std::max(w, 1))};
}

QSize ClampedLabel::minimumSizeHint() const {
    return {40, heightForWidth(40)};
}

void ClampedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    relayout(width());
}

void ClampedLabel::relayout(int w) {
    if (w <= 0) return;
    const QString shown = TextLines::wrap(full_, font(), w, maxLines_).join(QLatin1Char('\n'));
    if (shown != text()) QLabel::setText(shown);
}

}  // namespace capture::app
