#include "BriskletCapture/Editor/Bars/EditorBottomBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Editor/ZoomMath.h"

namespace capture::app {

using EditorBarParts::MenuPillButton;
using EditorBarParts::Pill;

namespace {

QFont captionDigits(QFont::Weight weight = QFont::Normal) {
    QFont font = Theme::font(Theme::TextStyle::caption);
    font.setWeight(weight);
    return font;
}

HoverPillButton* pillButton(const QString& text, const std::string& symbol, const QString& help, QWidget* parent) {
    auto* button = new HoverPillButton(text, symbol, parent);
    button->setCornerRadius(6);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

void secondaryText(QLabel* label) {
    Theme::tint(label, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
}

}  // namespace

EditorBottomBar::EditorBottomBar(std::shared_ptr<EditorModel> model, std::function<EditorZoomTarget*()> canvas,
                                 QWidget* parent)
    : QWidget(parent), model_(std::move(model)), canvas_(std::move(canvas)) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);

    auto* zoom = new Pill(4, QMargins(7, 3, 7, 3), this);
    zoomMenu_ = new MenuPillButton(QString(), {}, zoom);
    zoomMenu_->setFont(captionDigits(QFont::Medium));
    zoomMenu_->setPadding(QMargins(6, 0, 6, 0));
    zoomMenu_->setFixedHeight(22);
    zoomMenu_->setCornerRadius(6);
    zoomMenu_->setToolTip(QStringLiteral("확대 배율"));
    zoomMenu_->setAccessibleName(zoomMenu_->toolTip());
    for (double preset : ZoomMath::presets)
        zoomMenu_->addItem(zoomText(preset), {}, [this, preset] { zoomTo(preset); });
    zoomMenu_->menu()->addSeparator();
    zoomMenu_->addItem(QStringLiteral("화면에 맞추기"), {}, [this] { fit(); });
    zoomMenu_->addItem(QStringLiteral("실제 크기 (1:1)"), {}, [this] { zoomTo(1); });
    zoom->add(zoomMenu_);

    zoomOut_ = pillButton(QString(), "minus.magnifyingglass", QStringLiteral("축소 (Ctrl+−)"), zoom);
    zoomIn_ = pillButton(QString(), "plus.magnifyingglass", QStringLiteral("확대 (Ctrl+=)"), zoom);
    for (HoverPillButton* b : {zoomOut_, zoomIn_}) {
        b->setFixedSize(22, 22);
        b->setPadding(QMargins());
    }
    fit_ = pillButton(QStringLiteral("맞춤"), {}, QStringLiteral("화면에 맞추기 (Ctrl+0)"), zoom);
    actual_ = pillButton(QStringLiteral("1:1"), {}, QStringLiteral("실제 크기"), zoom);
    actual_->setFont(captionDigits());
    for (HoverPillButton* b : {fit_, actual_}) {
        b->setPadding(QMargins(6, 0, 6, 0));
        b->setFixedHeight(22);
    }
    connect(zoomOut_, &QAbstractButton::clicked, this, [this] { zoomStep(false); });
    connect(zoomIn_, &QAbstractButton::clicked, this, [this] { zoomStep(true); });
    connect(fit_, &QAbstractButton::clicked, this, [this] { fit(); });
    connect(actual_, &QAbstractButton::clicked, this, [this] { zoomTo(1); });
    for (QWidget* w : {static_cast<QWidget*>(zoomOut_), static_cast<QWidget*>(zoomIn_),
                       static_cast<QWidget*>(fit_), static_cast<QWidget*>(actual_)})
        zoom->add(w);
    row->addWidget(zoom);

    auto* size = new Pill(0, QMargins(8, 4, 8, 4), this);
    pixels_ = new QLabel(size);
    pixels_->setFont(captionDigits());
    secondaryText(pixels_);
    size->add(pixels_);
    row->addWidget(size);
    row->addStretch(1);

