// The canvas's pointer: the gesture of each press (pan, draw, move, handle, marquee, crop), the
// draft each tool draws, what is kept when the button is released, crop snapping and cursors.
// Modifiers: Shift constrains, Ctrl turns crop snapping off, Alt draws a box from its centre. Alt
// only matters while the pointer moves (it is read from each move, never from the press), so a
// window manager that claims Alt-press for moving windows still leaves Alt-after-press to the canvas.
// A gesture whose release goes elsewhere (a popup or another window takes the button) ends as if
// released where the pointer last was: at a move without its button, when the focus, the pointer
// grab or the window's activation goes, before the context menu, or when its button is pressed again.
#include <QGuiApplication>
#include <QMouseEvent>
#include <cmath>

#include "BriskletCapture/Editor/Canvas/EditorCanvasView.h"
#include "BriskletCapture/Editor/Canvas/InlineTextEditor.h"
#include "BriskletCapture/Editor/Rendering/EditorAnnotationDrawing.h"
#include "BriskletCapture/Widgets/ResizeCursors.h"
#include "CaptureCore/Capture/SelectionGeometry.h"

namespace capture::app {

namespace {

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool isShift(Qt::KeyboardModifiers m) { return m & Qt::ShiftModifier; }
bool isControl(Qt::KeyboardModifiers m) { return m & Qt::ControlModifier; }
bool isAlt(Qt::KeyboardModifiers m) { return m & Qt::AltModifier; }

QCursor resizeCursor(SelectionHandle h) {
    switch (h) {
        case SelectionHandle::top:
        case SelectionHandle::bottom:
            return Qt::SizeVerCursor;
        case SelectionHandle::left:
        case SelectionHandle::right:
            return Qt::SizeHorCursor;
        case SelectionHandle::topRight:
        case SelectionHandle::bottomLeft:
            return ResizeCursors::resizeNESW();
        case SelectionHandle::topLeft:
        case SelectionHandle::bottomRight:
            return ResizeCursors::resizeNWSE();
    }
    return Qt::ArrowCursor;
}

}  // namespace

// MARK: Qt events, turned into view space once

void EditorCanvasView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The gesture's own button pressed again: its release went elsewhere.
    if (dragging() && event->button() == drag_.button) endOpenGesture();
    pointerDown(viewFromWidget(event->position()), event->button(), event->modifiers(), 1);
    event->accept();
}

void EditorCanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Qt sends the second press of a double click here, in place of a press.
    pointerDown(viewFromWidget(event->position()), event->button(), event->modifiers(),
                event->button() == Qt::LeftButton ? 2 : 1);
    event->accept();
}

void EditorCanvasView::mouseMoveEvent(QMouseEvent* event) {
    const Point v = viewFromWidget(event->position());
    // A move without the gesture's button: the release went to a popup or another window, so
    // the gesture ends where the pointer last was, and this move only moves the pointer.
    if (dragging() && !(event->buttons() & drag_.button)) endOpenGesture();
    if (dragging()) {
        pointerDragged(v, event->modifiers());
    } else {
        pointer_ = v;
        applyToolCursor(v);
    }
    event->accept();
}

void EditorCanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging() && event->button() == drag_.button) pointerUp(viewFromWidget(event->position()));
    event->accept();
}

void EditorCanvasView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    endOpenGesture();
}

void EditorCanvasView::endOpenGesture() {
    if (dragging()) pointerUp(pointer_);
}

void EditorCanvasView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setCursor(Qt::ArrowCursor);
}

// MARK: the gesture

std::optional<std::pair<Annotation, AnnotationHandle>> EditorCanvasView::handleHit(Point v) const {
    if (model_->selection().size() != 1) return std::nullopt;
    const std::vector<Annotation> items = model_->selectedItems();
    if (items.empty()) return std::nullopt;
    const Annotation& item = items.front();
    const auto handles = item.handles(22 / zoomValue_);
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
        const Point at = viewPoint(it->second);
        if (std::fabs(at.x - v.x) <= 7 && std::fabs(at.y - v.y) <= 7) return std::make_pair(item, it->first);
    }
    return std::nullopt;
}

