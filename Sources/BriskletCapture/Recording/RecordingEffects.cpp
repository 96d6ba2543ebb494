#include "BriskletCapture/Recording/RecordingEffects.h"

#include <QColorSpace>
#include <QColorTransform>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CaptureCore/Recording/MediaTime.h"
#include "CaptureCore/Recording/RecordingGeometry.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Settings/RawEnum.h"
#include "Platform/Qt/QtImage.h"
#include "Platform/WindowSystem.h"

namespace capture::app {

namespace {

constexpr const char* kCategory = "recording";
constexpr double kBubbleCornerRadius = 12;

// A QImage drawing straight into the buffer's pixels (no copy on either side).
QImage paintable(ImageBuffer& buffer) {
    return QImage(buffer.data(), buffer.width(), buffer.height(), qsizetype(buffer.bytesPerRow()),
                  QImage::Format_ARGB32_Premultiplied);
}

// The recorded area's place in the output: the whole frame, or the fitted picture between the bars.
QRectF fittedRect(int sourceWidth, int sourceHeight, int width, int height) {
    if (sourceWidth == width && sourceHeight == height) return QRectF(0, 0, width, height);
    const double s = std::min(double(width) / sourceWidth, double(height) / sourceHeight);
    const double w = sourceWidth * s, h = sourceHeight * s;
    return QRectF((width - w) / 2, (height - h) / 2, w, h);
}

// Runs `draw` once for each band of at most 64 rows of `rows`, clipped to it. Qt's raster engine
// hands any shape of 96 or more spans (rows, for an image) to its GUI thread pool when it paints
// from another thread; at every frame, waking those helpers costs several times the drawing.
template <class Draw>
void inBands(QPainter& painter, const QRect& rows, Draw draw) {
    constexpr int kBand = 64;
    for (int top = rows.top(); top <= rows.bottom(); top += kBand) {
        // The band is in the image's pixels, whatever transform the drawing uses.
        const QTransform transform = painter.transform();
        painter.resetTransform();
        painter.setClipRect(QRect(rows.left(), top, rows.width(), std::min(kBand, rows.bottom() - top + 1)));
        painter.setTransform(transform);
        draw();
    }
    painter.setClipping(false);
}

}  // namespace

RecordingEffects::Options::Options(const RecordingPreferences& p)
    : clicks(p.clickEffects),
      keys(p.showShortcuts),
      style(p.clickStyle()),
      color(p.clickColor),
      keyFontSize(p.keyFontSize),
      keyPosition(p.keyPosition),
      keyDuration(p.keyDuration),
      cameraShape(p.cameraShape),
      cameraMirror(p.cameraMirror),
      fps(p.fps) {}

RecordingEffects::Services RecordingEffects::Services::production(platform::ScreenGeometry screens) {
    Services s;
    s.now = [] { return MediaTime::now().seconds(); };
    s.screens = std::move(screens);
    return s;
}

RecordingEffects::RecordingEffects(Options options, Rect area, Services services)
    : options_(std::move(options)), services_(std::move(services)), area_(area) {
    if (!services_.now) services_.now = [] { return MediaTime::now().seconds(); };
    const QColor p3 = QColor::fromRgbF(float(options_.color.red), float(options_.color.green),
                                       float(options_.color.blue));
    // Frames are 8-bit sRGB: a colour outside that gamut is clipped to it here, once, rather than
    // making every stroke go through the painter's wide-colour path.
    const QColor mapped = QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace::SRgb).map(p3);
    auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    red_ = 255.0 * unit(mapped.redF());
    green_ = 255.0 * unit(mapped.greenF());
    blue_ = 255.0 * unit(mapped.blueF());
    fontFamily_ = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    pointer_ = Point{area.midX(), area.midY()};
}

RecordingEffects::~RecordingEffects() {
    stop();
}

