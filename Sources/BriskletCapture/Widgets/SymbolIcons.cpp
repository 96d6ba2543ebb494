#include "BriskletCapture/Widgets/SymbolIcons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmapCache>
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <string>
#include <tuple>

#include "BriskletCapture/Widgets/BundledSymbols.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app::SymbolIcons {

namespace {

struct Entry {
    std::string_view symbol;
    // nullptr: drawn on purpose. Breeze's counterparts of these (a glyph knocked out of a
    // filled circle, a ring around a dot) are coloured icons whose inner glyph vanishes when
    // painted in one colour, as every symbol is, or other shapes (a square warning sign, a
    // grey-filled rectangle, a circled cross for a plain cross).
    const char* breeze;
};

// Sorted by symbol for the binary search below.
const Entry kTable[] = {
    {"arrow.counterclockwise", "edit-undo"},
    {"arrow.down.circle", "download"},
    {"arrow.down.right.and.arrow.up.left", "view-restore"},
    {"arrow.left.and.right.righttriangle.left.righttriangle.right", "distribute-horizontal-x"},
    {"arrow.turn.up.left", "edit-undo"},
    {"arrow.turn.up.right", "edit-redo"},
    {"arrow.up.and.down.righttriangle.up.righttriangle.down", "distribute-vertical-y"},
    {"arrow.up.and.down.text.horizontal", "view-sort"},
    {"arrow.up.forward.app", "window-new"},
    {"arrow.up.right", "arrow-up"},
    {"arrow.uturn.backward", "edit-undo"},
    {"arrow.uturn.backward.square", "edit-reset"},
    {"arrow.uturn.forward", "edit-redo"},
    {"arrowtriangle.down.fill", "arrow-down"},
    {"aspectratio", "zoom-fit-best"},
    {"bell.fill", "notifications"},
    {"bolt.fill", "flashlight-on"},
    {"camera", "camera-photo-symbolic"},
    {"camera.fill", "camera-photo-symbolic"},
    {"camera.viewfinder", "camera-photo-symbolic"},
    {"checkmark", "emblem-ok-symbolic"},
    {"checkmark.circle", nullptr},
    {"checkmark.circle.fill", nullptr},
    {"checkmark.seal.fill", nullptr},
    {"chevron.compact.left", "go-previous"},
    {"chevron.compact.right", "go-next"},
    {"chevron.down", "go-down"},
    {"chevron.up", "go-up"},
    {"chevron.up.chevron.down", "select-rectangular"},
    {"circle", nullptr},
    {"circle.dashed", "tool_elliptical_selection"},
    {"clock", "clock"},
    {"crop", "transform-crop"},
    {"crop.rotate", "transform-crop-and-resize"},
    {"cursorarrow", "edit-select"},
    {"cursorarrow.click.2", "input-mouse"},
    {"display", "monitor"},
    {"doc.on.clipboard", "edit-paste"},
    {"doc.on.doc", "edit-copy"},
    {"doc.richtext", "document-export"},
    {"ellipsis", "view-more-horizontal-symbolic"},
    {"ellipsis.circle", "view-more-symbolic"},
    {"ellipsis.rectangle", "view-more-horizontal-symbolic"},
    {"exclamationmark.triangle", nullptr},
    {"exclamationmark.triangle.fill", nullptr},
    {"eye.fill", "view-visible"},
    {"eye.slash", "view-hidden"},
    {"eyedropper", "color-picker"},
    {"face.smiling", "smiley"},
    {"film", "emblem-videos-symbolic"},
    {"flag.fill", "flag"},
    {"folder", "folder-symbolic"},
    {"gearshape", "configure"},
    {"hand.draw", "draw-freehand"},
    {"hand.thumbsdown.fill", "rating-unrated"},
    {"hand.thumbsup.fill", "rating"},
    {"heart.fill", "emblem-favorite"},
    {"highlighter", "draw-highlight"},
    {"hourglass", "chronometer"},
    {"icloud.and.arrow.up", "cloud-upload"},
    {"info.circle", "help-about-symbolic"},
    {"keyboard", "input-keyboard-symbolic"},
    {"light.max", "brightness-high"},
    {"line.3.horizontal", "application-menu"},
    {"line.diagonal", "draw-line"},
    {"link", "link"},
    {"livephoto", "tool-animator"},
    {"lock.fill", "object-locked"},
    {"lock.open", "object-unlocked"},
    {"lock.shield", "security-high"},
    {"macwindow", "window"},
    {"macwindow.badge.plus", "window-new"},
    {"magnifyingglass", "edit-find"},
    {"mic.fill", "audio-input-microphone"},
    {"mic.slash", "microphone-sensitivity-muted"},
    {"minus.magnifyingglass", "zoom-out"},
    {"paintpalette", "palette-symbolic"},
    {"pause", "media-playback-pause"},
    {"pause.circle.fill", nullptr},
    {"pause.fill", "media-playback-pause"},
    {"pencil", "draw-freehand"},
    {"pencil.and.outline", "draw-brush"},
    {"pencil.tip", "draw-freehand"},
    {"pencil.tip.crop.circle", "draw-freehand"},
    {"person.crop.rectangle", "user-identity"},
    {"person.fill.viewfinder", "user"},
    {"photo", "photo"},
    {"photo.badge.plus", "insert-image"},
    {"photo.on.rectangle", "emblem-photos-symbolic"},
    {"photo.on.rectangle.angled", "emblem-photos-symbolic"},
    {"pin", "pin"},
    {"pin.fill", "window-pin"},
    {"play", "media-playback-start"},
    {"play.fill", "media-playback-start"},
    {"plus.circle", "list-add"},
    {"plus.magnifyingglass", "zoom-in"},
    {"plus.square.on.square", "edit-duplicate"},
    {"qrcode", "view-barcode-qr"},
    {"questionmark.circle.fill", nullptr},
    {"record.circle", nullptr},
    {"record.circle.fill", nullptr},
    {"rectangle", nullptr},
    {"rectangle.dashed", "select-rectangular"},
    {"rectangle.dashed.badge.record", nullptr},
    {"rectangle.fill", nullptr},
    {"rectangle.stack", "view-list-icons"},
    {"rotate.left", "object-rotate-left"},
    {"rotate.right", "object-rotate-right"},
    {"ruler", "measure"},
    {"scissors", "edit-cut"},
    {"seal", "rating"},
    {"sidebar.right", "view-right-new"},
    {"slider.horizontal.3", "configure"},
    {"snowflake", "weather-snow"},
    {"sparkles", "tools-wizard"},
    {"sparkles.rectangle.stack", "tools-wizard"},
    {"speaker.slash", "audio-volume-muted"},
    {"speaker.wave.2.fill", "audio-volume-high"},
    {"square.3.layers.3d", "layer-visible-on"},
    {"square.and.arrow.down", "document-save"},
    {"square.and.arrow.up", "document-share"},
    {"square.grid.3x3.fill", "blurimage"},
    {"square.on.square", "edit-copy"},
    {"square.on.square.squareshape.controlhandle", "transform-move"},
    {"square.stack", "view-list-icons"},
    {"star.fill", "rating"},
    {"stop.circle", nullptr},
    {"stop.fill", "media-playback-stop"},
    {"text.aligncenter", "format-justify-center"},
    {"text.alignleft", "format-justify-left"},
    {"text.alignright", "format-justify-right"},
    {"text.viewfinder", "edit-select-text"},
    {"textformat", "draw-text"},
    {"timer", "chronometer"},
    {"translate", "languages"},
    {"trash", "edit-delete"},
    {"video", "camera-video-symbolic"},
    {"video.fill", "camera-video-symbolic"},
    {"video.slash", "camera-off"},
    {"wand.and.stars", "tools-wizard"},
    {"wrench.and.screwdriver", "tools"},
    {"xmark", nullptr},
    {"xmark.circle", nullptr},
    {"xmark.circle.fill", nullptr},
    {"xmark.rectangle", "window-close-symbolic"},
};

const Entry* find(std::string_view symbol) {
    auto it = std::lower_bound(std::begin(kTable), std::end(kTable), symbol,
                               [](const Entry& e, std::string_view s) { return e.symbol < s; });
    return it != std::end(kTable) && it->symbol == symbol ? it : nullptr;
}

// Breeze comes with the application's dependencies; prefer the desktop's own theme where it
// has the icon and fall back to Breeze, so that no table entry depends on the desktop.
void ensureThemeSearch() {
    static const bool done = [] {
        // Platforms without a desktop theme (offscreen, minimal) search only Qt's resources.
        QStringList paths = QIcon::themeSearchPaths();
        QStringList dataDirs;
        const QByteArray home = qgetenv("XDG_DATA_HOME");
        dataDirs << (home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share")
                                    : QString::fromLocal8Bit(home));
        const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
        dataDirs << (dirs.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share")
                                    : QString::fromLocal8Bit(dirs))
                        .split(QLatin1Char(':'), Qt::SkipEmptyParts);
        for (const QString& dir : dataDirs) {
            const QString icons = dir + QStringLiteral("/icons");
            if (!paths.contains(icons) && QDir(icons).exists()) paths << icons;
        }
        QIcon::setThemeSearchPaths(paths);
        const QString current = QIcon::themeName();
        const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
        if (current.isEmpty() || current == QLatin1String("hicolor"))
            QIcon::setThemeName(dark ? QStringLiteral("breeze-dark") : QStringLiteral("breeze"));
        else if (current != QLatin1String("breeze") && current != QLatin1String("breeze-dark"))
            QIcon::setFallbackThemeName(QStringLiteral("breeze"));
        return true;
    }();
    (void)done;
}

QIcon themeIcon(std::string_view symbol) {
    const Entry* e = find(symbol);
    if (!e || !e->breeze) return {};
    ensureThemeSearch();
    return QIcon::fromTheme(QString::fromLatin1(e->breeze));
}

bool hasPrefix(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}
bool contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

// Shapes on a 20 × 20 grid, scaled into the box.
void drawShape(QPainter& p, std::string_view name, const QColor& color) {
    const bool fill = contains(name, ".fill");
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    // A glyph inside a badge: filled variants knock the glyph out of a solid badge.
    auto badge = [&](const QPainterPath& outline, const QPainterPath& glyph, qreal glyphWidth = 1.9) {
        if (fill) {
            QPainterPathStroker stroker;
            stroker.setWidth(glyphWidth);
            stroker.setCapStyle(Qt::RoundCap);
            stroker.setJoinStyle(Qt::RoundJoin);
            QPainterPath cut = outline.subtracted(stroker.createStroke(glyph));
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPath(cut);
        } else {
            p.drawPath(outline);
            p.setPen(QPen(color, glyphWidth * 0.85, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(glyph);
        }
    };
    QPainterPath circle;
    circle.addEllipse(QRectF(1.5, 1.5, 17, 17));
    QPainterPath check;
    check.moveTo(6, 10.3);
    check.lineTo(8.8, 13);
    check.lineTo(14, 7);
    QPainterPath cross;
    cross.moveTo(6.8, 6.8);
    cross.lineTo(13.2, 13.2);
    cross.moveTo(13.2, 6.8);
    cross.lineTo(6.8, 13.2);

    if (hasPrefix(name, "checkmark.circle") || hasPrefix(name, "checkmark.seal")) return badge(circle, check);
    if (hasPrefix(name, "xmark.circle")) return badge(circle, cross);
    if (hasPrefix(name, "exclamationmark.triangle")) {
        QPainterPath tri;
        tri.moveTo(10, 1.8);
        tri.lineTo(19, 17.6);
        tri.lineTo(1, 17.6);
        tri.closeSubpath();
        QPainterPath bang;
        bang.moveTo(10, 7);
        bang.lineTo(10, 11.6);
        bang.moveTo(10, 14.6);
        bang.lineTo(10, 14.7);
        return badge(tri, bang, 2.1);
    }
    if (hasPrefix(name, "questionmark.circle") || hasPrefix(name, "info.circle")) {
        QPainterPath glyph;
        if (hasPrefix(name, "info")) {
            glyph.moveTo(10, 9);
            glyph.lineTo(10, 14.5);
            glyph.moveTo(10, 6);
            glyph.lineTo(10, 6.1);
        } else {
            glyph.moveTo(7.4, 7.8);
            glyph.cubicTo(7.4, 4.6, 12.8, 4.6, 12.8, 7.8);
            glyph.cubicTo(12.8, 9.8, 10, 9.8, 10, 11.8);
            glyph.moveTo(10, 14.6);
            glyph.lineTo(10, 14.7);
        }
        return badge(circle, glyph);
    }
    if (hasPrefix(name, "record.circle")) {
        p.drawEllipse(QRectF(2, 2, 16, 16));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(5.5, 5.5, 9, 9));
        return;
    }
    if (hasPrefix(name, "pause.circle")) {
        QPainterPath bars;
        bars.moveTo(8, 6.5);
        bars.lineTo(8, 13.5);
        bars.moveTo(12, 6.5);
        bars.lineTo(12, 13.5);
        return badge(circle, bars, 2.2);
    }
    if (name == "rectangle.dashed.badge.record") {
        p.setPen(QPen(color, 1.5, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawRect(QRectF(1.5, 3.5, 14, 11));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(15.5, 14.5), 3.5, 3.5);
        return;
    }
    if (hasPrefix(name, "pause")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(5, 3.5, 3.4, 13), 1, 1);
        p.drawRoundedRect(QRectF(11.6, 3.5, 3.4, 13), 1, 1);
        return;
    }
    if (hasPrefix(name, "play")) {
        QPainterPath tri;
        tri.moveTo(6, 3.5);
        tri.lineTo(16, 10);
        tri.lineTo(6, 16.5);
        tri.closeSubpath();
        p.setBrush(fill ? QBrush(color) : QBrush(Qt::NoBrush));
        p.drawPath(tri);
        return;
    }
    if (hasPrefix(name, "stop")) {
        if (hasPrefix(name, "stop.circle")) p.drawEllipse(QRectF(2, 2, 16, 16));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(hasPrefix(name, "stop.circle") ? QRectF(6.5, 6.5, 7, 7) : QRectF(4, 4, 12, 12), 1.5,
                          1.5);
        return;
    }
    if (name == "rectangle" || name == "rectangle.fill") {
        p.setBrush(fill ? QBrush(color) : QBrush(Qt::NoBrush));
        return (void)p.drawRoundedRect(QRectF(2, 4.5, 16, 11), 1.5, 1.5);
    }
    if (name == "checkmark") return (void)p.drawPath(check);
    if (name == "xmark") return (void)p.drawPath(cross);
    if (hasPrefix(name, "circle")) return (void)p.drawEllipse(QRectF(2, 2, 16, 16));
    if (hasPrefix(name, "chevron")) {
        QPainterPath v;
        const bool up = contains(name, "up") && !contains(name, "up.chevron.down");
        if (contains(name, "left")) {
            v.moveTo(12.5, 4);
            v.lineTo(7, 10);
            v.lineTo(12.5, 16);
        } else if (contains(name, "right")) {
            v.moveTo(7.5, 4);
            v.lineTo(13, 10);
            v.lineTo(7.5, 16);
        } else if (name == "chevron.up.chevron.down") {
            v.moveTo(6.5, 8);
            v.lineTo(10, 4.5);
            v.lineTo(13.5, 8);
            v.moveTo(6.5, 12);
            v.lineTo(10, 15.5);
            v.lineTo(13.5, 12);
        } else if (up) {
            v.moveTo(4, 12.5);
            v.lineTo(10, 7);
            v.lineTo(16, 12.5);
        } else {
            v.moveTo(4, 7.5);
            v.lineTo(10, 13);
            v.lineTo(16, 7.5);
        }
        return (void)p.drawPath(v);
    }
    if (hasPrefix(name, "ellipsis")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (qreal x : {4.0, 10.0, 16.0}) p.drawEllipse(QPointF(x, 10), 1.6, 1.6);
        return;
    }
    if (name == "link") {
        p.save();
        p.translate(10, 10);
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-8.5, -3, 9, 6), 3, 3);
        p.drawRoundedRect(QRectF(-0.5, -3, 9, 6), 3, 3);
        p.restore();
        return;
    }
    if (hasPrefix(name, "plus")) {
        if (contains(name, "circle")) p.drawEllipse(QRectF(2, 2, 16, 16));
        p.drawLine(QPointF(10, 6), QPointF(10, 14));
        p.drawLine(QPointF(6, 10), QPointF(14, 10));
        return;
    }
    // Anything else: a key with the name's first letter, so the control still reads.
    p.drawRoundedRect(QRectF(2.5, 2.5, 15, 15), 4, 4);
    QFont f = QApplication::font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    const QChar letter = name.empty() ? QChar('?') : QChar(name.front()).toUpper();
    p.drawText(QRectF(2.5, 2.5, 15, 15), Qt::AlignCenter, QString(letter));
}

}  // namespace

