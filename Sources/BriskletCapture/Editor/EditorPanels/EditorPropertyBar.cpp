#include "BriskletCapture/Editor/EditorPanels/EditorPropertyBar.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "BriskletCapture/Editor/EditorPanels/ColorControl.h"
#include "BriskletCapture/Editor/EditorPanels/PanelWidgets.h"
#include "BriskletCapture/Editor/EditorPanels/StampPicker.h"
#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

namespace PB = PropertyBar;

namespace {

// What decides the widgets of the section; anything else is shown by refreshing them.
bool sameShape(const PB::Layout& a, const PB::Layout& b) {
    const bool angleA = a.angleItem.has_value(), angleB = b.angleItem.has_value();
    return a.section == b.section && a.kind == b.kind && a.selected == b.selected && a.arrange == b.arrange &&
           angleA == angleB && (!angleA || a.angleItem->id == b.angleItem->id);
}

QToolButton* symbolButton(const std::string& symbol, const QString& help, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    SymbolIcons::setIcon(b, symbol, 14, [](const QPalette& p) { return Theme::primary(p); });
    b->setToolTip(help);
    b->setAccessibleName(help);
    return b;
}

}  // namespace

EditorPropertyBar::EditorPropertyBar(std::shared_ptr<EditorModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    outer_ = new QHBoxLayout(this);
    // 12 points around the capsule, 12 more inside it; 3 above and below.
    outer_->setContentsMargins(24, 3, 24, 3);
    outer_->setSpacing(10);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    // The glass capsule painted by the bar shows through the scroll view and the section. Not by
    // a style sheet: its background rule becomes the palette's window, base and button colours,
    // which every control below inherits, and a button drawn in a clear button colour is black.
    scroll_->viewport()->setAutoFillBackground(false);
    outer_->addWidget(scroll_, 1);
    observer_ = model_->addObserver([this] { schedule(); });
    sync();
}

EditorPropertyBar::~EditorPropertyBar() {
    model_->removeObserver(observer_);
    if (stampPopup_) stampPopup_->deleteLater();
}

void EditorPropertyBar::schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    // The control whose signal changed the model may be replaced: never inside its own signal.
    QTimer::singleShot(0, this, [this] {
        if (scheduled_) sync();
    });
}

void EditorPropertyBar::sync() {
    scheduled_ = false;
    PB::Layout next = PB::layout(*model_);
    std::vector<PB::ControlSpec> specs;
    if (next.section == PB::Section::controls) specs = PB::controls(*next.kind, *model_);
    if (built_ && sameShape(next, layout_) && specs == specs_) {
        layout_ = std::move(next);
        refreshInPlace();
        return;
    }
    layout_ = std::move(next);
    specs_ = std::move(specs);
    rebuild();
}

void EditorPropertyBar::refreshInPlace() {
    for (const auto& refresh : refreshers_) refresh();
}

void EditorPropertyBar::rebuild() {
    built_ = true;
    refreshers_.clear();
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    if (arrange_) {
        arrange_->hide();
        arrange_->deleteLater();
        arrange_ = nullptr;
    }
    section_ = new QWidget;
    section_->setObjectName(QStringLiteral("propertySection"));
    auto* row = new QHBoxLayout(section_);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    switch (layout_.section) {
    case PB::Section::crop:
        row->addWidget(buildCropControls(), 1);
        break;
    case PB::Section::mixed:
        row->addWidget(buildMixed());
        break;
    case PB::Section::hint:
        row->addWidget(PanelWidgets::secondaryLabel(QString::fromUtf8(PB::kHint), section_));
        break;
    case PB::Section::controls:
        row->addWidget(buildControls());
        if (layout_.angleItem) row->addWidget(buildAngleField(*layout_.angleItem));
        break;
    }
    if (layout_.section != PB::Section::crop) row->addStretch(1);
    scroll_->setWidget(section_);
    // Taking the section, the scroll view made it paint its own background.
    section_->setAutoFillBackground(false);
    if (layout_.arrange) {
        arrange_ = buildArrangeControls();
        outer_->addWidget(arrange_);
    }
    orderTabStops();
}

void EditorPropertyBar::followInTabOrder(QWidget* widget) {
    tabAfter_ = widget;
    orderTabStops();
}

