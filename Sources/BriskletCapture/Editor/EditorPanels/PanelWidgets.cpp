#include "BriskletCapture/Editor/EditorPanels/PanelWidgets.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

#include "BriskletCapture/Widgets/FocusRing.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app::PanelWidgets {

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    Theme::tint(label, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    return label;
}

Built checkBox(const QString& title, std::function<bool()> get, std::function<void(bool)> set, QWidget* parent) {
    auto* box = new QCheckBox(title, parent);
    QObject::connect(box, &QCheckBox::toggled, box, [set](bool on) { set(on); });
    auto refresh = [box, get] {
        const QSignalBlocker quiet(box);
        box->setChecked(get());
    };
    refresh();
    return {box, refresh};
}

Built segmented(const QString& accessibleName, const std::vector<Item>& items, std::function<int()> get,
                std::function<void(int)> set, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setAccessibleName(accessibleName);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* group = new QButtonGroup(box);
    group->setExclusive(true);
    for (int i = 0; i < int(items.size()); ++i) {
        auto* b = new QToolButton(box);
        b->setCheckable(true);
        if (!items[size_t(i)].symbol.empty()) {
            SymbolIcons::setIcon(b, items[size_t(i)].symbol, 14, [](const QPalette& p) { return Theme::primary(p); });
            b->setAccessibleName(items[size_t(i)].help.isEmpty() ? QString::fromStdString(items[size_t(i)].symbol)
                                                                  : items[size_t(i)].help);
        } else {
            b->setText(items[size_t(i)].text);
        }
        if (!items[size_t(i)].help.isEmpty()) b->setToolTip(items[size_t(i)].help);
        group->addButton(b, i);
        row->addWidget(b);
    }
    QObject::connect(group, &QButtonGroup::idClicked, box, [set](int id) { set(id); });
    auto refresh = [group, get] {
        const QSignalBlocker quiet(group);
        if (QAbstractButton* b = group->button(get())) b->setChecked(true);
    };
    refresh();
    FocusRing::tabToChosen(group);
    return {box, refresh};
}

Built menu(const QString& title, bool hideTitle, const std::vector<Item>& items, std::function<int()> get,
           std::function<void(int)> set, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    if (!hideTitle) row->addWidget(new QLabel(title, box));
    auto* combo = new QComboBox(box);
    combo->setAccessibleName(title);
    if (hideTitle) combo->setToolTip(title);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const Item& item : items) combo->addItem(item.text);
    row->addWidget(combo);
    QObject::connect(combo, &QComboBox::activated, box, [set](int index) { set(index); });
    auto refresh = [combo, get] {
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(get());
    };
    refresh();
    return {box, refresh};
}

}  // namespace capture::app::PanelWidgets
