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

#include "CaptureCore/Recording/MediaTime.h"
#include "CaptureCore/Recording/RecordingGeometry.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/RawEnum.h"
#include "Platform/QtImage.h"
#include "Platform/X11InputMonitor.h"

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
    color_ = QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace::SRgb).map(p3);
    fontFamily_ = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    pointer_ = Point{area.midX(), area.midY()};
}

RecordingEffects::~RecordingEffects() {
    stop();
}

bool RecordingEffects::start() {
    stop();
    auto monitor = std::make_unique<platform::X11InputMonitor>(services_.display);
    platform::X11InputMonitor::Options watch;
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

Image RecordingEffects::render(const Image& source, Size output, double now) {
    const int width = int(output.width), height = int(output.height);
    if (source.isNull() || width <= 0 || height <= 0) return source;

    Snapshot snap;
    {
        std::lock_guard<std::mutex> hold(lock_);
        snap = Snapshot{area_, cameraRect_, presses_, holding_, pointer_, key_};
    }
    const Image camera = snap.cameraRect && services_.cameraFrame ? services_.cameraFrame() : Image();

    const bool sameSize = source.width() == width && source.height() == height;
    ImageBuffer buffer = sameSize ? source.copyPixels() : ImageBuffer::uninitialised(width, height);
    QImage canvas = paintable(buffer);
    QPainter painter(&canvas);
    const QRectF fitted = fittedRect(source.width(), source.height(), width, height);
    if (!sameSize) {
        painter.fillRect(canvas.rect(), Qt::black);
        QImage picture = platform::toQImage(source);
        picture.setDevicePixelRatio(1);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(fitted, picture);
    }
    painter.setRenderHint(QPainter::Antialiasing);

    // Screen points onto the fitted picture; the frame's y grows downwards, the screen's upwards.
    const Size pictureSize{fitted.width(), fitted.height()};
    auto toFrame = [&](Point p) {
        const Point f = RecordingGeometry::framePoint(p, snap.area, pictureSize);
        return QPointF(fitted.x() + f.x, fitted.y() + fitted.height() - f.y);
    };
    const double scale = snap.area.width() > 0 ? fitted.width() / snap.area.width() : 1;

    if (snap.cameraRect && !camera.isNull()) {
        const Rect r = RecordingGeometry::frameRect(*snap.cameraRect, snap.area, pictureSize);
        const QRectF bubble(fitted.x() + r.minX(), fitted.y() + fitted.height() - r.maxY(), r.width(), r.height());
        drawCamera(painter, camera, bubble, scale);
    }

    if (options_.clicks) {
        const double lineWidth = ClickEffectStyle::ringWidth * scale;
        for (const Press& press : snap.presses) {
            const QPointF centre = toFrame(press.location);
            for (const ClickEffectStyle::Ring& ring : options_.style.rings(now - press.time)) {
                const double d = ring.diameter * scale;
                if (!(d > 1) || !(ring.alpha > 0)) continue;
                QColor c = color_;
                c.setAlphaF(float(std::min(ring.alpha, 1.0)));
                painter.setPen(QPen(c, lineWidth));
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(centre, d / 2, d / 2);
            }
        }
        const double dot = options_.style.holdDiameter() * scale;
        if (snap.holding && dot > 1 && options_.style.opacity() > 0) {
            QColor c = color_;
            c.setAlphaF(float(options_.style.opacity()));
            painter.setPen(Qt::NoPen);
            painter.setBrush(c);
            painter.drawEllipse(toFrame(snap.pointer), dot / 2, dot / 2);
        }
    }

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
                painter.setOpacity(alpha);
                painter.drawImage(QPointF(origin.x, height - origin.y - label.height()), label);
                painter.setOpacity(1);
            }
        }
    }
    painter.end();
    return Image(std::move(buffer), source.colorSpace());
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

void RecordingEffects::drawCamera(QPainter& painter, const Image& frame, const QRectF& bubble, double scale) {
    if (bubble.width() < 2 || bubble.height() < 2) return;
    const QSize side(int(std::ceil(bubble.width())), int(std::ceil(bubble.height())));
    QImage mask = shapeMask(side, scale);
    if (mask.isNull()) return;
    QImage picture = platform::toQImage(frame);
    picture.setDevicePixelRatio(1);

    // Aspect fill: cover the bubble, keep the middle.
    const double fill = std::max(side.width() / double(picture.width()), side.height() / double(picture.height()));
    const double w = picture.width() * fill, h = picture.height() * fill;
    QImage bubbleImage = mask.copy();
    {
        QPainter p(&bubbleImage);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QTransform t;
        t.translate((side.width() - w) / 2, (side.height() - h) / 2);
        if (options_.cameraMirror) {
            t.translate(w, 0);
            t.scale(-1, 1);
        }
        p.setTransform(t);
        p.drawImage(QRectF(0, 0, w, h), picture);
    }
    painter.drawImage(bubble.topLeft(), bubbleImage);
}

}  // namespace capture::app
