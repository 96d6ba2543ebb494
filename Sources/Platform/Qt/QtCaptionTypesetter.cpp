#include "Platform/Qt/QtCaptionTypesetter.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/Qt/QtImage.h"

namespace capture::platform {

namespace {

// Text is measured and drawn at 72 dots per inch, so a font's point size is its size in frame
// pixels, as the caption's sizes are given.
constexpr int kDotsPerMetreAt72 = 2835;

QImage measuringSurface(int width, int height) {
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(kDotsPerMetreAt72);
    image.setDotsPerMeterY(kDotsPerMetreAt72);
    return image;
}

}  // namespace

Image QtCaptionTypesetter::typeset(const std::string& caption, double width, double height) const {
    if (width < 1 || height < 1 || caption.empty()) return {};
    const double fontSize = std::max(std::min(width, height) * 0.044, 12.0);
    QFont font = QGuiApplication::font();
    font.setPointSizeF(fontSize);
    font.setWeight(QFont::DemiBold);
    const double margin = 0.42 * fontSize;
    int usable = int(0.76 * width);
    if (usable < 2) usable = 1;
    const double wrap = std::max(usable - 2 * margin, 1.0);

    QImage surface = measuringSurface(1, 1);
    const QString text = QString::fromStdString(caption);
    QTextLayout layout(text, font, &surface);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<QTextLine> lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(wrap);
        // A line that takes no character would repeat for ever: the text cannot be set.
        if (line.textLength() < 1) {
            layout.endLayout();
            return {};
        }
        line.setPosition(QPointF(0, 0));
        lines.push_back(line);
    }
    layout.endLayout();
    if (lines.empty()) return {};

    const QFontMetricsF metrics(font, &surface);
    double lineHeight = std::ceil(1.25 * fontSize);
    double textWidth = 0;
    double descent = metrics.descent();
    for (const QTextLine& line : lines) {
        lineHeight = std::max(lineHeight, std::ceil(line.ascent() + line.descent() + line.leading()));
        textWidth = std::max(textWidth, std::ceil(line.naturalTextWidth()));
        descent = std::max(descent, line.descent());
    }
    const double boxWidth = std::max(2 * margin + textWidth, 1.0);
    const double boxHeight = 2 * margin + double(lines.size()) * lineHeight;
    const double scale = std::min({0.82 * height / boxHeight, 0.9 * width / boxWidth, 1.0});
    const int bitmapWidth = std::max(int(std::ceil(boxWidth * scale)), 1);
    const int bitmapHeight = std::max(int(std::ceil(boxHeight * scale)), 1);
    if (!imageDimensionsAllowed(bitmapWidth, bitmapHeight)) return {};

    QImage bitmap = measuringSurface(bitmapWidth, bitmapHeight);
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    QPainterPath box;
    box.addRoundedRect(QRectF(0, 0, boxWidth, boxHeight), margin, margin);
    painter.fillPath(box, QColor::fromRgbF(0.05f, 0.05f, 0.05f, 0.78f));
    painter.setPen(Qt::white);
    // The first baseline sits one line height and the margin below the top, less the descent.
    double baseline = margin + lineHeight - descent;
    for (const QTextLine& line : lines) {
        const double x = margin + (textWidth - line.naturalTextWidth()) / 2;
        line.draw(&painter, QPointF(x, baseline - line.ascent()));
        baseline += lineHeight;
    }
    painter.end();
    return fromQImage(bitmap);
}

}  // namespace capture::platform
