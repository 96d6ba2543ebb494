// The canvas's geometry, zoom, wheel and pinch, and its drawing. The pointer gestures are in
// EditorCanvasPointer.cpp, the inline text editor in InlineTextEditor.cpp.
#include "BriskletCapture/Editor/Canvas/EditorCanvasView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

#include "BriskletCapture/Editor/Canvas/InlineTextEditor.h"
#include "BriskletCapture/Editor/Rendering/EditorAnnotationDrawing.h"
#include "BriskletCapture/Editor/Rendering/EditorLayers.h"
#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Editor/ZoomMath.h"

namespace capture::app {

namespace {

QRectF qRect(const Rect& r) { return QRectF(r.minX(), r.minY(), r.width(), r.height()); }

QPainterPath roundedPath(const Rect& r, double radius) {
    QPainterPath path;
    if (radius > 0)
        path.addRoundedRect(qRect(r), radius, radius);
    else
        path.addRect(qRect(r));
    return path;
}

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// What drawing the document takes of the canvas, as values: the page is drawn from these alone, so
// that a first frame can be drawn away from the widget (drawFirstFrameAhead) with the same code.
struct PageInputs {
    double width = 0, height = 0, zoom = 1;
    Point center;
    bool cropping = false;
    bool dark = false;
    // The work area (cropping: with the crop draft) and the page around it.
    Rect work;
    Rect outer;