    auto* messagePill = new Pill(0, QMargins(10, 4, 10, 4), this);
    messagePill->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    message_ = new EditorBarParts::MiddleElidedLabel(messagePill);
    message_->setFont(Theme::systemFont(10, QFont::Medium));
    secondaryText(message_);
    messagePill->add(message_);
    messagePill_ = messagePill;
    row->addWidget(messagePill_, 0);
    row->addStretch(1);

    actions_ = new Pill(4, QMargins(5, 3, 5, 3), this);
    pin_ = pillButton(QStringLiteral("고정"), "pin", QStringLiteral("편집 결과를 화면 위에 고정"), actions_);
    pin_->setFont(Theme::systemFont(11.5, QFont::Medium));
    pin_->setPadding(QMargins(8, 0, 8, 0));
    pin_->setFixedHeight(24);
    connect(pin_, &QAbstractButton::clicked, this, [this] { model_->pinToScreen(); });
    actions_->add(pin_);
    // The share button and the drag handle are placed here by the window.
    shareSlot_ = new QWidget(actions_);
    shareSlot_->setObjectName(QStringLiteral("shareSlot"));
    shareSlot_->setFixedSize(26, 24);
    shareSlot_->hide();
    dragSlot_ = new QWidget(actions_);
    dragSlot_->setObjectName(QStringLiteral("dragSlot"));
    dragSlot_->setFixedSize(34, 24);
    dragSlot_->hide();
    actions_->add(shareSlot_);
    actions_->add(dragSlot_);
    copy_ = pillButton(QString(), {}, QStringLiteral("편집한 이미지 복사 (선택 없이 Ctrl+C)"), actions_);
    copy_->setFont(Theme::systemFont(11.5, QFont::DemiBold));
    copy_->setPadding(QMargins(9, 0, 9, 0));
    copy_->setFixedHeight(24);
    connect(copy_, &QAbstractButton::clicked, this, [this] { model_->copyImage(); });
    actions_->add(copy_);
    row->addWidget(actions_);

    auto* saveControl = new QWidget(this);
    auto* saveRow = new QHBoxLayout(saveControl);
    saveRow->setContentsMargins(0, 0, 0, 0);
    saveRow->setSpacing(1);
    save_ = new LiquidAccentButton(QString(), "square.and.arrow.down", saveControl);
    save_->setUseCapsule(true);
    save_->setFont(Theme::systemFont(11.5, QFont::DemiBold));
    save_->setPadding(QMargins(11, 0, 8, 0));
    save_->setFixedHeight(27);
    connect(save_, &QAbstractButton::clicked, this, [this] { model_->save(); });
    saveMenu_ = new LiquidAccentButton(QString(), "chevron.down", saveControl);
    saveMenu_->setUseCapsule(true);
    saveMenu_->setPadding(QMargins(4, 0, 6, 0));
    saveMenu_->setFixedHeight(27);
    saveMenu_->setAccessibleName(QStringLiteral("저장 메뉴"));
    saveItems_ = new QMenu(saveMenu_);
    connect(saveItems_->addAction(QStringLiteral("저장하고 닫기")), &QAction::triggered, this,
            [this] { model_->saveAndClose(); });
    connect(saveItems_->addAction(QStringLiteral("다른 이름으로 저장…")), &QAction::triggered, this,
            [this] { model_->saveAs(); });
    connect(saveMenu_, &QAbstractButton::clicked, this,
            [this] { saveItems_->popup(saveMenu_->mapToGlobal(QPoint(0, saveMenu_->height()))); });
    saveRow->addWidget(save_);
    saveRow->addWidget(saveMenu_);
    row->addWidget(saveControl);

