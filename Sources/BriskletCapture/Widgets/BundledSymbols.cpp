#include "BriskletCapture/Widgets/BundledSymbols.h"

#include <QColor>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <mutex>

// The pictures live in a static library, whose resource initialiser the linker keeps only when
// something names it; Q_INIT_RESOURCE must stand outside any namespace.
static void initBundledSymbols() {
    Q_INIT_RESOURCE(symbols);
}

namespace capture::app::BundledSymbols {

QString path(std::string_view symbol) {
    static std::once_flag once;
    std::call_once(once, [] { initBundledSymbols(); });
    if (symbol.empty() || symbol.find('/') != std::string_view::npos) return {};
    const QString p = QStringLiteral(":/symbols/") +
                      QString::fromUtf8(symbol.data(), qsizetype(symbol.size())) + QStringLiteral(".svg");
    return QFile::exists(p) ? p : QString();
}

QImage renderShape(std::string_view symbol, int side) {
    const QString p = path(symbol);
    if (p.isEmpty() || side <= 0) return {};
    QImageReader reader(p);
    reader.setScaledSize(QSize(side, side));
    QImage image = reader.read();
    if (image.isNull()) return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage render(std::string_view symbol, int side, const QColor& color) {
    QImage image = renderShape(symbol, side);
    if (image.isNull()) return image;
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

}  // namespace capture::app::BundledSymbols