bool RecordingEffects::start() {
    stop();
    auto monitor = platform::windowSystem::inputMonitor(services_.display);
    platform::InputMonitor::Options watch;
    watch.buttons = options_.clicks;
    watch.keys = options_.keys;
    watch.sampleInterval = 1.0 / std::max(options_.fps, 30);
    platform::InputEvents events;
    // The screens are a value copied here: the monitor's thread never reads this object's own.
    const platform::ScreenGeometry screens = services_.screens;
    events.pressed = [this, screens](Point pixel) { pressed(screens.globalFromPixels(pixel)); };
    events.released = [this](bool anyHeld) { released(anyHeld); };
    events.key = [this](uint16_t code, std::optional<std::string> characters, KeyModifiers modifiers, bool repeat) {
        keyPressed(code, characters, modifiers, repeat);
    };
    events.sampled = [this, screens](Point pixel, bool down) {
        pointerSampled(screens.globalFromPixels(pixel), down, MediaTime::now());
    };
    if (!monitor->start(watch, std::move(events))) {
        logEvent(kCategory, "input monitor unavailable; no click rings or key labels", Diagnostics::Level::warning);
        return false;
    }
    monitor_ = std::move(monitor);
    return true;
}

void RecordingEffects::stop() {
    if (monitor_) monitor_->stop();
    monitor_.reset();
}

void RecordingEffects::setArea(const Rect& area) {
    std::lock_guard<std::mutex> hold(lock_);
    area_ = area;
}

void RecordingEffects::setCameraRect(std::optional<Rect> rect) {
    std::lock_guard<std::mutex> hold(lock_);
    cameraRect_ = rect;
}

void RecordingEffects::setRecordingPath(bool on) {
    std::lock_guard<std::mutex> hold(lock_);
    recordingPath_ = on;
}

std::vector<MousePath::RawSample> RecordingEffects::takePathSamples() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<MousePath::RawSample> out;
    out.swap(pathSamples_);
    return out;
}

void RecordingEffects::pressed(Point location) {
    if (!options_.clicks) return;
    const double now = services_.now();
    std::lock_guard<std::mutex> hold(lock_);
    const double duration = options_.style.duration();
    std::erase_if(presses_, [&](const Press& p) { return now - p.time > duration; });
    presses_.push_back(Press{location, now});
    holding_ = true;
    pointer_ = location;
}

void RecordingEffects::released(bool anyHeld) {
    std::lock_guard<std::mutex> hold(lock_);
    holding_ = anyHeld;
}

void RecordingEffects::keyPressed(uint16_t keyCode, const std::optional<std::string>& characters,
                                  KeyModifiers modifiers, bool isRepeat) {
    if (!options_.keys) return;
    std::optional<std::string> label = KeyStrokeLabel::label(keyCode, characters, modifiers, isRepeat);
    if (!label) return;
    const double now = services_.now();
    std::lock_guard<std::mutex> hold(lock_);
    key_ = std::make_pair(std::move(*label), now);
}

void RecordingEffects::pointerSampled(Point location, bool down, MediaTime hostTime) {
    std::lock_guard<std::mutex> hold(lock_);
    pointer_ = location;
    if (recordingPath_) pathSamples_.push_back(MousePath::RawSample{hostTime, location, area_, down});
}

std::optional<std::string> RecordingEffects::keyLabel() const {
    std::lock_guard<std::mutex> hold(lock_);
    if (!key_) return std::nullopt;
    return key_->first;
}

bool RecordingEffects::needsCompositing(double now) {
    if (services_.cameraFrame) {
        bool bubble = false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            bubble = cameraRect_.has_value();
        }
        // The camera's own lock is taken with ours released.
        if (bubble && !services_.cameraFrame().isNull()) return true;
    }
    std::lock_guard<std::mutex> hold(lock_);
    if (options_.clicks && holding_) return true;
    if (options_.clicks && !presses_.empty() && options_.style.duration() > now - presses_.back().time) return true;
    return options_.keys && key_ && options_.keyDuration > now - key_->second;
}

struct RecordingEffects::Snapshot {
    Rect area;
    std::optional<Rect> cameraRect;
    std::vector<Press> presses;
    bool holding = false;
    Point pointer;
    std::optional<std::pair<std::string, double>> key;
};

