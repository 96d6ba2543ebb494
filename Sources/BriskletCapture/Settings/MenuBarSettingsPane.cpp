#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "BriskletCapture/Services/ActionRegistry.h"
#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Shell/MenuBarIcon.h"
#include "BriskletCapture/Widgets/SettingsCard.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/ToggleSwitch.h"
#include "CaptureCore/Shared/MenuOrder.h"

namespace capture::app {

using namespace SettingsBlocks;

const std::vector<std::pair<std::string, std::string>>& MenuBarSettingsPane::symbolChoices() {
    static const std::vector<std::pair<std::string, std::string>> choices = {
        {"camera.viewfinder", "기본"}, {"camera.aperture", "조리개"}, {"viewfinder", "뷰파인더"},
        {"rectangle.dashed", "점선 상자"}, {"scissors", "가위"}};
    return choices;
}

const std::vector<std::string>& MenuBarSettingsPane::excludedIds() {
    static const std::vector<std::string> ids = {"record.pause",  "record.stop",     "record.restart",
                                                 "record.delete", "card.editLatest", "card.restoreClosed"};
    return ids;
}

MenuBarSettingsPane::MenuBarSettingsPane(CaptureSettingsView& view) : view_(view) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* icon = new SettingsCard(QStringLiteral("아이콘"));
    showIcon_ = new ToggleSwitch(QStringLiteral("트레이 아이콘 표시"));
    showIcon_->setCheckable(true);
    connect(showIcon_, &QAbstractButton::clicked, this,
            [this](bool on) { view_.store().update([on](CapturePreferences& p) { p.showMenuBarIcon = on; }); });
    icon->addRow(showIcon_);
    icon->addRow(caption(QStringLiteral("아이콘을 숨겨도 단축키는 동작해요. 앱을 다시 열면 이 설정 창이 열려요.")));
    auto* controls = new QWidget;
    auto* controlRow = new QHBoxLayout(controls);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(8);
    symbol_ = menuControl(QStringLiteral("기본"));
    controlRow->addWidget(symbol_);
    auto* choose = new QPushButton(QStringLiteral("내 PNG 이미지 고르기…"));
    choose_ = choose;
    connect(choose, &QPushButton::clicked, this, [this] {
        const auto& pick = view_.services().chooseMenuBarIcon;
        const bool chosen = pick ? pick(window()) : MenuBarIcon::choose(window());
        if (chosen) view_.store().update([](CapturePreferences& p) { p.menuBarSymbol = "custom"; });
        reload();  // the menu offers the new image even when the preferences stayed equal
    });
    controlRow->addWidget(choose);
    icon->addRow(settingRow(QStringLiteral("아이콘"), controls));
    column->addWidget(icon);

    auto* items = new SettingsCard(QStringLiteral("메뉴에 보일 항목과 순서"),
                                   QStringLiteral("캡처·녹화·도구 묶음 안에서 순서가 적용되며, 설정과 종료는 항상 맨 "
                                                  "아래에 있어요."));
    for (size_t i = 0; i < listed().size(); ++i) {
        Row row{};
        row.widget = new QWidget;
        row.widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);  // arrows at the trailing edge
        auto* layout = new QHBoxLayout(row.widget);
        layout->setContentsMargins(0, 0, 0, 0);
        row.toggle = new ToggleSwitch;
        row.toggle->setCheckable(true);
        layout->addWidget(row.toggle, 1);
        auto* up = new QToolButton;
        up->setIcon(SymbolIcons::icon("chevron.up"));
        up->setAutoRaise(true);
        up->setToolTip(QStringLiteral("위로"));
        auto* down = new QToolButton;
        down->setIcon(SymbolIcons::icon("chevron.down"));
        down->setAutoRaise(true);
        down->setToolTip(QStringLiteral("아래로"));
        row.up = up;
        row.down = down;
        layout->addWidget(up);
        layout->addWidget(down);
        // Rows are positional: each reads the id it shows at the moment it is used.
        connect(row.toggle, &QAbstractButton::clicked, this, [this, i](bool on) {
            if (i < shownIds_.size()) setShown(shownIds_[i], on);
        });
        connect(up, &QToolButton::clicked, this, [this, i] { move(i, -1); });
        connect(down, &QToolButton::clicked, this, [this, i] { move(i, +1); });
        items->addRow(row.widget);
        rows_.push_back(row);
    }
    auto* restore = new QPushButton(QStringLiteral("기본값 복원"));
    connect(restore, &QPushButton::clicked, this, [this] { restoreDefaults(); });
    auto* restoreRow = new QWidget;
    auto* restoreLayout = new QHBoxLayout(restoreRow);
    restoreLayout->setContentsMargins(0, 0, 0, 0);
    restoreLayout->addWidget(restore);
    restoreLayout->addStretch(1);
    items->addRow(restoreRow);
    column->addWidget(items);
}