void EditorPropertyBar::orderTabStops() {
    if (!tabAfter_ || tabAfter_->window() != window() || tabAfter_ == window()) return;
    // New controls join the end of the window's focus chain, after the canvas and the bottom bar.
    QWidget* previous = tabAfter_;
    for (QWidget* w = tabAfter_->nextInFocusChain(); w != tabAfter_ && tabAfter_->isAncestorOf(w);
         w = w->nextInFocusChain())
        previous = w;
    std::vector<QWidget*> stops;
    QWidget* top = window();
    for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain())
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisibleTo(this))
            stops.push_back(w);
    for (QWidget* w : stops) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void EditorPropertyBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(12, 3, -12, -3);
    paintLiquidGlass(p, GlassShape::capsule(capsule), LiquidGlass{}, GlassEnvironment::of(this));
}

QWidget* EditorPropertyBar::buildMixed() {
    auto* box = new QWidget(section_);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    QLabel* count = PanelWidgets::secondaryLabel(
        QString::number(qlonglong(layout_.selected)) + QString::fromUtf8(PB::kSelectedSuffix), box);
    QFont medium = count->font();
    medium.setWeight(QFont::Medium);
    count->setFont(medium);
    row->addWidget(count);
    EditorModel* m = model_.get();
    auto* colour = new ColorControl(
        QStringLiteral("공통 색"),
        [m] {
            const auto items = m->selectedItems();
            return items.empty() ? RGBA::red : items.front().style.color;
        },
        [m](RGBA c) { m->editStyle("multiColor", [c](AnnotationStyle& s) { s.color = c; }); }, true,
        m->preferencesBox(), box);
    addRefresh([colour] { colour->refresh(); });
    row->addWidget(colour);
    return box;
}

QWidget* EditorPropertyBar::buildAngleField(const Annotation& item) {
    auto* box = new QWidget(section_);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(PanelWidgets::secondaryLabel(QStringLiteral("각도"), box));
    auto* field = new QLineEdit(box);
    field->setObjectName(QStringLiteral("angleField"));
    field->setAccessibleName(QStringLiteral("각도"));
    field->setFixedWidth(48);
    row->addWidget(field);
    row->addWidget(PanelWidgets::secondaryLabel(QStringLiteral("°"), box));
    const Uuid id = item.id;
    EditorModel* m = model_.get();
    auto shown = [m, id]() -> std::optional<Annotation> {
        if (const Annotation* a = m->doc().annotation(id)) return *a;
        return std::nullopt;
    };
    auto refresh = [field, shown] {
        if (field->hasFocus()) return;  // what the user is typing stays
        if (auto a = shown()) field->setText(QLocale().toString(PB::shownAngle(*a), 'g', 12));
    };
    connect(field, &QLineEdit::editingFinished, field, [m, field, shown, refresh] {
        bool ok = false;
        const double v = QLocale().toDouble(field->text().trimmed(), &ok);
        auto a = shown();
        if (ok && a) PB::setAngle(*m, *a, v);
        field->clearFocus();
        refresh();
    });
    addRefresh(refresh);
    refresh();
    return box;
}

QWidget* EditorPropertyBar::buildArrangeControls() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    EditorModel* m = model_.get();
    auto* order = symbolButton("square.3.layers.3d", QStringLiteral("정렬"), box);
    order->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(order);
    const std::pair<const char*, AnnotationDocument::Arrange> items[] = {
        {"맨 앞으로 (Ctrl+Shift+])", AnnotationDocument::Arrange::front},
        {"앞으로 (Ctrl+])", AnnotationDocument::Arrange::forward},
        {"뒤로 (Ctrl+[)", AnnotationDocument::Arrange::backward},
        {"맨 뒤로 (Ctrl+Shift+[)", AnnotationDocument::Arrange::back},
    };
    for (const auto& [title, op] : items)
        connect(menu->addAction(QString::fromUtf8(title)), &QAction::triggered, box, [m, op = op] { m->arrange(op); });
    order->setMenu(menu);
    row->addWidget(order);
    auto* duplicate = symbolButton("plus.square.on.square", QStringLiteral("복제 (Ctrl+D)"), box);
    connect(duplicate, &QToolButton::clicked, box, [m] { m->duplicateSelection(); });
    row->addWidget(duplicate);
    auto* remove = symbolButton("trash", QStringLiteral("삭제 (Backspace)"), box);
    connect(remove, &QToolButton::clicked, box, [m] { m->deleteSelection(); });
    row->addWidget(remove);
    return box;
}

