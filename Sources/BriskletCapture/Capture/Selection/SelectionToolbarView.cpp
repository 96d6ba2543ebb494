#include "BriskletCapture/Capture/Selection/SelectionToolbarView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

namespace {

QColor white(double alpha) {
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

std::string whole(double v) {
    return std::to_string(static_cast<long long>(std::llround(v)));
}

QString qtext(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A thin vertical line between groups.
QWidget* divider(double height, double alpha, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedSize(1, int(height));
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(
        QStringLiteral("background: rgba(255,255,255,%1);").arg(int(std::lround(alpha * 255))));
    return line;
}

// A pill whose label is the action's symbol over its short title and key badge.
class ActionButton : public HoverPillButton {
public:
    ActionButton(const ToolbarButtonSetting& button, bool primary, QWidget* parent)
        : HoverPillButton({}, {}, parent) {
        setActive(primary);
        setDarkSurface(true);
        setCornerRadius(10);
        setPadding(QMargins(5, 5, 5, 5));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(5, 5, 5, 5);
        column->setSpacing(3);
        auto* symbol = new QLabel(this);
        symbol->setPixmap(SymbolIcons::pixmap(ToolbarButtonSetting::symbol(button.action), 16, Qt::white,
                                              devicePixelRatioF()));
        symbol->setAlignment(Qt::AlignCenter);
        column->addWidget(symbol, 0, Qt::AlignHCenter);
        auto* row = new QHBoxLayout;
        row->setSpacing(3);
        auto* title = new QLabel(qtext(ToolbarButtonSetting::shortTitle(button.action)), this);
        title->setFont(Theme::systemFont(10, QFont::Medium));
        title->setStyleSheet(QStringLiteral("color: white;"));
        row->addWidget(title);
        if (!button.letter.empty()) {
            auto* badge = new QLabel(QString::fromStdString(button.letter), this);
            QFont font = Theme::systemFont(8.5, QFont::Bold);
            badge->setFont(font);
            badge->setStyleSheet(
                primary ? QStringLiteral("color: white; background: rgba(255,255,255,56);"
                                         "border-radius: 3px; padding: 0px 3px;")
                        : QStringLiteral("color: rgba(255,255,255,166); background: "
                                         "rgba(255,255,255,31); border-radius: 3px; padding: 0px 3px;"));
            badge->setObjectName(QStringLiteral("badge"));
            row->addWidget(badge);
        }
        column->addLayout(row);
        column->setAlignment(row, Qt::AlignHCenter);
        for (QLabel* label : findChildren<QLabel*>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);
        setToolTip(QString::fromStdString(SelectionToolbarView::helpText(button)));
        setAccessibleName(qtext(ToolbarButtonSetting::title(button.action)));
    }

    QSize sizeHint() const override {
        QSize size = layout() ? layout()->sizeHint() : QSize();
        return QSize(std::max(size.width(), 46 + 10), size.height());
    }
};

}  // namespace

std::vector<SelectionToolbarView::MenuItem> SelectionToolbarView::menuItems(
    const SelectionRatio& ratio, const std::optional<Size>& fixed, const std::vector<Size>& presets,
    const std::vector<Size>& customSizes) {
    std::vector<MenuItem> items;
    for (const SelectionRatio& r : SelectionRatio::presets) {
        const bool marked = r == ratio && !fixed;
        items.push_back({(marked ? "✓ " : "") + r.label(), SizeChoice::ofRatio(r)});
    }
    items.push_back({"가로·세로 바꾸기", SizeChoice::flip()});
    items.push_back({{}, std::nullopt, true});
    std::vector<Size> sizes = presets;
    sizes.insert(sizes.end(), customSizes.begin(), customSizes.end());
    for (const Size& s : sizes) {
        const bool marked = fixed && *fixed == s;
        items.push_back(
            {(marked ? "✓ " : "") + whole(s.width) + " × " + whole(s.height), SizeChoice::ofFixed(s)});
    }
    if (fixed) items.push_back({"고정 크기 해제", SizeChoice::ofFixed(std::nullopt)});
    items.push_back({"지금 크기 저장", SizeChoice::saveCurrent()});
    return items;
}

std::string SelectionToolbarView::menuLabel(const SelectionRatio& ratio, const std::optional<Size>& fixed) {
    if (fixed) return whole(fixed->width) + "×" + whole(fixed->height);
    return ratio.label();
}

int SelectionToolbarView::group(Action action) {
    switch (action) {
        case Action::screenshot:
        case Action::copy:
        case Action::save:
        case Action::pin:
            return 0;
        case Action::edit:
        case Action::ocr:
            return 1;
        case Action::record:
        case Action::gif:
        case Action::scroll:
            return 2;
        case Action::upload:
            return 3;
    }
    return 0;
}

bool SelectionToolbarView::dividerBefore(const std::vector<ToolbarButtonSetting>& buttons, size_t index) {
    return index > 0 && index < buttons.size() &&
           group(buttons[index - 1].action) != group(buttons[index].action);
}

std::string SelectionToolbarView::helpText(const ToolbarButtonSetting& button) {
    std::string title(ToolbarButtonSetting::title(button.action));
    if (button.letter.empty()) return title;
    return title + " (" + button.letter + ")";
}

SelectionToolbarView::SelectionToolbarView(Fields fields, QWidget* parent)
    : QWidget(parent), fields_(std::move(fields)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(4);

    menuButton_ = new QToolButton(this);
    menuButton_->setAutoRaise(true);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    menuButton_->setIcon(QIcon(SymbolIcons::pixmap("aspectratio", 12, white(0.92), devicePixelRatioF())));
    menuButton_->setText(QString::fromStdString(menuLabel(fields_.ratio, fields_.fixed)));
    menuButton_->setFont(Theme::systemFont(11, QFont::Medium));
    menuButton_->setToolTip(QString::fromUtf8(kMenuHelp));
    menuButton_->setStyleSheet(QStringLiteral(
        "QToolButton { color: rgba(255,255,255,235); background: rgba(255,255,255,26); border: none;"
        " border-radius: 8px; padding: 5px 8px; } QToolButton::menu-indicator { image: none; width: 0px; }"));
    menu_ = new QMenu(menuButton_);
    for (const MenuItem& item :
         menuItems(fields_.ratio, fields_.fixed, fields_.presets, fields_.customSizes)) {
        if (item.divider) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(QString::fromStdString(item.title));
        const SizeChoice choice = *item.choice;
        // Choosing rebuilds the bar, this menu included: run it once the menu has closed.
        QObject::connect(action, &QAction::triggered, this, [this, choice] {
            QMetaObject::invokeMethod(
                this,
                [choose = fields_.choose, choice] {
                    if (choose) choose(choice);
                },
                Qt::QueuedConnection);
        });
    }
    menuButton_->setMenu(menu_);
    row->addWidget(menuButton_);
    row->addSpacing(2);
    row->addWidget(divider(24, 0.18, this));

    for (size_t p = 0; p < fields_.buttons.size(); ++p) {
        const ToolbarButtonSetting& setting = fields_.buttons[p];
        if (dividerBefore(fields_.buttons, p)) {
            row->addSpacing(2);
            row->addWidget(divider(20, 0.14, this));
            row->addSpacing(2);
            ++dividers_;
        }
        auto* button = new ActionButton(setting, p == 0, this);
        const Action action = setting.action;
        QObject::connect(button, &QAbstractButton::clicked, this, [this, action] {
            // Performing ends the session, which closes and deletes this bar.
            QMetaObject::invokeMethod(
                this,
                [perform = fields_.perform, action] {
                    if (perform) perform(action);
                },
                Qt::QueuedConnection);
        });
        row->addWidget(button);
        buttons_.push_back(button);
    }
    adjustSize();
}

void SelectionToolbarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    LiquidGlass style;
    style.darkTint = true;
    GlassEnvironment environment = GlassEnvironment::of(this);
    environment.dark = true;
    paintLiquidGlass(painter,
                     GlassShape::rounded(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius), style,
                     environment);
}

}  // namespace capture::app
