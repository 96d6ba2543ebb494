#pragma once
// The scrolling area of the history panel's cards: one row that scrolls sideways (the collapsed
// strip, 10 points between cards) or a grid of adaptive columns that scrolls down (12 points
// apart, columns between the card width less 12, at least 120, and the card width plus 20). Only
// the cards in or near the visible part exist; they are kept per record and reused, never rebuilt
// under the pointer. In the grid a press between or below the cards clears the selection.
//
// Thread: main.

#include <QScrollArea>
#include <memory>
#include <unordered_map>
#include <vector>

#include "BriskletCapture/Library/History/HistoryCardView.h"
#include "BriskletCapture/Library/History/HistoryPanelModel.h"
#include "BriskletCapture/Library/MediaThumbnail.h"

namespace capture::app {

class HistoryCardArea : public QScrollArea {
public:
    enum class Mode { strip, grid };

    HistoryCardArea(std::shared_ptr<HistoryPanelModel> model, MediaThumbnail::Services thumbnails,
                    QWidget* parent = nullptr);

    // The list is shared with the model, never copied.
    void setRecords(std::shared_ptr<const std::vector<HistoryRecord>> records, Mode mode, double scale);
    // Rereads selection and missing files of the cards that exist.
    void refreshCards();
    // Scrolls the least that shows the record's card.
    void reveal(const Uuid& id);

    int columnCount() const { return columns_; }
    // The cards that exist now, in no order.
    std::vector<HistoryCardView*> cards() const;
    HistoryCardView* card(const Uuid& id) const;
    // Where the record at `index` sits in the scrolled content.
    QRect cardRect(size_t index) const;

    // Whether the cards hold the keyboard, reached by it: the focused card then shows a ring.
    bool showsKeyboardFocus() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    class Canvas;
    void relayout();
    void place();

    std::shared_ptr<HistoryPanelModel> model_;
    MediaThumbnail::Services thumbnails_;
    Canvas* canvas_;
    std::shared_ptr<const std::vector<HistoryRecord>> list_ = std::make_shared<const std::vector<HistoryRecord>>();
    const std::vector<HistoryRecord>& records() const { return *list_; }
    Mode mode_ = Mode::strip;
    Size card_{150, 94};
    double scale_ = 1;
    int columns_ = 1;
    double columnWidth_ = 150;
    std::unordered_map<Uuid, HistoryCardView*> shown_;
    std::vector<HistoryCardView*> spare_;
};

}  // namespace capture::app
