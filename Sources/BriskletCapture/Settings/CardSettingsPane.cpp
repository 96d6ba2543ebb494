#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Widgets/SettingsCard.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "BriskletCapture/Widgets/ToggleSwitch.h"

namespace capture::app {

using namespace SettingsBlocks;
using Place = CardSlotDiagram::Place;

namespace {

QString utf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The size slider moves in twentieths from 0.75 to 1.5; the sensitivity slider freely from 0.5
// to 2.0, in thousandths of its travel.
constexpr int kScaleSteps = 15;
constexpr int kSensitivitySteps = 1000;
double scaleAt(int step) { return (75 + 5 * step) / 100.0; }
double sensitivityAt(int step) { return 0.5 + 1.5 * step / kSensitivitySteps; }

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

}  // namespace

// MARK: slot diagram

std::vector<CardSlotDiagram::Chip> CardSlotDiagram::chips(const CardSlots& assigned) {
    std::vector<Chip> out;
    auto add = [&](Place place, CardAction action) {
        if (action != CardAction::none) out.push_back({place, action});
    };
    add(Place::topLeft, assigned.topLeft);
    out.push_back({Place::pin, CardAction::pin});  // always there, whatever the slots hold
    add(Place::topRight, assigned.topRight);
    add(Place::centerTop, assigned.centerTop);
    add(Place::centerBottom, assigned.centerBottom);
    add(Place::bottomLeft, assigned.bottomLeft);
    add(Place::bottomRight, assigned.bottomRight);
    return out;
}

CardSlotDiagram::CardSlotDiagram(QWidget* parent) : QWidget(parent) { setFixedSize(224, 90); }

void CardSlotDiagram::setSlots(const CardSlots& assigned) {
    if (assigned == slots_) return;
    slots_ = assigned;
    update();
}

void CardSlotDiagram::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(0, 0, 224, 90);
    QPainterPath clip;
    clip.addRoundedRect(card, 9, 9);
    p.setClipPath(clip);
    const QColor primary = Theme::primary(this);
    const QRectF thumbnail(0, 0, 224, 64);
    p.fillRect(thumbnail, withAlpha(primary, 0.06));
    const QRectF photo(thumbnail.center().x() - 9, thumbnail.center().y() - 9, 18, 18);
    p.drawPixmap(photo.toRect(), SymbolIcons::pixmap("photo", 18, Theme::secondary(this), devicePixelRatioF()));
    const QRectF bar(0, 64, 224, 26);
    p.fillRect(bar, palette().color(QPalette::Window));

    auto round = [&](const QRectF& box, std::string_view symbol, const QColor& disc, const QColor& ink, int size) {
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(box);
        const QRectF glyph(box.center().x() - size / 2.0, box.center().y() - size / 2.0, size, size);
        p.drawPixmap(glyph.toRect(), SymbolIcons::pixmap(symbol, size, ink, devicePixelRatioF()));
    };
    const std::vector<Chip> all = chips(slots_);
    auto has = [&](Place place) {
        for (const Chip& c : all)
            if (c.place == place) return true;
        return false;
    };
    // Top row: the left chip at the leading edge; the pin marker and the right chip at the trailing one.
    double right = 224 - 6;
    for (const Chip& chip : all) {
        if (chip.place == Place::topLeft)
            round({6, 6, 16, 16}, CardActions::symbol(chip.action), QColor(0, 0, 0, 153), Qt::white, 9);
    }
    if (has(Place::topRight)) {
        right -= 16;
        for (const Chip& chip : all)
            if (chip.place == Place::topRight)
                round({right, 6, 16, 16}, CardActions::symbol(chip.action), QColor(0, 0, 0, 153), Qt::white, 9);
        right -= 8;
    }
    round({right - 16, 6, 16, 16}, "pin", QColor(0, 0, 0, 153), Qt::white, 8);