QWidget* EditorPropertyBar::buildCropControls() {
    auto* box = new QWidget(section_);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    EditorModel* m = model_.get();

    std::vector<PanelWidgets::Item> ratios;
    for (const SelectionRatio& r : SelectionRatio::presets) ratios.push_back({QString::fromStdString(r.label()), {}, {}});
    auto ratio = PanelWidgets::menu(
        QStringLiteral("비율"), false, ratios,
        [m] {
            for (size_t i = 0; i < SelectionRatio::presets.size(); ++i)
                if (SelectionRatio::presets[i] == m->cropRatio()) return int(i);
            return 0;
        },
        [m](int i) {
            m->setCropRatio(SelectionRatio::presets[size_t(i)]);
            m->applyCropRatio();
        },
        box);
    row->addWidget(ratio.widget);
    addRefresh(ratio.refresh);

    auto portrait = PanelWidgets::checkBox(
        QStringLiteral("세로"), [m] { return m->cropPortrait(); },
        [m](bool on) {
            m->setCropPortrait(on);
            m->applyCropRatio();
        },
        box);
    auto* portraitBox = portrait.widget;
    auto portraitRefresh = [portraitBox, refresh = portrait.refresh, m] {
        refresh();
        portraitBox->setEnabled(!m->cropRatio().isFree());
    };
    portraitRefresh();
    row->addWidget(portraitBox);
    addRefresh(portraitRefresh);

    auto snapping = PanelWidgets::checkBox(
        QStringLiteral("내용에 달라붙기"), [m] { return m->prefs().cropSnapping; },
        [m](bool on) { m->updatePreferences([on](EditorPreferences& p) { p.cropSnapping = on; }); }, box);
    row->addWidget(snapping.widget);
    addRefresh(snapping.refresh);

    auto* fit = new QPushButton(QStringLiteral("내용에 맞추기 (A)"), box);
    connect(fit, &QPushButton::clicked, box, [m] { m->autoCrop(); });
    row->addWidget(fit);
    auto* reset = new QPushButton(QStringLiteral("원래대로"), box);
    connect(reset, &QPushButton::clicked, box, [m] { m->resetCrop(); });
    row->addWidget(reset);
    QLabel* hint = PanelWidgets::secondaryLabel(QStringLiteral("가장자리를 밖으로 끌면 캔버스가 넓어져요"), box);
    hint->setWordWrap(false);
    row->addWidget(hint);
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("취소"), box);
    connect(cancel, &QPushButton::clicked, box, [m] { m->cancelCrop(); });
    row->addWidget(cancel);
    auto* crop = new LiquidAccentButton(QStringLiteral("자르기"), {}, box);
    crop->setCornerRadius(6);
    // Small like the buttons beside it: at its own padding the row is taller than the bar, which
    // then scrolls a little each time Tab reaches a control of it.
    crop->setFixedHeight(fit->sizeHint().height());
    connect(crop, &QAbstractButton::clicked, box, [m] { m->confirmCrop(); });
    row->addWidget(crop);
    return box;
}

void EditorPropertyBar::setShowingStamps(bool show) {
    if (!show) {
        if (stampPopup_) stampPopup_->hide();
        return;
    }
    if (stampPopup_) stampPopup_->deleteLater();
    // A popup window: a click outside closes it, like the platform's popovers.
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setFrameShape(QFrame::StyledPanel);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(popup);
    v->setContentsMargins(0, 0, 0, 0);
    QPointer<QFrame> guard(popup);
    v->addWidget(new StampPicker(model_, [guard] {
        if (guard) guard->close();
    }, popup));
    stampPopup_ = popup;
    popup->adjustSize();
    QPoint at = stampButton_ ? stampButton_->mapToGlobal(QPoint(0, stampButton_->height() + 4)) : mapToGlobal(QPoint(0, height()));
    if (QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - popup->width())));
    }
    popup->move(at);
    popup->show();
}

StampPicker* EditorPropertyBar::stampPicker() const {
    return stampPopup_ ? stampPopup_->findChild<StampPicker*>() : nullptr;
}

}  // namespace capture::app
