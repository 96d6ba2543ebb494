#pragma once
// One card of the history panel: the thumbnail of a record with its kind badge, a "파일 없음"
// label when the file is gone, the selection and hover outline, the hover bar of quick actions,
// the file name with its age, and the actions menu. The thumbnail takes the mouse through
// `HistoryCardMouse` (select on press, a held-back plain click on a selected card, double click,
// drag out, context menu). Everything it does is a call on the panel model.
//
// Updated in place: the panel keeps one card per shown record and hands it the record again.
//
//   auto* card = new HistoryCardView(model, services);
//   card->setRecord(record, {150, 94});
//
// Thread: main.

#include <QFontMetrics>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Library/History/HistoryCardMouse.h"
#include "BriskletCapture/Library/History/HistoryPanelModel.h"
#include "BriskletCapture/Library/MediaThumbnail.h"
#include "BriskletCapture/Widgets/Transition.h"
#include "CaptureCore/History/HistoryRecord.h"
#include "CaptureCore/Shared/Geometry.h"

class QGraphicsOpacityEffect;
class QLabel;
class QMenu;
class QToolButton;

namespace capture::app {

// Set on the widgets whose click makes the panel take the keyboard (the cards' thumbnails).
inline constexpr const char* kTakesKeyboard = "historyTakesKeyboard";

class HistoryCardView : public QWidget {
public:
    struct QuickAction {
        std::string symbol;
        std::string label;
        bool destructive = false;  // drawn red
    };

    // The badge of a kind: a video's length as "m:ss" (rounded, halves up), "동영상" without a
    // length, "GIF"; images and text have none.
    static std::optional<std::string> badgeText(const MediaItem& item);
    // The hover bar's actions for a kind: copy, edit, pin (images only), restore, delete.
    static std::vector<QuickAction> quickActions(MediaItem::Kind kind);

    HistoryCardView(std::shared_ptr<HistoryPanelModel> model, MediaThumbnail::Services thumbnails,
                    QWidget* parent = nullptr);

    void setRecord(const HistoryRecord& record, Size size);
    // Rereads the selection, the missing set and the age.
    void refresh();
    const HistoryRecord& record() const { return record_; }

    // The file name as the card shows it in `width` pixels: whole when it fits, else cut at its
    // start, so that the end that tells captures apart (their time) stays.
    static QString shownName(const QString& name, const QFontMetrics& metrics, int width);

    // For tests and the accessibility tree.
    bool hovered() const { return hovered_; }
    bool selected() const;
    // The card the arrows and Return act on while the cards hold the keyboard: it shows a ring.
    bool keyboardFocused() const;
    bool missing() const;
    QWidget* thumbnailArea() const;
    QWidget* hoverBar() const { return hoverBar_; }
    QString ageText() const;
    // The entries of the actions menu, as the card builds its menus.
    QMenu* buildMenu(QWidget* parent);
    HistoryCardMouse& mouse() { return mouse_; }

    void setHovered(bool hovered);
    // How far the hover look is in, 0…1 (it eases over 0.14 s).
    double hoverAmount() const;

private:
    void hoverStep();
    class Surface;
    void rebuildHoverBar();
    void runQuickAction(size_t index);
    void startDrag(const std::vector<MediaItem>& items);

    std::shared_ptr<HistoryPanelModel> model_;
    HistoryRecord record_;
    Size size_{150, 94};
    bool hovered_ = false;
    Transition hover_;
    FrameTicker ticker_;
    HistoryCardMouse mouse_;
    MediaThumbnail* thumbnail_;
    Surface* surface_;
    QWidget* hoverBar_;
    QGraphicsOpacityEffect* barFade_;
    QLabel* name_;
    QLabel* age_;
    QToolButton* menuButton_;
    std::optional<MediaItem::Kind> barKind_;
};

}  // namespace capture::app