    // Bottom bar: text chips from the left, icon chips from the right.
    QFont textFont = Theme::systemFont(9.5, QFont::DemiBold);
    p.setFont(textFont);
    const QFontMetricsF metrics(textFont);
    double x = 6;
    for (const Chip& chip : all) {
        if (chip.place != Place::centerTop && chip.place != Place::centerBottom) continue;
        const bool accent = chip.place == Place::centerTop;
        const QString title = utf8(CardActions::title(chip.action));
        const double width = metrics.horizontalAdvance(title) + 12;
        const double height = metrics.height() + 4;
        const QRectF face(x, bar.center().y() - height / 2, width, height);
        const QColor ink = accent ? Theme::accent() : primary;
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(ink, accent ? 0.15 : 0.08));
        p.drawRoundedRect(face, 4, 4);
        p.setPen(ink);
        p.drawText(face, Qt::AlignCenter, title);
        x += width + 4;
    }
    double end = 224 - 6;
    for (Place place : {Place::bottomRight, Place::bottomLeft}) {
        for (const Chip& chip : all) {
            if (chip.place != place) continue;
            end -= 16;
            round({end, bar.center().y() - 8, 16, 16}, CardActions::symbol(chip.action), withAlpha(primary, 0.08), primary, 9);
            end -= 4;
        }
    }
    p.setClipping(false);
    p.setPen(QPen(Theme::hairline(this), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
}

// MARK: cards pane

QString CardSettingsPane::percentText(double scale) {
    return QString::number(static_cast<long long>(std::trunc(scale * 100))) + QStringLiteral("%");
}

const std::vector<std::pair<QString, CardAction CardSlots::*>>& CardSettingsPane::slotMenus() {
    static const std::vector<std::pair<QString, CardAction CardSlots::*>> menus = {
        {QStringLiteral("왼쪽 위"), &CardSlots::topLeft},         {QStringLiteral("오른쪽 위"), &CardSlots::topRight},
        {QStringLiteral("하단 주 버튼"), &CardSlots::centerTop},   {QStringLiteral("하단 보조 버튼"), &CardSlots::centerBottom},
        {QStringLiteral("하단 아이콘 1"), &CardSlots::bottomLeft}, {QStringLiteral("하단 아이콘 2"), &CardSlots::bottomRight},
    };
    return menus;
}

CardSettingsPane::CardSettingsPane(CaptureSettingsView& view) : view_(view) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    SettingsStore& store = view_.store();
    auto bind = [this, &store](SettingsCard* card, const QString& text, bool CapturePreferences::*field) {
        auto* toggle = new ToggleSwitch(text);
        toggle->setCheckable(true);
        connect(toggle, &QAbstractButton::clicked, this, [&store, field](bool on) {
            store.update([field, on](CapturePreferences& p) { p.*field = on; });
        });
        toggles_.emplace_back(toggle, field);
        card->addRow(toggle);
    };

    auto* cards = new SettingsCard(QStringLiteral("빠른 접근 카드"));
    position_ = new Segmented({QStringLiteral("오른쪽 아래"), QStringLiteral("왼쪽 아래")});
    position_->chosen = [&store](int index) {
        store.update([index](CapturePreferences& p) { p.cardOnLeft = index == 1; });
    };
    cards->addRow(settingRow(QStringLiteral("위치"), position_));
    auto* sizeRow = new QWidget;
    auto* sizeLayout = new QHBoxLayout(sizeRow);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    sizeLayout->addWidget(new QLabel(QStringLiteral("크기")));
    scale_ = new QSlider(Qt::Horizontal);
    scrollsPage(scale_);
    scale_->setRange(0, kScaleSteps);
    scale_->setPageStep(1);
    scale_->setMaximumWidth(220);
    connect(scale_, &QSlider::valueChanged, this, [&store](int step) {
        store.update([step](CapturePreferences& p) { p.cardScale = scaleAt(step); });
    });
    sizeLayout->addWidget(scale_, 1);
    percent_ = new QLabel;
    percent_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    sizeLayout->addWidget(percent_);
    sizeLayout->addStretch(1);
    cards->addRow(sizeRow);
    bind(cards, QStringLiteral("자동으로 닫기"), &CapturePreferences::cardAutoClose);
    lifetime_ = new Stepper;
    lifetime_->label = [](long value) { return QStringLiteral("%1초 뒤 닫기").arg(value); };
    lifetime_->stepped = [&store](int steps) {
        store.update([steps](CapturePreferences& p) { p.cardLifetime = std::clamp<int64_t>(p.cardLifetime + steps, 3, 30); });
    };
    auto* lifetimeRow = new QWidget;
    auto* lifetimeLayout = new QHBoxLayout(lifetimeRow);
    lifetimeLayout->setContentsMargins(0, 0, 0, 0);
    lifetimeLayout->addWidget(lifetime_);
    lifetimeLayout->addStretch(1);
    cards->addRow(lifetimeRow);
    bind(cards, QStringLiteral("마우스를 올리면 멈춤"), &CapturePreferences::cardHoverPause);
    bind(cards, QStringLiteral("편집 창이 열린 동안 카드 숨기기"), &CapturePreferences::cardHideWhileEditing);
    bind(cards, QStringLiteral("끌어서 다른 앱에 놓기"), &CapturePreferences::cardDrag);
    bind(cards, QStringLiteral("두 손가락으로 밀어서 닫기"), &CapturePreferences::cardSwipe);
    sensitivityRow_ = new QWidget;
    auto* sensitivityLayout = new QHBoxLayout(sensitivityRow_);
    sensitivityLayout->setContentsMargins(0, 0, 0, 0);
    sensitivityLayout->addWidget(new QLabel(QStringLiteral("스와이프 민감도")));
    sensitivity_ = new QSlider(Qt::Horizontal);
    scrollsPage(sensitivity_);
    sensitivity_->setRange(0, kSensitivitySteps);
    sensitivity_->setMaximumWidth(200);
    connect(sensitivity_, &QSlider::valueChanged, this, [&store](int step) {
        store.update([step](CapturePreferences& p) { p.cardSwipeSensitivity = sensitivityAt(step); });
    });
    sensitivityLayout->addWidget(sensitivity_, 1);
    sensitivityLayout->addStretch(1);
    cards->addRow(sensitivityRow_);
    bind(cards, QStringLiteral("카드 소리"), &CapturePreferences::cardSounds);
    bind(cards, QStringLiteral("저장한 뒤 파일 관리자에서 보기"), &CapturePreferences::revealAfterSave);
    column->addWidget(cards);

    auto* layout = new SettingsCard(QStringLiteral("카드 버튼 배치"), QStringLiteral("Shift 나 Alt 를 누른 채 카드를 끌면 원형 메뉴가 열려요."));
    diagram_ = new CardSlotDiagram;
    layout->addRow(diagram_);
    layout->addRow(divider());
    auto* gridBox = new QWidget;
    auto* grid = new QGridLayout(gridBox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    int index = 0;
    for (const auto& [label, field] : slotMenus()) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        auto* title = new QLabel(label);
        title->setFixedWidth(82);
        rowLayout->addWidget(title);
        MenuControl* menu = menuControl(QString());
        menu->setAccessibleName(label);
        rowLayout->addWidget(menu);
        rowLayout->addStretch(1);
        slotMenus_.push_back(menu);
        grid->addWidget(row, index / 2, index % 2, Qt::AlignLeft);
        ++index;
    }
    grid->setColumnStretch(2, 1);
    layout->addRow(gridBox);
    auto* restore = new QPushButton(QStringLiteral("버튼 기본값 복원"));
    restore_ = restore;
    connect(restore, &QPushButton::clicked, this, [&store] {
        store.update([](CapturePreferences& p) { p.cardSlots = CardSlots{}; });
    });
    auto* restoreRow = new QWidget;
    auto* restoreLayout = new QHBoxLayout(restoreRow);
    restoreLayout->setContentsMargins(0, 0, 0, 0);
    restoreLayout->addWidget(restore);
    restoreLayout->addStretch(1);
    layout->addRow(restoreRow);
    column->addWidget(layout);

    auto* pin = new SettingsCard(QStringLiteral("화면 위에 고정 (Pin)"));
    pin_ = new Segmented({QStringLiteral("창 크기 고정"), QStringLiteral("창이 함께 커짐")});
    pin_->chosen = [&store](int index) {
        store.update([index](CapturePreferences& p) { p.pinGrowsWindow = index == 1; });
    };
    pin->addRow(settingRow(QStringLiteral("고정 창 확대"), pin_));
    column->addWidget(pin);
}

