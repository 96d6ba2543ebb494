#pragma once
// A titled group of settings: an optional header (title in the headline font, optional subtitle
// in the caption font, secondary colour) over a rounded, lightly filled and outlined body.
//
//   auto* card = new SettingsCard(QStringLiteral("저장"), QStringLiteral("캡처를 저장할 곳"));
//   card->addRow(folderPicker);

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace capture::app {

class SettingsCard : public QWidget {
public:
    // An empty title gives no header; an empty subtitle no subtitle line.
    explicit SettingsCard(const QString& title = {}, const QString& subtitle = {}, QWidget* parent = nullptr);

    // The body's column (spacing 11, padded 14): add rows here.
    QVBoxLayout* body() const { return bodyLayout_; }
    // A row at the leading edge in its own width; a divider (horizontal line), word-wrapping text
    // and a row whose horizontal size policy expands take the whole width.
    void addRow(QWidget* row);

    // The header parts, or nullptr when not shown.
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

private:
    class Body;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
};

}  // namespace capture::app
