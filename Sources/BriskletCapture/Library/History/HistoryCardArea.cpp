#include "BriskletCapture/Library/History/HistoryCardArea.h"
#include "BriskletCapture/Widgets/FocusRing.h"
#include "BriskletCapture/Widgets/Theme.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "BriskletCapture/Library/MediaLibrary.h"
#include "CaptureCore/History/HistoryNavigation.h"
#include "CaptureCore/History/HistoryPanelLayout.h"

namespace capture::app {

namespace {
constexpr int kCaption = 4 + 30;
constexpr int kStripSpacing = 10;
constexpr int kGridSpacing = 12;
constexpr int kGridBottom = 4;
}  // namespace

class HistoryCardArea::Canvas : public QWidget {
public:
    explicit Canvas(HistoryCardArea* area) : area_(area) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // Only the grid clears the selection on a press beside the cards.
        if (area_->mode_ != Mode::grid || e->button() != Qt::LeftButton) {
            e->ignore();
            return;
        }
        HistorySelection cleared = area_->model_->selection();
        cleared.select(std::nullopt);
        area_->model_->setSelection(cleared);
    }

private:
    HistoryCardArea* area_;
};

HistoryCardArea::HistoryCardArea(std::shared_ptr<HistoryPanelModel> model,
                                 MediaThumbnail::Services thumbnails, QWidget* parent)
    : QScrollArea(parent), model_(std::move(model)), thumbnails_(std::move(thumbnails)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    canvas_ = new Canvas(this);
    canvas_->setAutoFillBackground(false);
    setWidget(canvas_);
    // The panel's surface shows through.
    for (QWidget* w : {static_cast<QWidget*>(this), viewport(), static_cast<QWidget*>(canvas_)}) {
        Theme::tint(w, QPalette::Window, [](const QPalette&) { return QColor(Qt::transparent); });
        Theme::tint(w, QPalette::Base, [](const QPalette&) { return QColor(Qt::transparent); });
    }
}

void HistoryCardArea::setRecords(std::shared_ptr<const std::vector<HistoryRecord>> records, Mode mode,
                                 double scale) {
    list_ = records ? std::move(records) : std::make_shared<const std::vector<HistoryRecord>>();
    const std::vector<HistoryRecord>& list = *list_;
    mode_ = mode;
    scale_ = scale;
    card_ = mode == Mode::strip ? HistoryPanelLayout::stripCard(scale) : HistoryPanelLayout::gridCard(scale);
    const double minColumn = HistoryPanelLayout::minimumColumnWidth(scale);
    const double maxColumn = HistoryPanelLayout::maximumColumnWidth(scale);
    if (mode == Mode::strip) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        columns_ = std::max<int>(1, static_cast<int>(list.size()));
        columnWidth_ = card_.width;
    } else {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        const double width = viewport()->width();
        columns_ =
            std::max(1, static_cast<int>(std::floor((width + kGridSpacing) / (minColumn + kGridSpacing))));
        columnWidth_ = std::clamp((width - (columns_ - 1) * kGridSpacing) / columns_, minColumn, maxColumn);
    }
    relayout();
}

void HistoryCardArea::relayout() {
    const int cardHeight = int(card_.height) + kCaption;
    if (mode_ == Mode::strip) {
        const int n = static_cast<int>(records().size());
        canvas_->resize(
            std::max(viewport()->width(), n * int(card_.width) + std::max(0, n - 1) * kStripSpacing),
            cardHeight);
    } else {
        const int rows = (static_cast<int>(records().size()) + columns_ - 1) / columns_;
        canvas_->resize(viewport()->width(),
                        std::max(viewport()->height(),
                                 rows * cardHeight + std::max(0, rows - 1) * kGridSpacing + kGridBottom));
    }
    place();
}

bool HistoryCardArea::showsKeyboardFocus() const {
    return FocusRing::shown(this);
}

void HistoryCardArea::focusInEvent(QFocusEvent* event) {
    QScrollArea::focusInEvent(event);
    // Reached by Tab with no card focused, the arrows and Return start from the first card.
    if ((event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) &&
        !model_->selection().focus && !records().empty())
        model_->move(HistoryNavigation::Direction::right);
    for (HistoryCardView* c : cards()) c->update();
}

void HistoryCardArea::focusOutEvent(QFocusEvent* event) {
    QScrollArea::focusOutEvent(event);
    for (HistoryCardView* c : cards()) c->update();
}