    Point viewPoint(Point d) const { return {width / 2.0 + zoom * (d.x - center.x), height / 2.0 + zoom * (d.y - center.y)}; }
    Rect viewRect(const Rect& r) const {
        const Point a = viewPoint({r.minX(), r.minY()});
        const Point b = viewPoint({r.maxX(), r.maxY()});
        return Rect(a.x, a.y, b.x - a.x, b.y - a.y);
    }
    QRectF widgetRect(const Rect& v) const { return QRectF(v.minX(), height - v.maxY(), v.width(), v.height()); }
    QTransform viewTransform() const { return QTransform(1, 0, 0, -1, 0, height); }
    QTransform documentTransform() const {
        const double mx = width / 2.0, my = height / 2.0;
        return QTransform(zoom, 0, 0, -zoom, mx - zoom * center.x, height - my + zoom * center.y);
    }
};

PageInputs placed(const EditorCanvasView& view) {
    PageInputs in;
    in.width = view.width();
    in.height = view.height();
    in.zoom = view.zoomValue();
    in.center = view.center();
    return in;
}

}  // namespace

// The model's weak handle on the canvas: it lives exactly as long as the widget.
class EditorCanvasView::Link final : public EditorCanvasLink {
public:
    explicit Link(EditorCanvasView* view) : view_(view) {}
    bool dragging() const override { return view_->dragging(); }
    bool fitting() const override { return view_->fitting(); }
    void setFitting(bool fitting) override { view_->setFitting(fitting); }
    void applyFit() override { view_->applyFit(); }
    void finishTextEditing() override { view_->finishTextEditing(); }
    void redraw() override { view_->redraw(); }
    void invalidateCursors() override { view_->invalidateCursors(); }

private:
    EditorCanvasView* view_;
};

// What the cached picture of the document was drawn for; any difference draws it anew.
struct EditorCanvasView::Frame {
    QImage image;
    QSize size;
    qreal ratio = 1;
    double zoom = 0;
    Point center;
    bool cropping = false;
    Rect work;
    Rect outer;
    AnnotationDocument doc;
    Image picture;
    std::unordered_set<Uuid> hidden;
    bool dark = false;
};

// The stroke being drawn, in its colour at full opacity; laid over the frame at the colour's
// opacity, which gives what stroking the whole path once gives (a single path never darkens where
// it overlaps itself, and neither does an opaque picture).
struct EditorCanvasView::StrokeLayer {
    QImage image;
    Uuid id;
    // Quadratic segments drawn, and the inner point of the last of them.
    size_t drawn = 0;
    Point last;
    AnnotationStyle style;
    QTransform transform;
    QSize size;
    qreal ratio = 1;
};

EditorCanvasView::EditorCanvasView(std::shared_ptr<EditorModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), link_(std::make_shared<Link>(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    setAccessibleName(QString::fromUtf8(kAccessibleName));
    static const bool accessible = [] {
        // Screen readers announce the canvas as a picture, not as a bare pane.
        QAccessible::installFactory([](const QString& key, QObject* object) -> QAccessibleInterface* {
            if (key == QLatin1String(staticMetaObject.className()) && object && object->isWidgetType())
                return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
            return nullptr;
        });
        return true;
    }();
    (void)accessible;
    model_->attachCanvas(link_);
    // Whatever changes the model (the option bar's styles, a draft, the selection) shows at once,
    // and the open text editor follows the style it edits.
    observer_ = model_->addObserver([this] {
        refreshTextEditor();
        update();
    });
    installKeyboard();
}

EditorCanvasView::~EditorCanvasView() {
    model_->removeObserver(observer_);
    // Every way of closing the editor commits what was typed, this one too.
    finishTextEditing();
    removeKeyboard();
}

// MARK: geometry

Rect EditorCanvasView::viewBounds() const { return Rect(0, 0, width(), height()); }

Point EditorCanvasView::viewPoint(Point d) const { return placed(*this).viewPoint(d); }

Point EditorCanvasView::documentPoint(Point v) const {
    return {center_.x + (v.x - width() / 2.0) / zoomValue_, center_.y + (v.y - height() / 2.0) / zoomValue_};
}

Rect EditorCanvasView::viewRect(const Rect& r) const { return placed(*this).viewRect(r); }

Point EditorCanvasView::viewFromWidget(QPointF w) const { return {w.x(), height() - w.y()}; }

QPointF EditorCanvasView::widgetFromView(Point v) const { return {v.x, height() - v.y}; }

QRectF EditorCanvasView::widgetRect(const Rect& v) const { return placed(*this).widgetRect(v); }

QTransform EditorCanvasView::viewTransform() const { return placed(*this).viewTransform(); }

QTransform EditorCanvasView::documentTransform() const { return placed(*this).documentTransform(); }

Rect EditorCanvasView::cropWorkArea() const {
    AnnotationDocument uncropped = model_->doc();
    uncropped.crop.reset();
    Rect area = uncropped.canvasRect(model_->prefs().autoExpandCanvas);
    if (const auto& draft = model_->cropDraft()) area = area.unionWith(draft->standardized());
    return area;
}

Rect EditorCanvasView::displayArea() const {
    return model_->tool() == EditorTool::crop ? cropWorkArea() : model_->outerRect();
}

double EditorCanvasView::fitZoom() const {
    const Rect area = displayArea();
    if (!(area.width() > 0 && area.height() > 0) || area.isNull()) return 1;
    return std::min(std::max(width() - 2 * kFitMargin, 1.0) / area.width(),
                    std::max(height() - 2 * kFitMargin, 1.0) / area.height());
}

void EditorCanvasView::applyFit() {
    if (width() <= 10 || height() <= 10) return;
    // The zoom holds still under a held button: a re-fit mid-gesture (the window resized, a fit
    // asked for by key) would move the document under the pointer, and a crop being dragged
    // would chase it. The release fits again while `fitting` is set.
    if (dragging()) return;
    const double z = fitZoom();
    const Rect area = displayArea();
    const Point c{area.midX(), area.midY()};
    if (std::fabs(z - zoomValue_) > 0.0001 || std::fabs(c.x - center_.x) > 0.001 ||
        std::fabs(c.y - center_.y) > 0.001) {
        zoomValue_ = z;
        center_ = c;
    }
    publishZoom();
}

void EditorCanvasView::setZoom(double zoom, std::optional<Point> around) {
    if (!std::isfinite(zoom)) return;
    const Point a = around.value_or(Point{width() / 2.0, height() / 2.0});
    const Point p = documentPoint(a);
    zoomValue_ = ZoomMath::clamp(zoom, fitZoom());
    center_ = {p.x - (a.x - width() / 2.0) / zoomValue_, p.y - (a.y - height() / 2.0) / zoomValue_};
    fitting_ = false;
    publishZoom();
}

void EditorCanvasView::publishZoom() {
    const double z = zoomValue_;
    const bool f = fitting_;
    // After the current event: the bottom bar's update must not run inside the model's own change.
    QMetaObject::invokeMethod(
        this,
        [this, z, f] {
            if (std::fabs(model_->zoom() - z) > 0.0001) model_->setZoom(z);
            if (model_->fitMode() != f) model_->setFitMode(f);
        },
        Qt::QueuedConnection);
    update();
    if (textView_ && editing_) {
        applyTextStyle(editing_->style, textView_);
        layoutTextView();
    }
}

void EditorCanvasView::magnify(double magnification, Point at) {
    setZoom(zoomValue_ * (1 + magnification), at);
}

void EditorCanvasView::smartMagnify(Point at) {
    if (fitting_) {
        setZoom(1, at);
    } else {
        fitting_ = true;
        applyFit();
    }
}

void EditorCanvasView::setSpaceDown(bool down) {
    spaceDown_ = down;
}

void EditorCanvasView::redraw() {
    // While items are moved the model redraws on every move; the picture of the rest stays, and
    // whatever else came in meanwhile (a blur tile) is drawn when the gesture ends.
    ++redraws_;
    if (liveItems().empty())
        frameDirty_ = true;
    else
        redrawAfterGesture_ = true;
    update();
}

// MARK: events

void EditorCanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (dragging() && event->oldSize().isValid()) {
        // Under a held button the picture stays where it is on screen (its top-left corner holds),
        // so the point under the pointer is still the one the gesture started on.
        const double dw = event->size().width() - event->oldSize().width();
        const double dh = event->size().height() - event->oldSize().height();
        center_ = {center_.x + dw / 2 / zoomValue_, center_.y - dh / 2 / zoomValue_};
    }
    if (fitting_) applyFit();
    if (textView_ && editing_) layoutTextView();
}

void EditorCanvasView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Taken once the canvas is placed in its window, not each time the window comes back.
    if (!event->spontaneous()) setFocus(Qt::OtherFocusReason);
    invalidateCursors();
}