QString themeName(std::string_view symbol) {
    const Entry* e = find(symbol);
    return e && e->breeze ? QString::fromLatin1(e->breeze) : QString();
}

const std::vector<std::string_view>& names() {
    static const std::vector<std::string_view> all = [] {
        std::vector<std::string_view> v;
        for (const auto& e : kTable) v.push_back(e.symbol);
        return v;
    }();
    return all;
}

bool hasThemeIcon(std::string_view symbol) {
    const Entry* e = find(symbol);
    if (!e || !e->breeze) return false;
    ensureThemeSearch();
    return QIcon::hasThemeIcon(QString::fromLatin1(e->breeze));
}

void drawFallback(QPainter& p, std::string_view symbol, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.scale(box.width() / 20.0, box.height() / 20.0);
    drawShape(p, symbol, color);
    p.restore();
}

namespace {
QPixmap drawnPixmap(std::string_view symbol, int px, const QColor& color, qreal dpr);
}

QPixmap pixmap(std::string_view symbol, int size, const QColor& color, qreal dpr) {
    const int px = std::max(1, static_cast<int>(std::lround(size * dpr)));
    // Every editor and bar asks for the same few dozen pictures; drawing them anew each time was
    // most of the time an editor took to build. Qt's pixmap cache is bounded.
    const QString key = QStringLiteral("brisklet-symbol:%1:%2:%3:%4")
                            .arg(QString::fromUtf8(symbol.data(), qsizetype(symbol.size())))
                            .arg(px)
                            .arg(color.rgba(), 8, 16)
                            .arg(dpr);
    if (QPixmap cached; QPixmapCache::find(key, &cached)) return cached;
    QPixmap out = drawnPixmap(symbol, px, color, dpr);
    QPixmapCache::insert(key, out);
    return out;
}