Image RecordingEffects::render(Image source, Size output, double now) {
    const int width = int(output.width), height = int(output.height);
    if (source.isNull() || width <= 0 || height <= 0) return source;

    Snapshot snap;
    {
        std::lock_guard<std::mutex> hold(lock_);
        snap = Snapshot{area_, cameraRect_, presses_, holding_, pointer_, key_};
    }
    const Image camera = snap.cameraRect && services_.cameraFrame ? services_.cameraFrame() : Image();

    const bool sameSize = source.width() == width && source.height() == height;
    // A frame nobody else holds is drawn on where it lies: at 4K the copy costs more than every
    // overlay together. Otherwise one copy on this queue's own thread: spreading it over helper
    // threads costs more in waking them, 30 to 60 times a second, than it saves.
    ImageBuffer* inPlace = sameSize ? source.uniqueBuffer() : nullptr;
    ImageBuffer copied;
    if (!inPlace) {
        copied = ImageBuffer::uninitialised(width, height);
        // Padding alpha becomes 255 in the copy's own pass: the copy is an ordinary opaque frame.
        if (sameSize)
            for (int y = 0; y < height; ++y) {
                if (source.alphaIsPadding())
                    copyRowOpaque(copied.row(y), source.row(y), width);
                else
                    std::memcpy(copied.row(y), source.row(y), copied.bytesPerRow());
            }
    }
    ImageBuffer& buffer = inPlace ? *inPlace : copied;
    QImage canvas = paintable(buffer);
    QPainter painter(&canvas);
    const QRectF fitted = fittedRect(source.width(), source.height(), width, height);
    if (!sameSize) {
        inBands(painter, canvas.rect(), [&] { painter.fillRect(canvas.rect(), Qt::black); });
        QImage picture = platform::toQImage(source);
        picture.setDevicePixelRatio(1);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        inBands(painter, fitted.toAlignedRect(), [&] { painter.drawImage(fitted, picture); });
    }
    painter.setRenderHint(QPainter::Antialiasing);

    // Screen points onto the fitted picture; the frame's y grows downwards, the screen's upwards.
    const Size pictureSize{fitted.width(), fitted.height()};
    auto toFrame = [&](Point p) {
        const Point f = RecordingGeometry::framePoint(p, snap.area, pictureSize);
        return QPointF(fitted.x() + f.x, fitted.y() + fitted.height() - f.y);
    };
    const double scale = snap.area.width() > 0 ? fitted.width() / snap.area.width() : 1;

    // The bubble, the rings and the dot go straight into the pixels (see blendCamera and
    // blendRound) between two spells of the painter, which writes through at once on an image.
    painter.end();
    if (snap.cameraRect && !camera.isNull()) {
        const Rect r = RecordingGeometry::frameRect(*snap.cameraRect, snap.area, pictureSize);
        const QRectF bubble(fitted.x() + r.minX(), fitted.y() + fitted.height() - r.maxY(), r.width(), r.height());
        blendCamera(buffer, camera, bubble, scale);
    }

    if (options_.clicks) {
        const double halfWidth = ClickEffectStyle::ringWidth * scale / 2;
        for (const Press& press : snap.presses) {
            const QPointF centre = toFrame(press.location);
            for (const ClickEffectStyle::Ring& ring : options_.style.rings(now - press.time)) {
                const double d = ring.diameter * scale;
                if (!(d > 1) || !(ring.alpha > 0)) continue;
                blendRound(buffer, centre.x(), centre.y(), d / 2, halfWidth, std::min(ring.alpha, 1.0));
            }
        }
        const double dot = options_.style.holdDiameter() * scale;
        if (snap.holding && dot > 1 && options_.style.opacity() > 0) {
            const QPointF at = toFrame(snap.pointer);
            blendRound(buffer, at.x(), at.y(), dot / 2, -1, options_.style.opacity());
        }
    }
    painter.begin(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);

    if (options_.keys && snap.key) {
        const double e = now - snap.key->second;
        const double alpha = e >= 0 && e < options_.keyDuration ? KeyDisplayLayout::alpha(e, options_.keyDuration) : 0;
        if (alpha > 0) {
            const QImage label = labelImage(snap.key->first, scale);
            if (!label.isNull()) {
                // The layout works with y up: the fitted picture in those terms.
                const Rect within(fitted.x(), height - fitted.y() - fitted.height(), fitted.width(), fitted.height());
                const Point origin = KeyDisplayLayout::origin(Size{double(label.width()), double(label.height())},
                                                              within, options_.keyPosition,
                                                              KeyDisplayLayout::edgeMargin * scale);
                const QPointF at(origin.x, height - origin.y - label.height());
                painter.setOpacity(alpha);
                inBands(painter, QRectF(at, QSizeF(label.size())).toAlignedRect(),
                        [&] { painter.drawImage(at, label); });
                painter.setOpacity(1);
            }
        }
    }
    painter.end();
    if (inPlace) return source;
    return Image(std::move(copied), source.colorSpace());
}