void EditorCanvasView::wheelEvent(QWheelEvent* event) {
    // Pixel deltas come from touchpads (precise); a notched wheel reports 120 eighths of a degree a
    // notch, which counts as one line.
    const bool precise = !event->pixelDelta().isNull();
    const double dx = precise ? event->pixelDelta().x() : event->angleDelta().x() / 120.0;
    double dy = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
    if (event->modifiers() & Qt::ControlModifier) {
        if (!precise) dy *= 8;
        setZoom(zoomValue_ * std::exp(0.01 * dy), viewFromWidget(event->position()));
    } else {
        const double f = precise ? 1 : 10;
        center_.x -= dx * f / zoomValue_;
        center_.y += dy * f / zoomValue_;
        fitting_ = false;
        publishZoom();
    }
    event->accept();
}

bool EditorCanvasView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && shortcutOverride(static_cast<QKeyEvent*>(event))) return true;
    // The pointer grab lost, the window no longer active, the canvas hidden: the release of a
    // gesture under way will not come here.
    if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::WindowDeactivate ||
        event->type() == QEvent::Hide)
        endOpenGesture();
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        const Point at = viewFromWidget(gesture->position());
        switch (gesture->gestureType()) {
            case Qt::ZoomNativeGesture:
                magnify(gesture->value(), at);
                return true;
            case Qt::SmartZoomNativeGesture:
                smartMagnify(at);
                return true;
            default:
                break;
        }
    }
    return QWidget::event(event);
}

// MARK: drawing

std::unordered_set<Uuid> EditorCanvasView::hiddenItems() const {
    if (editing_ && editing_->id) return {*editing_->id};
    return {};
}

std::unordered_set<Uuid> EditorCanvasView::liveItems() const {
    std::unordered_set<Uuid> ids;
    if (drag_.kind == DragKind::move)
        for (const auto& [id, _] : drag_.originals) ids.insert(id);
    else if (drag_.kind == DragKind::handle)
        ids.insert(drag_.id);
    if (ids.empty() || model_->tool() == EditorTool::crop) return {};
    // A spotlight dims what lies outside it, so it cannot be laid over a finished picture.
    for (const Annotation& a : model_->doc().annotations)
        if (ids.count(a.id) && a.kind == AnnotationKind::spotlight) return {};
    return ids;
}

namespace {

AnnotationDocument without(const AnnotationDocument& doc, const std::unordered_set<Uuid>& ids) {
    AnnotationDocument copy = doc;
    std::erase_if(copy.annotations, [&](const Annotation& a) { return ids.count(a.id) > 0; });
    return copy;
}

}  // namespace

