#pragma once
// BriskletCapture/Editor/EditorPanels: the controls the side panel and option bar are made of.
// Small controls the option bar is built from, each with the function that shows the model's
// value again without writing it: check boxes, segmented pickers, pop-up menus and secondary
// labels. Thread: main.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QButtonGroup;

namespace capture::app::PanelWidgets {

struct Built {
    QWidget* widget;
    std::function<void()> refresh;
};

// One choice of a picker: a text, or a symbol with a help text.
struct Item {
    Item(QString text = {}, std::string symbol = {}, QString help = {})
        : text(std::move(text)), symbol(std::move(symbol)), help(std::move(help)) {}
    QString text;
    std::string symbol;
    QString help;
};

QLabel* secondaryLabel(const QString& text, QWidget* parent);
Built checkBox(const QString& title, std::function<bool()> get, std::function<void(bool)> set, QWidget* parent);
// Segmented: one checkable button per item, exactly one checked.
Built segmented(const QString& accessibleName, const std::vector<Item>& items, std::function<int()> get,
                std::function<void(int)> set, QWidget* parent);
// A pop-up menu, with its title shown before it unless `hideTitle`.
Built menu(const QString& title, bool hideTitle, const std::vector<Item>& items, std::function<int()> get,
           std::function<void(int)> set, QWidget* parent);

}  // namespace capture::app::PanelWidgets
