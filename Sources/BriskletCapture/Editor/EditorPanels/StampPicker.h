#pragma once
// The panel from which the stamp tool's next stamp is chosen: the recent stamps (only when there
// are some), the badge texts, the symbols, an emoji search with its emoji, and an image file of the
// user's own. A tile chooses its stamp (EditorModel::chooseStamp: current stamp, stamp tool, the
// recent list) and closes the picker through `done`; the tile of the current stamp is highlighted
// in every section that holds it.
//
// Thread: main. The model outlives the picker.
//
// Usage: auto* picker = new StampPicker(model, [popup] { popup->hide(); });

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "CaptureCore/Editor/EditorModel.h"

class QGridLayout;
class QLineEdit;
class QPushButton;
class QToolButton;
class QLabel;

namespace capture::app {

class StampPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 8;

    StampPicker(std::shared_ptr<EditorModel> model, std::function<void()> done, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    QPushButton* imageButton() const { return imageButton_; }
    // The section titles shown, in order.
    QStringList sectionTitles() const;
    // The tiles of a section (by title), in order.
    std::vector<QToolButton*> tiles(const QString& section) const;
    // The stamp a tile chooses.
    static StampChoice choiceOf(const QToolButton* tile);

private:
    struct Section {
        QString title;
        QWidget* box = nullptr;
        QGridLayout* grid = nullptr;
        std::vector<QToolButton*> tiles;
    };
    Section& addSection(const QString& title);
    void fill(Section& section, const std::vector<StampChoice>& choices);
    QToolButton* tile(const StampChoice& choice, QWidget* parent);
    void searchChanged();

    std::shared_ptr<EditorModel> model_;
    std::function<void()> done_;
    std::vector<std::unique_ptr<Section>> sections_;
    Section* emojiSection_ = nullptr;
    QLineEdit* search_ = nullptr;
    QPushButton* imageButton_ = nullptr;
};

}  // namespace capture::app