QRect HistoryCardArea::cardRect(size_t index) const {
    const int w = int(card_.width), h = int(card_.height) + kCaption;
    if (mode_ == Mode::strip) return QRect(int(index) * (w + kStripSpacing), 0, w, h);
    const int row = int(index) / columns_, column = int(index) % columns_;
    const int x = int(std::lround(column * (columnWidth_ + kGridSpacing) + (columnWidth_ - w) / 2));
    return QRect(std::max(0, x), row * (h + kGridSpacing), w, h);
}

void HistoryCardArea::place() {
    // The visible part of the canvas and one card's worth around it.
    const QRect visible(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(),
                        viewport()->height());
    const int w = int(card_.width), h = int(card_.height) + kCaption;
    const QRect wanted = visible.adjusted(-w, -h, w, h);
    size_t first = 0, last = records().size();
    if (mode_ == Mode::grid && !records().empty()) {
        const int rowHeight = h + kGridSpacing;
        const int firstRow = std::max(0, wanted.top() / rowHeight);
        const int lastRow = std::max(0, wanted.bottom() / rowHeight) + 1;
        first = std::min(records().size(), size_t(firstRow) * size_t(columns_));
        last = std::min(records().size(), size_t(lastRow) * size_t(columns_));
    }
    // The end of the list is in view: the library reads its next page of older entries. Queued,
    // since reading publishes a new list that lays this area out again. A strip that already
    // holds its number of cards needs no older entry: reading on for it took page after page of
    // years of history into memory for as long as the panel stayed open.
    const int64_t limit = model_->filter().limit;
    const bool full = limit > 0 && int64_t(records().size()) >= limit;
    if (last == records().size() && !full && model_->library().hasOlder())
        QMetaObject::invokeMethod(
            this, [this] { model_->library().loadOlder(); }, Qt::QueuedConnection);
    std::unordered_map<Uuid, HistoryCardView*> next;
    std::vector<size_t> needed;
    for (size_t i = first; i < last; ++i) {
        if (!cardRect(i).intersects(wanted)) continue;
        needed.push_back(i);
        if (auto it = shown_.find(records()[i].id()); it != shown_.end()) {
            next.emplace(it->first, it->second);
            shown_.erase(it);
        }
    }
    for (auto& [id, view] : shown_) {
        view->hide();
        spare_.push_back(view);
    }
    shown_.clear();
    for (size_t i : needed) {
        const HistoryRecord& record = records()[i];
        HistoryCardView* view = nullptr;
        if (auto it = next.find(record.id()); it != next.end()) {
            view = it->second;
        } else if (!spare_.empty()) {
            view = spare_.back();
            spare_.pop_back();
            next.emplace(record.id(), view);
        } else {
            view = new HistoryCardView(model_, thumbnails_, canvas_);
            next.emplace(record.id(), view);
        }
        view->setRecord(record, card_);
        view->move(cardRect(i).topLeft());
        view->show();
    }
    shown_ = std::move(next);
}

void HistoryCardArea::refreshCards() {
    for (auto& [id, view] : shown_) view->refresh();
}

void HistoryCardArea::reveal(const Uuid& id) {
    for (size_t i = 0; i < records().size(); ++i) {
        if (records()[i].id() != id) continue;
        const QRect r = cardRect(i);
        ensureVisible(r.center().x(), r.center().y(), r.width() / 2, r.height() / 2);
        return;
    }
}

std::vector<HistoryCardView*> HistoryCardArea::cards() const {
    std::vector<HistoryCardView*> views;
    for (const auto& [id, view] : shown_) views.push_back(view);
    return views;
}

HistoryCardView* HistoryCardArea::card(const Uuid& id) const {
    auto it = shown_.find(id);
    return it == shown_.end() ? nullptr : it->second;
}

void HistoryCardArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    if (mode_ == Mode::grid) {
        // The column count follows the width.
        setRecords(list_, mode_, scale_);
    } else {
        relayout();
    }
}

void HistoryCardArea::wheelEvent(QWheelEvent* event) {
    // The strip scrolls sideways; an ordinary wheel turns only up and down.
    const QPoint turn = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
    if (mode_ == Mode::strip && std::abs(turn.y()) > std::abs(turn.x())) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - turn.y());
        event->accept();
        return;
    }
    QScrollArea::wheelEvent(event);
}

void HistoryCardArea::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    place();
}

}  // namespace capture::app
