#pragma once
// The list of every global shortcut in effect, grouped as the command table groups them, followed
// by the keys that work inside the selection and on a card. A snapshot: the groups are taken when
// the sheet opens and later changes show only in the next sheet.

#include <QWidget>
#include <string>
#include <utility>
#include <vector>

namespace capture::app {

class GlobalShortcuts;

class ShortcutSheetView : public QWidget {
public:
    // (command title, key label)
    using Row = std::pair<std::string, std::string>;
    // (group title, rows)
    using Group = std::pair<std::string, std::vector<Row>>;

    static constexpr const char* kSelectionTitle = "선택 화면 안";
    static constexpr const char* kCardTitle = "카드 위에서";
    // The fixed keys of the selection overlay and of a card, in order.
    static const std::vector<Row>& selectionKeys();
    static const std::vector<Row>& cardKeys();

    // Every group of the table in order of first use, each with the rows of its commands that have
    // an effective shortcut (a group may be empty).
    static std::vector<Group> groups(const GlobalShortcuts& shortcuts);

    explicit ShortcutSheetView(std::vector<Group> groups, QWidget* parent = nullptr);

    const std::vector<Group>& groupData() const { return groups_; }
    // The section titles shown, in order: groups with rows, then the two fixed sections.
    std::vector<std::string> sectionTitles() const { return sections_; }

private:
    std::vector<Group> groups_;
    std::vector<std::string> sections_;
};

}  // namespace capture::app