bool EditorCanvasView::frameIsCurrent(const std::unordered_set<Uuid>& live) const {
    if (!frame_ || frameDirty_) return false;
    const Frame& f = *frame_;
    const bool cropping = model_->tool() == EditorTool::crop;
    std::unordered_set<Uuid> hidden = hiddenItems();
    hidden.insert(live.begin(), live.end());
    if (!(f.size == size() && f.ratio == devicePixelRatioF() && f.zoom == zoomValue_ && f.center == center_ &&
          f.cropping == cropping && f.dark == Theme::isDark(this) &&
          f.picture.sharesStorageWith(model_->adjusted()) && f.hidden == hidden &&
          f.work == (cropping ? cropWorkArea() : model_->doc().canvasRect(model_->prefs().autoExpandCanvas)) &&
          f.outer == model_->outerRect()))
        return false;
    return live.empty() ? f.doc == model_->doc() : f.doc == without(model_->doc(), live);
}

namespace {

void drawChecker(QPainter& painter, const PageInputs& in, const Rect& q) {
    const Rect r = q.standardized().intersection(Rect(0, 0, in.width, in.height));
    if (r.isNull() || r.isEmpty()) return;
    painter.save();
    painter.setTransform(in.viewTransform());
    painter.setClipRect(qRect(r), Qt::IntersectClip);
    painter.fillRect(qRect(r), Qt::white);
    const QColor gray = QColor::fromRgbF(0.88f, 0.88f, 0.88f, 1);
    for (double y = std::floor(r.minY() / 8) * 8; y < r.maxY(); y += 8)
        for (double x = std::floor(r.minX() / 8) * 8; x < r.maxX(); x += 8)
            if ((int64_t(std::floor(x / 8)) + int64_t(std::floor(y / 8))) % 2 == 0)
                painter.fillRect(QRectF(x, y, 8, 8), gray);
    painter.restore();
}

// The document over the canvas's background. Thread: main, or any thread when `doc` has no items
// and no backdrop and the canvas is not cropping (then nothing of the model's caches is touched).
void drawPage(QPainter& painter, const PageInputs& in, const AnnotationDocument& doc, const Image& picture,
              const EditorRenderer::Mode& mode, const Annotation* draft, const std::unordered_set<Uuid>& hidden) {
    const Rect& w = in.work;
    const Rect page = in.cropping ? in.viewRect(w) : in.viewRect(in.outer);

    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRectF(0, 0, in.width, in.height), in.dark ? QColor(30, 30, 30) : QColor(197, 197, 197));
    painter.restore();

    if (page.width() > 1 && page.height() > 1) {
        painter.save();
        // The page's own fill hides its shadow under it: only the band around it is blended.
        EditorLayers::drawShadowAroundOpaqueRect(painter, in.widgetRect(page), 5, 2, 0.16);
        painter.fillRect(in.widgetRect(page), in.dark ? QColor(42, 42, 42) : QColor(236, 236, 236));
        painter.restore();
    }
    if (in.cropping || !doc.backdrop.isActive()) drawChecker(painter, in, in.viewRect(w));

    painter.save();
    painter.setTransform(in.documentTransform(), true);
    if (in.cropping) {
        AnnotationDocument plain = doc;
        plain.crop.reset();
        plain.backdrop.kind = BackdropKind::none;
        EditorRenderer::drawContent(painter, plain, picture, w, mode, nullptr, hidden);
    } else if (!doc.backdrop.isActive()) {
        EditorRenderer::drawContent(painter, doc, picture, w, mode, draft, hidden);
    } else {
        const Backdrop& b = doc.backdrop;
        EditorRenderer::drawBackdrop(painter, b, in.outer, picture, mode);
        const double d = std::max(finiteOr(b.inset, 0), 0.0);
        const Rect f = w.insetBy(-d, -d);
        const double radius = std::max(0.0, std::min(std::min(f.width(), f.height()) * 0.5, finiteOr(b.cornerRadius, 0)));
        const double s = EditorRenderer::deviceScale(painter);
        const double shadow = finiteOr(b.shadow, 0);
        // The framed content is one layer: one shadow for all of it, and antialiased corners,
        // which a clip path would not give.
        EditorLayers::Layer layer = EditorLayers::makeLayer(painter, qRect(f));
        if (!layer.isNull()) {
            QPainter lp(&layer.image);
            EditorLayers::beginLayerPainter(lp, painter, layer);
            if (d > 0)
                lp.fillRect(qRect(f), EditorRenderer::qColor(EditorRenderer::edgeFillColor(picture, mode.isPreview() ? std::optional<int64_t>(mode.imageKey) : std::nullopt)));
            EditorRenderer::drawContent(lp, doc, picture, w, mode, draft, hidden);
            if (radius > 0) {
                QPainterPath outside;
                outside.addRect(qRect(f).adjusted(-1, -1, 1, 1));
                outside = outside.subtracted(roundedPath(f, radius));
                lp.setRenderHint(QPainter::Antialiasing, true);
                lp.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                lp.fillPath(outside, Qt::black);
            }
            lp.end();
            if (shadow > 0)
                EditorLayers::drawShadow(painter, layer, 36 * shadow * s / 2, 10 * shadow * s,
                                         std::min(0.2 + 0.35 * shadow, 1.0));
            EditorLayers::compositeLayer(painter, layer);
        }
        if (finiteOr(b.borderOpacity, 0) > 0) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, float(std::min(b.borderOpacity, 1.0))),
                                std::max(1 / std::max(s, 0.01), 0.75)));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(roundedPath(f, radius));
            painter.restore();
        }
    }
    painter.restore();
}

}  // namespace