// Source-over of a round band in the colour at `alpha`: the pixels within `halfWidth` of the circle
// of `radius` around (cx, cy), or the whole disc when `halfWidth` is below 0, with a one-pixel
// linear edge for the antialiasing. The painter's own
// rasterizer hands every shape of this size to the GUI thread pool from any other thread, which
// costs several times the drawing itself in waking its helpers at every frame.
void RecordingEffects::blendRound(ImageBuffer& buffer, double cx, double cy, double radius, double halfWidth,
                                  double alpha) const {
    const bool filled = halfWidth < 0;
    const double outer = radius + (filled ? 0 : halfWidth) + 0.5;
    const double inner = filled ? 0 : std::max(0.0, radius - halfWidth - 0.5);
    const int y0 = std::max(0, int(std::floor(cy - outer))), y1 = std::min(buffer.height() - 1, int(std::ceil(cy + outer)));
    const int x0 = std::max(0, int(std::floor(cx - outer))), x1 = std::min(buffer.width() - 1, int(std::ceil(cx + outer)));
    for (int y = y0; y <= y1; ++y) {
        const double dy = y + 0.5 - cy;
        uint8_t* row = buffer.row(y);
        // The row's stretch inside the outer edge, less the hole inside the inner one.
        const double reach = outer * outer - dy * dy;
        if (reach < 0) continue;
        const double half = std::sqrt(reach);
        const int from = std::max(x0, int(std::floor(cx - half))), to = std::min(x1, int(std::ceil(cx + half)));
        const double holeReach = inner * inner - dy * dy;
        const double hole = holeReach > 0 ? std::sqrt(holeReach) : -1;
        auto blend = [&](int x) {
            const double dx = x + 0.5 - cx;
            const double distance = std::sqrt(dx * dx + dy * dy);
            const double coverage = std::clamp(
                filled ? radius + 0.5 - distance : halfWidth + 0.5 - std::abs(distance - radius), 0.0, 1.0);
            if (coverage <= 0) return;
            const double a = alpha * coverage;
            const double keep = 1 - a;
            uint8_t* px = row + x * 4;
            px[0] = uint8_t(std::lround(blue_ * a + px[0] * keep));
            px[1] = uint8_t(std::lround(green_ * a + px[1] * keep));
            px[2] = uint8_t(std::lround(red_ * a + px[2] * keep));
            px[3] = uint8_t(std::lround(255 * a + px[3] * keep));
        };
        // Pixels whose centres lie inside the hole are left alone.
        int holeStart = to + 1, holeEnd = to;
        if (hole > 0) {
            holeStart = int(std::floor(cx - hole - 0.5)) + 1;
            holeEnd = int(std::ceil(cx + hole - 0.5)) - 1;
        }
        for (int x = from; x <= std::min(to, holeStart - 1); ++x) blend(x);
        for (int x = std::max(from, holeEnd + 1); x <= to; ++x) blend(x);
    }
}

QImage RecordingEffects::labelImage(const std::string& text, double scale) {
    const std::string cacheKey = text + "@" + std::to_string(scale);
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (keyImage_ && keyImage_->first == cacheKey) return keyImage_->second;
    }
    QFont font(fontFamily_.isEmpty() ? QStringLiteral("sans-serif") : fontFamily_);
    font.setPixelSize(std::max(1, int(std::lround(options_.keyFontSize * scale))));
    const QFontMetricsF metrics(font);
    const QString line = QString::fromStdString(text);
    const double textWidth = metrics.horizontalAdvance(line);
    const int w = int(std::ceil(textWidth + 2 * KeyDisplayLayout::horizontalPadding * scale));
    const int h = int(std::ceil(metrics.ascent() + metrics.descent() + 2 * KeyDisplayLayout::verticalPadding * scale));
    if (w <= 0 || h <= 0) return QImage();
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0.08f, 0.08f, 0.08f, 0.82f));
        const double radius = KeyDisplayLayout::cornerRadius * scale;
        p.drawRoundedRect(QRectF(0, 0, w, h), radius, radius);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QPointF(KeyDisplayLayout::horizontalPadding * scale,
                           KeyDisplayLayout::verticalPadding * scale + metrics.ascent()),
                   line);
    }
    std::lock_guard<std::mutex> hold(lock_);
    keyImage_ = std::make_pair(cacheKey, image);
    return image;
}

