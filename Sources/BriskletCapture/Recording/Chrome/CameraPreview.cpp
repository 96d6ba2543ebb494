#include "BriskletCapture/Recording/Chrome/CameraPreview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

#include "BriskletCapture/Recording/Devices/CameraSource.h"
#include "Platform/Qt/QtImage.h"
#include "Platform/X11/PanelWindowHints.h"
#include "Platform/Qt/QtScheduler.h"

namespace capture::app {

// Paints the newest picture, cropped to fill the bubble, inside the bubble's rounded shape.
class CameraPreviewView : public QWidget {
public:
    CameraPreviewView(CameraPreview* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        setAccessibleName(QStringLiteral("카메라"));
        setCursor(Qt::OpenHandCursor);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    void detach() {
        owner_ = nullptr;
        grab_.reset();
    }
    void setPicture(QImage picture) {
        picture_ = std::move(picture);
        update();
    }
    const QImage& picture() const { return picture_; }

    QPainterPath shape() const {
        QPainterPath path;
        const double radius = owner_ ? owner_->cornerRadius() : CameraPreview::squareCornerRadius;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        return path;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const QPainterPath clip = shape();
        p.fillPath(clip, Qt::black);
        if (picture_.isNull() || !owner_) return;
        p.setClipPath(clip);
        // Aspect fill: the picture covers the bubble, its overflow cut off evenly.
        const QSizeF box = size();
        const QSizeF image = picture_.size();
        const double k = std::max(box.width() / image.width(), box.height() / image.height());
        const QSizeF drawn = image * k;
        const QRectF target((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2,
                            drawn.width(), drawn.height());
        if (owner_->mirrored()) {
            p.translate(box.width(), 0);
            p.scale(-1, 1);
        }
        p.drawImage(target, picture_);
    }

    Point pointer(const QMouseEvent& event) const {
        return owner_->screens_->toGlobal(event.globalPosition());
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (!owner_ || event->button() != Qt::LeftButton) return;
        grab_ = std::pair{pointer(*event), owner_->frame.origin};
        setCursor(Qt::ClosedHandCursor);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!owner_ || !grab_) return;
        const Point now = pointer(*event);
        owner_->dragged(
            Point{grab_->second.x + now.x - grab_->first.x, grab_->second.y + now.y - grab_->first.y});
    }

    void mouseReleaseEvent(QMouseEvent*) override {
        if (!owner_ || !grab_) return;
        grab_.reset();
        setCursor(Qt::OpenHandCursor);
        owner_->dropped();
    }

private:
    CameraPreview* owner_;
    QImage picture_;
    std::optional<std::pair<Point, Point>> grab_;  // the pointer and the bubble's origin then
};

CameraPreview::CameraPreview(std::shared_ptr<Scheduler> scheduler,
                             std::shared_ptr<const RecordingScreens> screens)
    : scheduler_(scheduler ? std::move(scheduler) : std::make_shared<platform::QtScheduler>()),
      screens_(screens ? std::move(screens) : RecordingScreens::shared()) {}

CameraPreview::~CameraPreview() {
    close();
}

QWidget* CameraPreview::view() const {
    return view_;
}

double CameraPreview::cornerRadius() const {
    if (shape_ == CameraShape::circle) return std::min(frame.width(), frame.height()) / 2;
    return squareCornerRadius;
}

void CameraPreview::show(const std::shared_ptr<CameraSource>& camera, const Rect& area, CameraShape shape,
                         CameraSize size, bool mirror) {
    std::weak_ptr<CameraSource> weak = camera;
    show(
        [weak] {
            auto source = weak.lock();
            return source ? source->frame() : Image();
        },
        camera.get(), area, shape, size, mirror);
}

void CameraPreview::show(FrameSource frames, const void* source, const Rect& area, CameraShape shape,
                         CameraSize size, bool mirror) {
    shape_ = shape;
    sizeChoice_ = size;
    const Size bubble = CameraLayout::size(shape, size, area);
    Point origin;
    if (panel_ && !area_.isEmpty())
        origin = CameraLayout::relocate(frame.origin, frame.size, area_, area, bubble);
    else
        origin = CameraLayout::defaultOrigin(bubble, area);
    area_ = area;
    frame = Rect(origin, bubble);
    if (!panel_) {
        auto* panel = new RecordingPanel(frame, RecordingPanel::floatingLevel, screens_);
        view_ = new CameraPreviewView(this, panel);
        panel->setContent(view_);
        panel_ = panel;
    }
    // The same source keeps its picture; another one starts from its own first frame.
    if (source != source_ || !frames_) {
        lastPixels_ = nullptr;
        view_->setPicture({});
    }
    frames_ = std::move(frames);
    source_ = source;
    mirror_ = mirror;
    layout();
    panel_->orderFront();
    refreshFrame();
    if (!ticker_) {
        std::weak_ptr<int> life = life_;
        ticker_ = scheduler_->scheduleRepeating(refreshInterval, [this, life] {
            if (!life.expired()) refreshFrame();
        });
    }
    if (onMove) onMove(frame);
}

void CameraPreview::update(const Rect& area) {
    if (!panel_ || area.isEmpty()) return;
    const Size bubble = CameraLayout::size(shape_, sizeChoice_, area);
    const Point origin = CameraLayout::relocate(frame.origin, frame.size, area_, area, bubble);
    frame = Rect(origin, bubble);
    area_ = area;
    layout();
    if (onMove) onMove(frame);
}

void CameraPreview::close() {
    if (ticker_) ticker_->cancel();
    ticker_.reset();
    frames_ = nullptr;
    source_ = nullptr;
    lastPixels_ = nullptr;
    framesTaken_ = 0;
    if (view_) view_->detach();
    view_ = nullptr;
    if (panel_) {
        panel_->orderOut();
        // Possibly inside the view's own mouse handler.
        panel_->deleteLater();
    }
    panel_ = nullptr;
}

void CameraPreview::layout() {
    if (!panel_) return;
    panel_->setFrame(frame);
    view_->setGeometry(panel_->rect());
    if (!panel_->isTranslucent()) {
        // Without a compositor the window itself takes the bubble's shape.
        platform::setWindowShape(panel_, view_->shape());
    }
    view_->update();
}

void CameraPreview::refreshFrame() {
    if (!view_ || !frames_) return;
    const Image newest = frames_();
    if (newest.isNull()) return;
    const uint8_t* pixels = newest.row(0);
    if (pixels == lastPixels_) return;
    lastPixels_ = pixels;
    ++framesTaken_;
    view_->setPicture(platform::toQImage(newest));
}

void CameraPreview::dragged(Point origin) {
    frame.origin = origin;
    if (panel_) panel_->setFrame(frame);
}

void CameraPreview::dropped() {
    frame.origin = CameraLayout::place(frame.origin, frame.size, area_);
    if (panel_) {
        auto* animation = new QPropertyAnimation(panel_.data(), "geometry", panel_.data());
        animation->setDuration(dropAnimationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(screens_->toQt(frame).toRect());
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    if (onMove) onMove(frame);
}

}  // namespace capture::app