    // Anywhere in the window, while the visible save control stays a menu button.
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { model_->save(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { model_->saveAs(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { zoomStep(false); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { zoomStep(true); });
    fitShortcut_ = addShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { fit(); });

    observer_ = model_->addObserver([this] { refresh(); });
    refresh();
}

EditorBottomBar::~EditorBottomBar() {
    model_->removeObserver(observer_);
}

QShortcut* EditorBottomBar::addShortcut(const QKeySequence& keys, std::function<void()> action) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [action = std::move(action)] { action(); });
    shortcuts_.push_back(shortcut);
    return shortcut;
}

QShortcut* EditorBottomBar::shortcut(const QKeySequence& keys) const {
    for (QShortcut* s : shortcuts_)
        if (s->key() == keys) return s;
    return nullptr;
}

void EditorBottomBar::setShareButton(QWidget* button) {
    auto* row = actions_->row();
    const int at = row->indexOf(shareSlot_);
    button->setParent(actions_);
    button->setFixedSize(26, 24);
    row->insertWidget(at, button, 0, Qt::AlignVCenter);
    row->removeWidget(shareSlot_);
    delete shareSlot_;
    shareSlot_ = button;
}

void EditorBottomBar::setDragHandle(QWidget* handle) {
    auto* row = actions_->row();
    const int at = row->indexOf(dragSlot_);
    handle->setParent(actions_);
    handle->setFixedSize(34, 24);
    row->insertWidget(at, handle, 0, Qt::AlignVCenter);
    row->removeWidget(dragSlot_);
    delete dragSlot_;
    dragSlot_ = handle;
}

QString EditorBottomBar::zoomText(double zoom) {
    // A picture shown at any size reads at least 1 %: "0%" would say it is not shown at all.
    const long long percent = std::llround(zoom * 100);
    return QString::number(zoom > 0 ? std::max(percent, 1LL) : percent) + QLatin1Char('%');
}

QString EditorBottomBar::pixelSizeText(int64_t width, int64_t height) {
    return QString::number(width) + QStringLiteral(" × ") + QString::number(height) + QStringLiteral(" px");
}

QString EditorBottomBar::saveHelp(bool saved) {
    return saved ? QStringLiteral("편집 사본에 다시 저장 (Ctrl+S)")
                 : QStringLiteral("\u2018이름 편집\u2019 사본으로 저장 (Ctrl+S). 원본은 그대로 둬요.");
}

void EditorBottomBar::zoomTo(double zoom) {
    if (!model_->canvas()) return;
    if (EditorZoomTarget* canvas = canvas_ ? canvas_() : nullptr) canvas->setZoom(zoom);
}

void EditorBottomBar::zoomStep(bool up) {
    if (!model_->canvas()) return;
    EditorZoomTarget* canvas = canvas_ ? canvas_() : nullptr;
    if (!canvas) return;
    canvas->setZoom(ZoomMath::step(canvas->zoomValue(), up, canvas->fitZoom()));
}

void EditorBottomBar::fit() {
    if (!model_->canvas()) return;
    if (EditorZoomTarget* canvas = canvas_ ? canvas_() : nullptr) canvas->fit();
}

void EditorBottomBar::refresh() {
    const EditorModel& m = *model_;
    zoomMenu_->setText(zoomText(m.zoom()));
    fit_->setEnabled(!m.fitMode());
    fitShortcut_->setEnabled(!m.fitMode());
    const AnnotationDocument::PixelSize size = m.pixelSize();
    pixels_->setText(pixelSizeText(size.width, size.height));
    message_->setFullText(QString::fromStdString(m.message()));
    messagePill_->setVisible(!m.message().empty());
    const bool copied = m.copyConfirmed();
    copy_->setText(copied ? QStringLiteral("복사됨") : QStringLiteral("복사"));
    copy_->setSymbol(copied ? "checkmark" : "doc.on.doc");
    copy_->setActive(copied);
    save_->setText(m.tool() == EditorTool::crop ? QStringLiteral("자르기 확정") : QStringLiteral("저장"));
    save_->setToolTip(saveHelp(m.savedURL().has_value()));
    saveMenu_->setToolTip(save_->toolTip());
}

}  // namespace capture::app