QImage RecordingEffects::shapeMask(QSize size, double scale) {
    const std::string cacheKey = std::string(rawValue(options_.cameraShape)) + "-" + std::to_string(size.width()) +
                                 "x" + std::to_string(size.height()) + "@" + std::to_string(scale);
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (mask_ && mask_->first == cacheKey) return mask_->second;
    }
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    if (mask.isNull()) return mask;
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const QRectF all(0, 0, size.width(), size.height());
        if (options_.cameraShape == CameraShape::circle) {
            p.drawEllipse(all);
        } else {
            const double radius = kBubbleCornerRadius * scale;
            p.drawRoundedRect(all, radius, radius);
        }
    }
    std::lock_guard<std::mutex> hold(lock_);
    mask_ = std::make_pair(cacheKey, mask);
    return mask;
}

// The camera picture filling the bubble (aspect fill, the middle kept, mirrored when asked), seen
// through the shape's mask and laid over the frame. Sampled bilinearly here rather than through the
// painter: its smooth scaling shrinks the whole camera picture first, several times a frame's
// budget at 30 frames a second.
void RecordingEffects::blendCamera(ImageBuffer& out, const Image& frame, const QRectF& bubble, double scale) {
    if (bubble.width() < 2 || bubble.height() < 2) return;
    const QSize side(int(std::ceil(bubble.width())), int(std::ceil(bubble.height())));
    const QImage mask = shapeMask(side, scale);
    if (mask.isNull()) return;
    const int fw = frame.width(), fh = frame.height();
    const double fill = std::max(side.width() / double(fw), side.height() / double(fh));
    const double ox = (side.width() - fw * fill) / 2, oy = (side.height() - fh * fill) / 2;
    const int bx = int(std::lround(bubble.x())), by = int(std::lround(bubble.y()));
    // Where each column and row of the bubble samples the picture: two neighbours and the weight of
    // the second in 1/256, worked out once per frame.
    struct Tap {
        int lo, hi, weight;
    };
    auto tap = [](double v, int size) {
        v = std::clamp(v, 0.0, double(size - 1));
        const int lo = int(v);
        return Tap{lo, std::min(lo + 1, size - 1), int(std::lround((v - lo) * 256))};
    };
    std::vector<Tap> columns(size_t(side.width()));
    for (int i = 0; i < side.width(); ++i) {
        // The picture is centred in the bubble, so mirroring it mirrors the bubble's columns.
        const int u = options_.cameraMirror ? side.width() - 1 - i : i;
        columns[size_t(i)] = tap((u + 0.5 - ox) / fill - 0.5, fw);
    }
    for (int j = 0; j < side.height(); ++j) {
        const int y = by + j;
        if (y < 0 || y >= out.height()) continue;
        const Tap t = tap((j + 0.5 - oy) / fill - 0.5, fh);
        const uint8_t* top = frame.row(t.lo);
        const uint8_t* bottom = frame.row(t.hi);
        const uint8_t* maskRow = mask.constScanLine(j);
        uint8_t* row = out.row(y);
        const int from = std::max(0, -bx), to = std::min(side.width(), out.width() - bx);
        for (int i = from; i < to; ++i) {
            const unsigned m = maskRow[i * 4 + 3];
            if (m == 0) continue;
            const Tap& c = columns[size_t(i)];
            const unsigned wx = unsigned(c.weight), wy = unsigned(t.weight);
            const uint8_t* a = top + c.lo * 4;
            const uint8_t* b = top + c.hi * 4;
            const uint8_t* d = bottom + c.lo * 4;
            const uint8_t* e = bottom + c.hi * 4;
            unsigned source[4];
            for (int k = 0; k < 4; ++k) {
                const unsigned upper = a[k] * (256 - wx) + b[k] * wx;  // 16 bits
                const unsigned lower = d[k] * (256 - wx) + e[k] * wx;
                source[k] = (upper * (256 - wy) + lower * wy + (1u << 15)) >> 16;  // 0…255
            }
            uint8_t* px = row + (bx + i) * 4;
            if (m == 255 && source[3] == 255) {  // inside the shape, an opaque camera: no blend
                for (int k = 0; k < 4; ++k) px[k] = uint8_t(source[k]);
                continue;
            }
            for (int k = 0; k < 4; ++k) source[k] = (source[k] * m + 127) / 255;
            const unsigned keep = 255 - source[3];
            for (int k = 0; k < 4; ++k) px[k] = uint8_t(std::min(255u, source[k] + (px[k] * keep + 127) / 255));
        }
    }
}

}  // namespace capture::app