ToggleSwitch* CardSettingsPane::toggle(const QString& text) const {
    for (const auto& [toggle, field] : toggles_)
        if (toggle->text() == text) return toggle;
    return nullptr;
}

MenuControl* CardSettingsPane::slotMenu(const QString& label) const {
    for (size_t i = 0; i < slotMenus().size(); ++i)
        if (slotMenus()[i].first == label) return slotMenus_[i];
    return nullptr;
}

void CardSettingsPane::reload() {
    const CapturePreferences& prefs = view_.store().preferences();
    SettingsStore* store = &view_.store();
    position_->setCurrent(prefs.cardOnLeft ? 1 : 0);
    {
        const QSignalBlocker block(scale_);
        scale_->setValue(int(std::lround((prefs.cardScale - 0.75) / 0.05)));
    }
    percent_->setText(percentText(prefs.cardScale));
    for (const auto& [toggle, field] : toggles_) {
        const QSignalBlocker block(toggle);
        toggle->setChecked(prefs.*field);
    }
    lifetime_->showValue(long(prefs.cardLifetime), 3, 30);
    lifetime_->setEnabled(prefs.cardAutoClose);
    {
        const QSignalBlocker block(sensitivity_);
        sensitivity_->setValue(int(std::lround((prefs.cardSwipeSensitivity - 0.5) / 1.5 * kSensitivitySteps)));
    }
    sensitivityRow_->setEnabled(prefs.cardSwipe);

    diagram_->setSlots(prefs.cardSlots);
    for (size_t i = 0; i < slotMenus().size(); ++i) {
        CardAction CardSlots::*field = slotMenus()[i].second;
        const CardAction current = prefs.cardSlots.*field;
        slotMenus_[i]->setText(utf8(CardActions::title(current)));
        std::vector<std::pair<QString, std::function<void()>>> items;
        for (CardAction action : CardActions::all())
            items.emplace_back(checked(utf8(CardActions::title(action)), action == current), [store, field, action] {
                store->update([field, action](CapturePreferences& p) { p.cardSlots.*field = action; });
            });
        slotMenus_[i]->setItems(items);
    }
    pin_->setCurrent(prefs.pinGrowsWindow ? 1 : 0);
}

}  // namespace capture::app
