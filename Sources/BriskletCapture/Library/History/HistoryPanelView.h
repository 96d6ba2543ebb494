#pragma once
// The content of the history panel: the header (kind pills, "전체 보기"/"간단히 보기", pin and
// close), the search row of the expanded panel (search field, time filter), the cards (a strip
// while collapsed, a grid while expanded) or the empty state, the selection footer, and the
// transient notice at the bottom. Its surface is painted glass ("hud") or the window colour with
// a hairline edge ("solid") in a 16-point rounded shape; dragging its empty background moves the
// window. It keeps no state but the search field's focus: everything comes from the model and
// the library, every control calls the model.
//
//   auto* view = new HistoryPanelView(model, thumbnails);
//   view->refresh();   // after model or library changes (the controller coalesces them)
//
// Thread: main.

#include <QPixmap>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "BriskletCapture/Library/History/HistoryCardArea.h"
#include "BriskletCapture/Library/History/HistoryPanelModel.h"
#include "BriskletCapture/Library/MediaThumbnail.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace capture::app {

class HistoryPanelView : public QWidget {
public:
    // The empty state's message: the history still opening (or being recovered) first, then an
    // open error, then the filter's and the search's, then whether recording is on.
    static std::string emptyMessage(bool opening, bool openError, size_t recordCount, bool expanded,
                                    const std::string& appliedQuery, bool enabled);
    // The footer's count: "N개 선택됨" with a selection, else "N개".
    static std::string footerText(size_t shown, size_t selected);

    HistoryPanelView(std::shared_ptr<HistoryPanelModel> model, MediaThumbnail::Services thumbnails,
                     QWidget* parent = nullptr);

    void refresh();

    // The parts, for the window's keys and for tests.
    QLineEdit* searchField() const { return search_; }
    bool searchFocused() const;
    HistoryCardArea* cardArea() const { return cards_; }
    QWidget* emptyState() const { return empty_; }
    QString emptyText() const;
    QString footerLabel() const;
    std::vector<QAbstractButton*> footerButtons() const;
    std::vector<QAbstractButton*> kindPills() const { return pills_; }
    QAbstractButton* expandButton() const;
    QAbstractButton* pinButton() const;
    QAbstractButton* closeButton() const;
    QString noticeText() const;
    // The notice capsule's fade, 0…1; 0 when hidden.
    double noticeOpacity() const;
    bool solidSurface() const { return solid_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildHeader();
    void buildSearchRow();
    void buildFooter();
    void updateFooter(const std::vector<HistoryRecord>& shown);
    void placeNotice();

    std::shared_ptr<HistoryPanelModel> model_;
    QWidget* header_ = nullptr;
    std::vector<QAbstractButton*> pills_;
    QPushButton* expand_ = nullptr;
    QToolButton* pin_ = nullptr;
    QToolButton* close_ = nullptr;
    QWidget* searchRow_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* clearSearch_ = nullptr;
    std::vector<QAbstractButton*> times_;
    QStackedWidget* content_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    HistoryCardArea* cards_ = nullptr;
    QWidget* footer_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QPushButton* revealButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QLabel* notice_ = nullptr;
    bool solid_ = false;
    // The surface as last painted, at the device's pixels: the large antialiased fills of the
    // glass would otherwise be redone at every keystroke and scroll frame.
    QPixmap surface_;
    QString surfaceKey_;
    int focusRequest_ = 0;
    std::optional<Uuid> focus_;
};

}  // namespace capture::app