std::vector<MenuBarSettingsPane::Listed> MenuBarSettingsPane::listed() const {
    const ActionRegistry& registry = view_.services().registry ? *view_.services().registry : ActionRegistry::shared();
    std::vector<Listed> actions;
    for (const AppAction& action : registry.actions()) {
        // A command whose feature is not built is in no menu, so there is nothing to order.
        if (!action.available) continue;
        const auto& excluded = excludedIds();
        if (std::find(excluded.begin(), excluded.end(), action.id) != excluded.end()) continue;
        actions.push_back({action.id, action.title, action.symbol});
    }
    return MenuOrder::sorted(actions, view_.store().preferences().menuOrder, [](const Listed& l) { return l.id; });
}

std::vector<std::string> MenuBarSettingsPane::rowIds() const { return shownIds_; }

void MenuBarSettingsPane::setShown(const std::string& id, bool shown) {
    SettingsStore& store = view_.store();
    store.update([&id](CapturePreferences& p) { std::erase(p.hiddenMenuItems, id); });
    if (!shown) store.update([&id](CapturePreferences& p) { p.hiddenMenuItems.push_back(id); });
}

void MenuBarSettingsPane::move(size_t row, long step) {
    const std::vector<std::string> order = MenuOrder::moving(shownIds_, static_cast<long>(row), step);
    view_.store().update([&order](CapturePreferences& p) { p.menuOrder = order; });
}

void MenuBarSettingsPane::restoreDefaults() {
    SettingsStore& store = view_.store();
    store.update([](CapturePreferences& p) { p.hiddenMenuItems.clear(); });
    store.update([](CapturePreferences& p) { p.menuOrder.clear(); });
}

void MenuBarSettingsPane::reload() {
    const CapturePreferences& prefs = view_.store().preferences();
    {
        const QSignalBlocker block(showIcon_);
        showIcon_->setChecked(prefs.showMenuBarIcon);
    }
    const bool custom = MenuBarIcon::custom(view_.services().supportFolder).has_value();
    QString label = QStringLiteral("기본");
    if (prefs.menuBarSymbol == "custom" && custom) {
        label = QStringLiteral("내 이미지");
    } else {
        for (const auto& [id, name] : symbolChoices())
            if (id == prefs.menuBarSymbol) {
                label = QString::fromStdString(name);
            }
    }
    symbol_->setText(label);
    std::vector<std::pair<QString, std::function<void()>>> items;
    for (const auto& [id, name] : symbolChoices()) {
        const std::string value = id;
        items.emplace_back(QString::fromStdString(name), [this, value] {
            view_.store().update([&value](CapturePreferences& p) { p.menuBarSymbol = value; });
        });
    }
    if (custom)
        items.emplace_back(QStringLiteral("내 이미지"), [this] {
            view_.store().update([](CapturePreferences& p) { p.menuBarSymbol = "custom"; });
        });
    symbol_->setItems(items);
    for (size_t i = 0; i < items.size() && i < symbolChoices().size(); ++i)
        symbol_->menu()->actions()[static_cast<qsizetype>(i)]->setIcon(SymbolIcons::icon(symbolChoices()[i].first));

    const std::vector<Listed> list = listed();
    shownIds_.clear();
    for (size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        row.widget->setVisible(i < list.size());
        if (i >= list.size()) continue;
        shownIds_.push_back(list[i].id);
        const QSignalBlocker block(row.toggle);
        row.toggle->setText(QString::fromStdString(list[i].title));
        row.toggle->setIcon(SymbolIcons::icon(list[i].symbol));
        const auto& hidden = prefs.hiddenMenuItems;
        row.toggle->setChecked(std::find(hidden.begin(), hidden.end(), list[i].id) == hidden.end());
        row.up->setEnabled(i > 0);
        row.down->setEnabled(i + 1 < list.size());
    }
}

}  // namespace capture::app