void EditorCanvasView::describeFrame(Frame& f, qreal ratio, const std::unordered_set<Uuid>& live,
                                     const std::unordered_set<Uuid>& hidden) const {
    const EditorModel& m = *model_;
    const bool cropping = m.tool() == EditorTool::crop;
    f.size = size();
    f.ratio = ratio;
    f.zoom = zoomValue_;
    f.center = center_;
    f.cropping = cropping;
    f.dark = Theme::isDark(this);
    f.work = cropping ? cropWorkArea() : m.doc().canvasRect(m.prefs().autoExpandCanvas);
    f.outer = m.outerRect();
    f.doc = live.empty() ? m.doc() : without(m.doc(), live);
    f.picture = m.adjusted();
    f.hidden = hidden;
}

void EditorCanvasView::drawDocument(QPainter& painter, const Annotation* draft,
                                    const std::unordered_set<Uuid>& hidden) {
    const EditorModel& m = *model_;
    const bool cropping = m.tool() == EditorTool::crop;
    PageInputs in{double(width()), double(height()), zoomValue_, center_, cropping, Theme::isDark(this),
                  cropping ? cropWorkArea() : m.doc().canvasRect(m.prefs().autoExpandCanvas), m.outerRect()};
    drawPage(painter, in, m.doc(), m.adjusted(), EditorRenderer::Mode::preview(model_->blurCache(), m.previewImageKey()),
             draft, hidden);
}