namespace {

// The coverage of a symbol's picture at `px` device pixels, before it is coloured: the bundled
// SVG, else the theme's icon fitted into the square; null where the symbol is drawn by hand.
QImage readShape(std::string_view symbol, int px, qreal dpr) {
    // The pictures that ship with the application come first: they look the same on every desktop.
    if (QImage bundled = BundledSymbols::renderShape(symbol, px); !bundled.isNull()) return bundled;
    const QIcon icon = themeIcon(symbol);
    if (icon.isNull()) return {};
    // Breeze draws its small sizes as one-colour glyphs and its large ones in full colour;
    // take the small artwork (16 or 22) and let the SVG render it at the size asked for.
    const int size = static_cast<int>(std::lround(px / dpr));
    const int artwork = size <= 19 ? 16 : 22;
    const QPixmap source = icon.pixmap(QSize(artwork, artwork), static_cast<qreal>(px) / artwork);
    if (source.isNull()) return {};
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QSize fitted = source.size().scaled(px, px, Qt::KeepAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRect(QPoint((px - fitted.width()) / 2, (px - fitted.height()) / 2), fitted), source);
    return image;
}

// Thread: main. Shapes by symbol and device size, the oldest going first past the bound (a few
// hundred small squares: well under a megabyte).
class ShapeCache {
public:
    const QImage& shape(std::string_view symbol, int px, qreal dpr) {
        const Key key{std::string(symbol), px, qRound(dpr * 100)};
        if (auto it = shapes_.find(key); it != shapes_.end()) return it->second;
        while (shapes_.size() >= kKept && !order_.empty()) {
            shapes_.erase(order_.front());
            order_.pop_front();
        }
        order_.push_back(key);
        return shapes_.emplace(key, readShape(symbol, px, dpr)).first->second;
    }

private:
    using Key = std::tuple<std::string, int, int>;
    static constexpr size_t kKept = 400;
    std::map<Key, QImage> shapes_;
    std::deque<Key> order_;
};

ShapeCache& shapeCache() {
    static auto* cache = new ShapeCache();
    return *cache;
}

QPixmap drawnPixmap(std::string_view symbol, int px, const QColor& color, qreal dpr) {
    QImage image;
    if (const QImage& shape = shapeCache().shape(symbol, px, dpr); !shape.isNull()) {
        image = shape.copy();
        // A template image: every painted pixel takes the label colour, keeping its coverage.
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    } else {
        image = QImage(px, px, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        drawFallback(p, symbol, QRectF(0, 0, px, px), color);
    }
    QPixmap out = QPixmap::fromImage(std::move(image));
    out.setDevicePixelRatio(dpr);
    return out;
}

}  // namespace

void prepareShapes(const std::vector<std::string_view>& symbols, int size, qreal dpr) {
    const int px = std::max(1, static_cast<int>(std::lround(size * dpr)));
    for (std::string_view symbol : symbols) (void)shapeCache().shape(symbol, px, dpr);
}

namespace {

// Thread: main. A template symbol painted in the application's text colour of the moment it is
// drawn (the disabled one for a disabled control), so an icon made in one look shows right in the
// other; the last few pixmaps are kept.
class TemplateIconEngine : public QIconEngine {
public:
    explicit TemplateIconEngine(std::string symbol) : symbol_(std::move(symbol)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, dpr));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        const QColor colour = QApplication::palette().color(group, QPalette::WindowText);
        const int side = std::max(1, std::min(size.width(), size.height()));
        const auto key = std::make_tuple(side, qRound(scale * 100), colour.rgba());
        if (auto it = cache_.find(key); it != cache_.end()) return it->second;
        if (cache_.size() >= kCached) cache_.clear();
        QPixmap out = SymbolIcons::pixmap(symbol_, side, colour, scale);
        cache_.emplace(key, out);
        return out;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new TemplateIconEngine(symbol_); }
    QString key() const override { return QStringLiteral("brisklet-template-symbol"); }

private:
    static constexpr size_t kCached = 12;
    std::string symbol_;
    std::map<std::tuple<int, int, QRgb>, QPixmap> cache_;
};

}  // namespace

QIcon icon(std::string_view symbol) {
    if (BundledSymbols::path(symbol).isEmpty()) {
        QIcon themed = themeIcon(symbol);
        if (!themed.isNull()) return themed;
    }
    return QIcon(new TemplateIconEngine(std::string(symbol)));
}

void setPixmap(QLabel* label, std::string_view symbol, int size,
               std::function<QColor(const QPalette&)> colour) {
    if (!label || !colour) return;
    Theme::follow(
        label,
        [label, name = std::string(symbol), size, colour = std::move(colour)] {
            label->setPixmap(pixmap(name, size, colour(Theme::inheritedPalette(label)),
                                    std::max(2.0, label->devicePixelRatioF())));
        },
        "symbol");
}

void setIcon(QAbstractButton* button, std::string_view symbol, int size,
             std::function<QColor(const QPalette&)> colour) {
    if (!button || !colour) return;
    Theme::follow(
        button,
        [button, name = std::string(symbol), size, colour = std::move(colour)] {
            button->setIcon(QIcon(
                pixmap(name, size, colour(Theme::inheritedPalette(button)), button->devicePixelRatioF())));
        },
        "symbol");
}

}  // namespace capture::app::SymbolIcons