void EditorCanvasView::pointerDown(Point v, Qt::MouseButton button, Qt::KeyboardModifiers mods, int clickCount) {
    if (dragging()) return;
    pointer_ = v;
    if (textView_) {
        finishTextEditing();
        if (model_->tool() == EditorTool::text) return;
    }
    setFocus(Qt::MouseFocusReason);

    if (spaceDown_ || button == Qt::MiddleButton) {
        drag_ = Drag{};
        drag_.kind = DragKind::pan;
        drag_.start = v;
        drag_.center = center_;
        drag_.button = button;
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    const Point p = documentPoint(v);
    if (model_->tool() == EditorTool::crop) {
        cropMouseDown(v, p);
        drag_.button = button;
        update();
        return;
    }
    if (auto hit = handleHit(v)) {
        const auto& [item, handle] = *hit;
        if (clickCount == 2 && handle.kind == AnnotationHandle::Kind::rotate) {
            AnnotationDocument copy = model_->doc();
            for (Annotation& a : copy.annotations)
                if (a.id == item.id) a.rotation = 0;
            editDocument(std::move(copy));
            return;
        }
        model_->beginGesture();
        drag_ = Drag{};
        drag_.kind = DragKind::handle;
        drag_.id = item.id;
        drag_.handle = handle;
        drag_.original = item;
        drag_.button = button;
        return;
    }

    const Annotation* found = model_->doc().hit(p, 4 / zoomValue_);
    const std::optional<Annotation> hit = found ? std::optional<Annotation>(*found) : std::nullopt;
    if (clickCount == 2 && hit && hit->kind == AnnotationKind::text) {
        beginTextEditing(&*hit, p);
        return;
    }
    const EditorTool tool = model_->tool();
    if (tool == EditorTool::select) {
        if (!hit) {
            std::unordered_set<Uuid> base = isShift(mods) ? model_->selection() : std::unordered_set<Uuid>{};
            model_->setSelection(base);
            drag_ = Drag{};
            drag_.kind = DragKind::marquee;
            drag_.start = p;
            drag_.current = p;
            drag_.base = std::move(base);
        } else if (isShift(mods)) {
            std::unordered_set<Uuid> selection = model_->selection();
            if (!selection.erase(hit->id)) selection.insert(hit->id);
            model_->setSelection(std::move(selection));
        } else {
            if (!model_->selection().count(hit->id)) model_->setSelection({hit->id});
            startMove(p);
        }
    } else if (tool == EditorTool::text) {
        beginTextEditing(hit && hit->kind == AnnotationKind::text ? &*hit : nullptr, p);
    } else if (hit && model_->selection().count(hit->id)) {
        startMove(p);
    } else {
        model_->setSelection({});
        drag_ = Drag{};
        drag_.kind = DragKind::create;
        drag_.start = p;
        model_->setDraft(std::nullopt);
        model_->setDraft(makeDraft(p, p, isShift(mods), false));
    }
    if (dragging()) drag_.button = button;
    update();
}

void EditorCanvasView::cropMouseDown(Point v, Point p) {
    const auto& draft = model_->cropDraft();
    if (!draft) return;
    const Rect r = viewRect(*draft);
    drag_ = Drag{};
    drag_.originalRect = *draft;
    if (auto h = SelectionGeometry::handle(v, r, 7)) {
        drag_.kind = DragKind::cropResize;
        drag_.box = *h;
    } else if (r.standardized().contains(v)) {
        drag_.kind = DragKind::cropMove;
        drag_.start = p;
    } else {
        drag_.kind = DragKind::cropNew;
        drag_.start = snapCrop(p, false);
    }
}

void EditorCanvasView::startMove(Point p) {
    std::unordered_map<Uuid, Annotation> originals;
    for (const Annotation& a : model_->selectedItems()) originals.emplace(a.id, a);
    model_->beginGesture();
    drag_ = Drag{};
    drag_.kind = DragKind::move;
    drag_.start = p;
    drag_.originals = std::move(originals);
}

void EditorCanvasView::editDocument(AnnotationDocument doc) {
    // The model records only a real change, and nothing while a gesture is open: a whole move is
    // one undo step when the gesture ends.
    model_->commit(std::move(doc));
}

void EditorCanvasView::pointerDragged(Point v, Qt::KeyboardModifiers mods) {
    const Point p = documentPoint(v);
    pointer_ = v;
    switch (drag_.kind) {
        case DragKind::none:
            return;
        case DragKind::pan:
            center_ = {drag_.center.x - (v.x - drag_.start.x) / zoomValue_,
                       drag_.center.y - (v.y - drag_.start.y) / zoomValue_};
            fitting_ = false;
            publishZoom();
            break;
        case DragKind::create:
            model_->setDraft(makeDraft(drag_.start, p, isShift(mods), isAlt(mods)));
            break;
        case DragKind::move: {
            AnnotationDocument copy = model_->doc();
            const double dx = p.x - drag_.start.x, dy = p.y - drag_.start.y;
            for (Annotation& a : copy.annotations)
                if (auto it = drag_.originals.find(a.id); it != drag_.originals.end()) a = it->second.moved(dx, dy);
            editDocument(std::move(copy));
            break;
        }
        case DragKind::handle: {
            AnnotationDocument copy = model_->doc();
            bool found = false;
            for (Annotation& a : copy.annotations)
                if (a.id == drag_.id) {
                    a = drag_.original.dragging(drag_.handle, p, isShift(mods));
                    found = true;
                }
            if (found) editDocument(std::move(copy));
            break;
        }
        case DragKind::marquee: {
            drag_.current = p;
            std::unordered_set<Uuid> selection = drag_.base;
            const Rect r(std::min(drag_.start.x, p.x), std::min(drag_.start.y, p.y), std::fabs(drag_.start.x - p.x),
                         std::fabs(drag_.start.y - p.y));
            for (const Uuid& id : model_->doc().items(r)) selection.insert(id);
            model_->setSelection(std::move(selection));
            break;
        }
        case DragKind::cropResize:
            model_->setCropDraft(SelectionGeometry::resize(
                drag_.originalRect, drag_.box, snapCrop(p, isControl(mods)), model_->effectiveCropRatio(),
                std::max(4 / zoomValue_, 1.0), Rect(-1000000, -1000000, 2000000, 2000000)));
            break;
        case DragKind::cropMove:
            model_->setCropDraft(drag_.originalRect.offsetBy(p.x - drag_.start.x, p.y - drag_.start.y));
            break;
        case DragKind::cropNew:
            model_->setCropDraft(SelectionGeometry::dragRect(drag_.start, snapCrop(p, isControl(mods)),
                                                             model_->effectiveCropRatio(), isShift(mods), false));
            break;
    }
    update();
}

void EditorCanvasView::pointerUp(Point v) {
    if (!dragging()) return;
    const Drag ended = std::move(drag_);
    drag_ = Drag{};
    switch (ended.kind) {
        case DragKind::pan:
            applyToolCursor(v);
            invalidateCursors();
            break;
        case DragKind::create:
            if (const auto& draft = model_->draft()) {
                Annotation d = *draft;
                model_->setDraft(std::nullopt);
                commitDraft(std::move(d));
            }
            model_->setDraft(std::nullopt);
            break;
        case DragKind::move:
        case DragKind::handle:
            model_->endGesture();
            if (redrawAfterGesture_) {
                redrawAfterGesture_ = false;
                redraw();
            }
            break;
        case DragKind::cropNew:
            if (const auto& draft = model_->cropDraft();
                draft && (draft->width() * zoomValue_ < 4 || draft->height() * zoomValue_ < 4)) {
                const AnnotationDocument& doc = model_->doc();
                model_->setCropDraft(doc.crop ? *doc.crop : doc.imageRect());
            }
            break;
        default:
            break;
    }
    if (fitting_) applyFit();
    update();
}

// MARK: drafts and commits

std::optional<Annotation> EditorCanvasView::makeDraft(Point a, Point b, bool shift, bool option) const {
    const std::optional<AnnotationKind> kind = EditorTools::kind(model_->tool());
    if (!kind) return std::nullopt;
    const AnnotationStyle style = model_->style(*kind);
    Annotation item(Uuid::random(), *kind, Rect(), {}, std::nullopt, 0, style);
    switch (*kind) {
        case AnnotationKind::rectangle:
        case AnnotationKind::filledRectangle:
        case AnnotationKind::ellipse:
        case AnnotationKind::blur:
        case AnnotationKind::spotlight:
            item.rect = SelectionGeometry::dragRect(a, b, SelectionRatio::free, shift, option);
            return item;
        case AnnotationKind::line:
        case AnnotationKind::arrow:
            if (shift) b = AnnotationGeometry::constrain45(a, b);
            item.points = {a, b};
            if (*kind == AnnotationKind::arrow) item.control = AnnotationGeometry::defaultControl(a, b, style.arrowShape);
            return item;
        case AnnotationKind::pen:
        case AnnotationKind::highlighter: {
            const auto& current = model_->draft();
            if (current && current->kind == *kind) {
                // The same stroke grows: keep its id, so the draft stays one item.
                item.id = current->id;
                item.points = current->points;
            } else {
                item.points = {a};
            }
            if (item.points.empty() || distance(item.points.back(), b) >= 1 / zoomValue_) item.points.push_back(b);
            return item;
        }
        case AnnotationKind::counter: {
            const double d = style.fontSize, r = d / 2;
            if (shift) b = AnnotationGeometry::constrain45(a, b);
            item.rect = Rect(a.x - r, a.y - r, d, d);
            if (distance(a, b) > r + 4) item.points = {b};
            item.number = model_->doc().nextCounterNumber();
            return item;
        }
        case AnnotationKind::stamp: {
            const Size natural = EditorAnnotationDrawing::stampSize(model_->stamp(), 40);
            Rect rect = SelectionGeometry::dragRect(a, b, SelectionRatio(natural.width, natural.height), false, false);
            if (rect.width() < 6 / zoomValue_)
                rect = Rect(a.x - natural.width / 2, a.y - natural.height / 2, natural.width, natural.height);
            return model_->makeStamp(rect);
        }
        case AnnotationKind::text:
        case AnnotationKind::image:
            return std::nullopt;
    }
    return std::nullopt;
}

void EditorCanvasView::commitDraft(Annotation d) {
    const double z = zoomValue_;
    switch (d.kind) {
        case AnnotationKind::line:
        case AnnotationKind::arrow:
            if (d.points.size() != 2 || !(distance(d.points[0], d.points[1]) > 3 / z)) return;
            break;
        case AnnotationKind::pen:
            d.points = AnnotationGeometry::smooth(AnnotationGeometry::simplify(d.points, 0.5 / z), 2);
            break;
        case AnnotationKind::highlighter: {
            std::optional<HighlightBar> bar;
            if (model_->prefs().highlighterTextFit && model_->textWords())
                bar = AnnotationGeometry::fitHighlight(d.points, *model_->textWords());
            if (bar) {
                d.points = {bar->start, bar->end};
                d.style.width = bar->width;
            } else if (auto straight = AnnotationGeometry::straightened(d.points)) {
                d.points = *straight;
            } else {
                d.points = AnnotationGeometry::simplify(d.points, 0.6 / z);
            }
            break;
        }
        case AnnotationKind::rectangle:
        case AnnotationKind::filledRectangle:
        case AnnotationKind::ellipse:
        case AnnotationKind::blur:
        case AnnotationKind::spotlight:
            if (!(d.rect.width() > 3 / z && d.rect.height() > 3 / z)) return;
            break;
        default:
            break;
    }
    model_->add({d}, true);
}

Point EditorCanvasView::snapCrop(Point p, bool cmd) const {
    if (!model_->prefs().cropSnapping || cmd || !model_->effectiveCropRatio().isFree()) return p;
    const double t = 7 / zoomValue_;
    const AnnotationDocument& doc = model_->doc();
    std::vector<double> xs{0, doc.imageSize.width}, ys{0, doc.imageSize.height};
    if (const auto& lines = model_->edgeLines()) {
        xs.insert(xs.end(), lines->xs.begin(), lines->xs.end());
        ys.insert(ys.end(), lines->ys.begin(), lines->ys.end());
    }
    auto snap = [t](double value, const std::vector<double>& candidates) {
        double best = value, bestDistance = INFINITY;
        for (double c : candidates)
            if (std::fabs(c - value) < bestDistance) {
                bestDistance = std::fabs(c - value);
                best = c;
            }
        return bestDistance <= t ? best : value;
    };
    return {snap(p.x, xs), snap(p.y, ys)};
}

// MARK: cursors

QCursor EditorCanvasView::baselineCursor() const {
    if (spaceDown_) return Qt::OpenHandCursor;
    switch (model_->tool()) {
        case EditorTool::text:
            return Qt::IBeamCursor;
        case EditorTool::select:
            return Qt::ArrowCursor;
        default:
            return Qt::CrossCursor;
    }
}

QCursor EditorCanvasView::cursorAt(Point v) const {
    if (spaceDown_) return Qt::OpenHandCursor;
    if (drag_.kind == DragKind::pan || drag_.kind == DragKind::move) return Qt::ClosedHandCursor;
    const EditorTool tool = model_->tool();
    if (tool == EditorTool::crop) {
        if (const auto& draft = model_->cropDraft()) {
            const Rect r = viewRect(*draft);
            if (auto h = SelectionGeometry::handle(v, r, 7)) return resizeCursor(*h);
            return r.standardized().contains(v) ? QCursor(Qt::OpenHandCursor) : QCursor(Qt::CrossCursor);
        }
        return baselineCursor();
    }
    if (auto hit = handleHit(v)) {
        const AnnotationHandle& handle = hit->second;
        if (handle.kind == AnnotationHandle::Kind::resize) return resizeCursor(handle.box);
        return Qt::PointingHandCursor;
    }
    const Annotation* hit = model_->doc().hit(documentPoint(v), 4 / zoomValue_);
    if (!hit) return baselineCursor();
    if (tool != EditorTool::select && !model_->selection().count(hit->id)) return baselineCursor();
    return Qt::OpenHandCursor;
}

void EditorCanvasView::applyToolCursor(std::optional<Point> at) {
    if (!isVisible()) return;
    if (!viewBounds().contains(pointer_) && !(pointer_ == Point{0, 0})) return;
    setCursor(cursorAt(at.value_or(pointer_)));
}

void EditorCanvasView::invalidateCursors() {
    setCursor(baselineCursor());
    if (underMouse()) applyToolCursor();
}

}  // namespace capture::app