bool EditorCanvasView::drawFirstFrameAhead(qreal ratio, Executor& work, std::shared_ptr<Executor> main,
                                           std::function<void()> ready) {
    const EditorModel& m = *model_;
    const AnnotationDocument& doc = m.doc();
    if (width() <= 10 || height() <= 10 || !fitting_ || m.tool() == EditorTool::crop || m.draft() ||
        !doc.annotations.empty() || doc.backdrop.isActive() || editing_ || dragging() || !(ratio > 0))
        return false;
    applyFit();
    auto ahead = std::make_shared<Frame>();
    Frame& f = *ahead;
    describeFrame(f, ratio, {}, {});
    const PageInputs in{double(width()), double(height()), f.zoom, f.center, false, f.dark, f.work, f.outer};
    const uint64_t redraws = redraws_;
    QPointer<EditorCanvasView> self(this);
    work.post([ahead, in, redraws, self, main = std::move(main), ready = std::move(ready)]() mutable {
        Frame& f = *ahead;
        f.image = QImage((QSizeF(f.size) * f.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        if (!f.image.isNull()) {
            f.image.setDevicePixelRatio(f.ratio);
            QPainter p(&f.image);
            // No items: the model's caches (blur tiles, item pictures) are not reached.
            drawPage(p, in, f.doc, f.picture, EditorRenderer::Mode::exporting(), nullptr, {});
        }
        main->post([ahead, redraws, self, ready = std::move(ready)] {
            if (self && self->redraws_ == redraws && !ahead->image.isNull()) {
                self->frame_ = std::make_unique<Frame>(std::move(*ahead));
                self->frameDirty_ = false;
            }
            if (ready) ready();
        });
    });
    return true;
}

void EditorCanvasView::drawDraftOver(QPainter& painter, const Annotation& draft, bool growing) {
    const EditorModel& m = *model_;
    const AnnotationDocument& doc = m.doc();
    const Rect w = doc.canvasRect(m.prefs().autoExpandCanvas);
    painter.save();
    painter.setTransform(documentTransform(), true);
    painter.setClipRect(qRect(w), Qt::IntersectClip);
    if (doc.backdrop.isActive()) {
        const Backdrop& b = doc.backdrop;
        const Rect f = w.insetBy(-std::max(finiteOr(b.inset, 0), 0.0), -std::max(finiteOr(b.inset, 0), 0.0));
        const double radius = std::max(0.0, std::min(std::min(f.width(), f.height()) * 0.5, finiteOr(b.cornerRadius, 0)));
        painter.setClipPath(roundedPath(f, radius), Qt::IntersectClip);
    }
    if (growing && (draft.kind == AnnotationKind::pen || draft.kind == AnnotationKind::highlighter))
        drawStrokeDraft(painter, draft);
    else
        EditorRenderer::draw(painter, draft, doc, m.adjusted(),
                             EditorRenderer::Mode::preview(model_->blurCache(), m.previewImageKey()));
    painter.restore();
}

void EditorCanvasView::drawStrokeDraft(QPainter& painter, const Annotation& draft) {
    const AnnotationStyle& style = draft.style;
    const double width = finiteOr(style.width, 0);
    const std::vector<Point>& pts = draft.points;
    if (pts.empty() || !(width > 0)) return;
    const qreal ratio = devicePixelRatioF();
    const QTransform transform = documentTransform();
    // The path is EditorAnnotationDrawing::smoothPath: from the first point, one quadratic segment
    // per inner point (through it, to the midpoint after it), then a straight end to the last point.
    // A segment never changes once drawn; only the straight end does, and a stroke of one or two
    // points is all end.
    const size_t quads = pts.size() >= 3 ? pts.size() - 2 : 0;
    StrokeLayer* layer = stroke_.get();
    const bool grows = layer && layer->id == draft.id && layer->style == style && layer->transform == transform &&
                       layer->size == size() && layer->ratio == ratio && quads >= layer->drawn &&
                       (layer->drawn == 0 || (pts.size() > layer->drawn && pts[layer->drawn] == layer->last));
    if (!grows) {
        if (!stroke_) stroke_ = std::make_unique<StrokeLayer>();
        layer = stroke_.get();
        const QSize pixels = (QSizeF(size()) * ratio).toSize();
        if (layer->image.size() != pixels) layer->image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        layer->image.setDevicePixelRatio(ratio);
        layer->image.fill(Qt::transparent);
        layer->id = draft.id;
        layer->style = style;
        layer->transform = transform;
        layer->size = size();
        layer->ratio = ratio;
        layer->drawn = 0;
    }
    QColor opaque = EditorRenderer::qColor(style.color);
    opaque.setAlphaF(1);
    const Qt::PenCapStyle cap = draft.kind == AnnotationKind::highlighter && pts.size() == 2 ? Qt::FlatCap : Qt::RoundCap;
    const QPen pen(opaque, width, Qt::SolidLine, cap, Qt::RoundJoin);
    auto mid = [&](size_t i) { return QPointF((pts[i].x + pts[i + 1].x) / 2, (pts[i].y + pts[i + 1].y) / 2); };

    QPainter lp(&layer->image);
    lp.setRenderHint(QPainter::Antialiasing, true);
    lp.setTransform(transform);
    if (quads > layer->drawn) {
        QPainterPath segments;
        const size_t first = layer->drawn + 1;  // segments are numbered by their inner point
        segments.moveTo(first == 1 ? QPointF(pts[0].x, pts[0].y) : mid(first - 1));
        for (size_t i = first; i <= quads; ++i) segments.quadTo(QPointF(pts[i].x, pts[i].y), mid(i));
        lp.strokePath(segments, pen);
        layer->drawn = quads;
        layer->last = pts[quads];
    }
    // The end, drawn on the layer only for this frame: the pixels under it are put back after.
    QPainterPath end;
    if (pts.size() == 1) {
        end.moveTo(pts[0].x, pts[0].y);
        end.lineTo(pts[0].x + 0.01, pts[0].y);
    } else {
        end.moveTo(pts.size() == 2 ? QPointF(pts[0].x, pts[0].y) : mid(pts.size() - 2));
        end.lineTo(pts.back().x, pts.back().y);
    }
    const QRect device = QRectF(transform.mapRect(end.boundingRect()))
                             .adjusted(-width * zoomValue_ - 2, -width * zoomValue_ - 2, width * zoomValue_ + 2,
                                       width * zoomValue_ + 2)
                             .toAlignedRect();
    const QRect saved = QRect(QPointF(device.topLeft()).toPoint() * ratio, device.size() * ratio)
                            .intersected(layer->image.rect());
    const QImage under = layer->image.copy(saved);
    lp.strokePath(end, pen);
    lp.end();

    double alpha = std::clamp(finiteOr(style.color.a, 1), 0.0, 1.0);
    painter.save();
    if (draft.kind == AnnotationKind::highlighter) {
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        alpha = std::clamp(0.5 * std::clamp(finiteOr(style.opacity, 1), 0.0, 1.0), 0.0, 1.0);
    }
    painter.setOpacity(painter.opacity() * alpha);
    painter.resetTransform();
    painter.drawImage(QPointF(0, 0), layer->image);
    painter.restore();

    if (!saved.isEmpty()) {
        QPainter restore(&layer->image);
        restore.resetTransform();
        restore.setCompositionMode(QPainter::CompositionMode_Source);
        QImage back = under;
        back.setDevicePixelRatio(1);
        // Device pixels: undo the layer's own ratio for this copy.
        restore.scale(1 / ratio, 1 / ratio);
        restore.drawImage(saved.topLeft(), back);
    }
}

void EditorCanvasView::paintFrame(QPainter& painter) {
    const EditorModel& m = *model_;
    const bool cropping = m.tool() == EditorTool::crop;
    const std::optional<Annotation>& draft = m.draft();
    // A spotlight dims everything but itself, so it cannot be laid over a finished picture.
    const bool draftOver = draft && !cropping && draft->kind != AnnotationKind::spotlight;

    if (draft && !cropping && !draftOver) {
        drawDocument(painter, &*draft, hiddenItems());
    } else {
        // Items being moved or reshaped change on every move: they are drawn over the picture of
        // the rest, which then stays as it is for the whole gesture.
        const std::unordered_set<Uuid> live = liveItems();
        std::unordered_set<Uuid> hidden = hiddenItems();
        hidden.insert(live.begin(), live.end());
        if (!frameIsCurrent(live)) {
            const qreal ratio = devicePixelRatioF();
            if (!frame_) frame_ = std::make_unique<Frame>();
            Frame& f = *frame_;
            const QSize pixels = (QSizeF(size()) * ratio).toSize();
            if (f.image.size() != pixels) f.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            f.image.setDevicePixelRatio(ratio);
            {
                QPainter p(&f.image);
                p.setRenderHints(painter.renderHints());
                drawDocument(p, nullptr, hidden);
            }
            describeFrame(f, ratio, live, hidden);
            frameDirty_ = false;
        }
        painter.drawImage(QPointF(0, 0), frame_->image);
        if (!live.empty())
            for (const Annotation& a : m.doc().annotations)
                if (live.count(a.id) && !hiddenItems().count(a.id)) drawDraftOver(painter, a, false);
        if (draftOver) drawDraftOver(painter, *draft, true);
    }

    if (cropping)
        drawCropChrome(painter);
    else
        drawSelectionChrome(painter);

    if (drag_.kind == DragKind::marquee) {
        const Rect r(std::min(drag_.start.x, drag_.current.x), std::min(drag_.start.y, drag_.current.y),
                     std::fabs(drag_.start.x - drag_.current.x), std::fabs(drag_.start.y - drag_.current.y));
        const QRectF v = widgetRect(viewRect(r));
        QColor fill = Theme::accent();
        fill.setAlphaF(0.1f);
        painter.fillRect(v, fill);
        painter.setPen(QPen(Theme::accent(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(v.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void EditorCanvasView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!painter.isActive()) return;
    paintFrame(painter);
}

void EditorCanvasView::drawCropChrome(QPainter& painter) const {
    const auto& draft = model_->cropDraft();
    if (!draft) return;
    const Rect v = viewRect(*draft).standardized();
    const QRectF w = widgetRect(v);
    painter.save();
    QPainterPath dim;
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(rect()));
    dim.addRect(w);
    painter.fillPath(dim, QColor::fromRgbF(0, 0, 0, 0.5f));

    QPainterPath thirds;
    for (double k : {1.0 / 3, 2.0 / 3}) {
        thirds.moveTo(w.left() + w.width() * k, w.top());
        thirds.lineTo(w.left() + w.width() * k, w.bottom());
        thirds.moveTo(w.left(), w.top() + w.height() * k);
        thirds.lineTo(w.right(), w.top() + w.height() * k);
    }
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.45f), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(thirds);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(w.adjusted(0.5, 0.5, -0.5, -0.5));

    painter.setPen(QPen(Theme::accent(), 1));
    painter.setBrush(Qt::white);
    for (SelectionHandle h : allSelectionHandles) {
        const QPointF at = widgetFromView(AnnotationGeometry::point(h, v));
        painter.drawRect(QRectF(at.x() - 4, at.y() - 4, 8, 8).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    drawLabel(painter, cropSizeLabel(), {v.minX(), v.maxY() + 6});
    painter.restore();
}

QString EditorCanvasView::cropSizeLabel() const {
    const auto& draft = model_->cropDraft();
    if (!draft) return {};
    const AnnotationDocument& doc = model_->doc();
    const AnnotationDocument::PixelSize px = doc.pixelSize(doc.pixelAligned(*draft));
    return QStringLiteral("%1 × %2 px").arg(px.width).arg(px.height);
}

void EditorCanvasView::drawSelectionChrome(QPainter& painter) const {
    const std::vector<Annotation> items = model_->selectedItems();
    if (items.empty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen dashed(Theme::accent(), 1);
    dashed.setDashPattern({4, 4});
    dashed.setDashOffset(0);
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    for (const Annotation& item : items) {
        switch (item.kind) {
            case AnnotationKind::line:
            case AnnotationKind::arrow:
            case AnnotationKind::pen:
            case AnnotationKind::highlighter:
                painter.drawRect(widgetRect(viewRect(item.bounds()).standardized().insetBy(-0.5, -0.5)));
                break;
            default: {
                QPolygonF polygon;
                for (const Point& c : item.corners()) polygon << widgetFromView(viewPoint(c));
                painter.drawPolygon(polygon);
                break;
            }
        }
    }
    if (items.size() == 1) {
        const Annotation& item = items.front();
        const auto handles = item.handles(22 / zoomValue_);
        for (const auto& [handle, at] : handles) {
            if (handle.kind == AnnotationHandle::Kind::control && item.points.size() >= 2) {
                QPainterPath guide;
                guide.moveTo(widgetFromView(viewPoint(item.points[0])));
                guide.lineTo(widgetFromView(viewPoint(at)));
                guide.lineTo(widgetFromView(viewPoint(item.points[1])));
                painter.drawPath(guide);
            } else if (handle.kind == AnnotationHandle::Kind::rotate) {
                const Point top = item.toWorld({item.rect.midX(), item.rect.maxY()});
                painter.drawLine(widgetFromView(viewPoint(top)), widgetFromView(viewPoint(at)));
            }
        }
        for (const auto& [handle, at] : handles) {
            // On whole points, so that the small boxes stay crisp at every zoom.
            const QPointF exact = widgetFromView(viewPoint(at));
            const QPointF c(std::round(exact.x()), std::round(exact.y()));
            const QRectF box(c.x() - 4, c.y() - 4, 8, 8);
            switch (handle.kind) {
                case AnnotationHandle::Kind::control:
                    painter.setPen(QPen(Theme::accent(), 1));
                    painter.setBrush(Theme::accent());
                    painter.drawEllipse(box);
                    break;
                case AnnotationHandle::Kind::resize:
                    painter.setPen(QPen(Theme::accent(), 1));
                    painter.setBrush(Qt::white);
                    painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
                    break;
                default:
                    painter.setPen(QPen(Theme::accent(), 1));
                    painter.setBrush(Qt::white);
                    painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
                    break;
            }
        }
        if (drag_.kind == DragKind::handle && drag_.handle.kind == AnnotationHandle::Kind::rotate)
            drawLabel(painter, QString::asprintf("%.0f°", item.rotation), {pointer_.x + 14, pointer_.y + 10});
    }
    painter.restore();
}

void EditorCanvasView::drawLabel(QPainter& painter, const QString& text, Point at) const {
    QFont font = Theme::systemFont(11, QFont::Medium);
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(text), h = metrics.height();
    const QRectF bubble = widgetRect(Rect(at.x, at.y, w + 12, h + 6));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.72f));
    painter.drawRoundedRect(bubble, bubble.height() / 2, bubble.height() / 2);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(bubble.left() + 6, bubble.bottom() - 3 - metrics.descent()), text);
    painter.restore();
}

}  // namespace capture::app
