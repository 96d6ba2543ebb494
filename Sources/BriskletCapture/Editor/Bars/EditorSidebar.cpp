#include "BriskletCapture/Editor/Bars/EditorSidebar.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "BriskletCapture/Editor/EditorPanels/ColorControl.h"
#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "BriskletCapture/Widgets/ToggleSwitch.h"
#include "CaptureCore/Editor/EditorSidebarEdits.h"

namespace capture::app {


QLabel* SidebarViews::caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::font(Theme::TextStyle::caption));
    Theme::tint(label, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    label->setWordWrap(true);
    return label;
}

QVBoxLayout* SidebarViews::pageColumn(QWidget* page) {
    auto* column = new QVBoxLayout(page);
    // 10 at the sides, not 12: the colour rows need the room.
    column->setContentsMargins(10, 12, 10, 12);
    column->setSpacing(14);
    return column;
}

namespace {

using SidebarViews::caption;
using SidebarViews::pageColumn;
using EditorRenderer::qColor;

QString qs(const std::string& text) { return QString::fromStdString(text); }

const std::vector<std::pair<QString, BackdropKind>>& kindChoices() {
    static const std::vector<std::pair<QString, BackdropKind>> choices = {
        {QStringLiteral("없음"), BackdropKind::none},       {QStringLiteral("그라디언트"), BackdropKind::gradient},
        {QStringLiteral("바탕화면"), BackdropKind::wallpaper}, {QStringLiteral("이미지"), BackdropKind::image},
        {QStringLiteral("단색"), BackdropKind::solid},       {QStringLiteral("흐린 이미지"), BackdropKind::blurred},
    };
    return choices;
}

QWidget* labelled(const QString& title, QWidget* control, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(title, row));
    layout->addWidget(control, 1);
    return row;
}

}  // namespace

// MARK: slider row

SidebarSlider::SidebarSlider(const QString& title, double lower, double upper, std::function<QString(double)> format,
                             QWidget* parent)
    : QWidget(parent), lower_(lower), upper_(upper), format_(std::move(format)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(title, this));
    head->addStretch(1);
    value_ = new QLabel(this);
    value_->setFont(Theme::font(Theme::TextStyle::caption));
    value_->setMinimumWidth(26);
    Theme::tint(value_, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    head->addWidget(value_);
    column->addLayout(head);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, kSteps);
    slider_->setAccessibleName(title);
    SettingsBlocks::scrollsPage(slider_);
    column->addWidget(slider_);
    connect(slider_, &QSlider::sliderPressed, this, [this] {
        if (began) began();
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        if (ended) ended();
    });
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        if (changed) changed(valueAt(position));
    });
}

double SidebarSlider::valueAt(int position) const {
    return lower_ + (upper_ - lower_) * double(position) / double(kSteps);
}

void SidebarSlider::showValue(double value) {
    value_->setText(format_(value));
    const double clamped = std::clamp(value, lower_, upper_);
    const int position = int(std::lround((clamped - lower_) / (upper_ - lower_) * kSteps));
    if (slider_->value() != position) {
        const QSignalBlocker block(slider_);
        slider_->setValue(position);
    }
}

QString SidebarSlider::valueText() const { return value_->text(); }

// MARK: chips

SidebarChip::SidebarChip(Look look, QWidget* parent) : QAbstractButton(parent), look_(look) {
    setCursor(Qt::PointingHandCursor);
    if (look == Look::gradient) setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (look == Look::filter) setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarChip::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

QSize SidebarChip::sizeHint() const {
    switch (look_) {
        case Look::gradient: return {40, 28};
        case Look::alignment: return {22, 16};
        case Look::filter: return {60, fontMetrics().height() + 10};
    }
    return {};
}

void SidebarChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    switch (look_) {
        case Look::gradient: {
            const QRectF shape = r.adjusted(2.5, 2.5, -2.5, -2.5);
            QLinearGradient fill(shape.topLeft(), shape.bottomRight());
            fill.setColorAt(0, qColor(start_));
            fill.setColorAt(1, qColor(end_));
            QPainterPath path;
            path.addRoundedRect(shape, 6, 6);
            p.fillPath(path, fill);
            QColor line = Theme::primary(this);
            if (selected_) {
                p.setPen(QPen(Qt::white, 2));
                p.drawPath(path);
                line.setAlphaF(0.85);
                p.setPen(QPen(line, 1.5));
                p.drawRoundedRect(shape.adjusted(-1.5, -1.5, 1.5, 1.5), 7, 7);
            } else {
                line.setAlphaF(0.15);
                p.setPen(QPen(line, 0.75));
                p.drawPath(path);
            }
            break;
        }
        case Look::alignment: {
            QColor fill = Theme::secondary(this);
            fill.setAlphaF(0.25);
            p.setPen(Qt::NoPen);
            p.setBrush(selected_ ? Theme::accent() : fill);
            p.drawRoundedRect(QRectF(0, 0, 22, 16).translated((r.width() - 22) / 2, (r.height() - 16) / 2), 3, 3);
            break;
        }
        case Look::filter: {
            QColor fill = selected_ ? Theme::accent() : Theme::secondary(this);
            fill.setAlphaF(selected_ ? 0.2 : 0.1);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(r, 6, 6);
            p.setPen(Theme::primary(this));
            p.drawText(r, Qt::AlignCenter, text());
            break;
        }
    }
}

// MARK: the panel

EditorSidebar::EditorSidebar(std::shared_ptr<EditorModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setFixedWidth(260);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    tabs_ = new SettingsBlocks::Segmented({QStringLiteral("배경"), QStringLiteral("조정"), QStringLiteral("워터마크")}, this);
    tabs_->chosen = [this](int index) { model_->setSidebarTab(SidebarTab(index)); };
    auto* tabRow = new QWidget(this);
    auto* tabLayout = new QHBoxLayout(tabRow);
    tabLayout->setContentsMargins(10, 10, 10, 10);
    tabLayout->addStretch(1);
    tabLayout->addWidget(tabs_);
    tabLayout->addStretch(1);
    column->addWidget(tabRow);
    column->addWidget(SettingsBlocks::divider());

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pages_ = new QStackedWidget(scroll);
    background_ = buildBackground();
    adjust_ = buildAdjust();
    watermark_ = buildWatermark();
    // The rows share the width the scroll bar leaves: nothing may ask for more, or the right edge
    // would be cut off (the panel never scrolls sideways).
    for (QComboBox* picker : findChildren<QComboBox*>()) {
        picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        picker->setMinimumContentsLength(4);
    }
    for (SettingsBlocks::Segmented* segmented : {direction_, layout_})
        for (QAbstractButton* segment : segmented->segments()) {
            segment->setMinimumWidth(1);
            segment->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        }
    for (SidebarChip* swatch : swatches_) swatch->setMinimumWidth(10);
    for (SidebarChip* chip : filters_) chip->setMinimumWidth(10);
    for (QWidget* page : {background_, adjust_, watermark_}) pages_->addWidget(page);
    scroll->setWidget(pages_);
    column->addWidget(scroll, 1);

    observer_ = model_->addObserver([this] { refresh(); });
    refresh();
}

EditorSidebar::~EditorSidebar() { model_->removeObserver(observer_); }

QWidget* EditorSidebar::tabContent(SidebarTab tab) const {
    switch (tab) {
        case SidebarTab::background: return background_;
        case SidebarTab::adjust: return adjust_;
        case SidebarTab::watermark: return watermark_;
    }
    return nullptr;
}

SidebarSlider* EditorSidebar::slider(const QString& title, double lower, double upper,
                                     std::function<QString(double)> format, const std::string& key,
                                     std::function<void(AnnotationDocument&, double)> set) {
    auto* row = new SidebarSlider(title, lower, upper, std::move(format));
    row->began = [this] { model_->beginGesture(); };
    row->ended = [this] { model_->endGesture(); };
    row->changed = [this, key, set](double value) {
        SidebarEdits::bound(*model_, key, [&](AnnotationDocument& doc) { set(doc, value); });
    };
    return row;
}

QWidget* EditorSidebar::colorRow(const QString& title, const std::string& key,
                                 std::function<RGBA(const AnnotationDocument&)> get,
                                 std::function<void(AnnotationDocument&, RGBA)> set, ColorControl*& control) {
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new QLabel(title, row));
    control = new ColorControl(
        title,
        [this, get] { return get(model_->doc()); },
        [this, key, set](RGBA value) {
            SidebarEdits::bound(*model_, key, [&](AnnotationDocument& d) { set(d, value); });
        },
        true, model_->preferencesBox(), row);
    // Eight favourites, the well and the menu at the option bar's spacing need more than the
    // panel's width; the dots keep their own margins, so they sit close here.
    if (auto* outer = qobject_cast<QBoxLayout*>(control->layout())) {
        outer->setSpacing(2);
        for (int i = 0; i < outer->count(); ++i)
            if (auto* inner = qobject_cast<QBoxLayout*>(outer->itemAt(i)->layout())) inner->setSpacing(0);
    }
    column->addWidget(control, 0, Qt::AlignLeft);
    return row;
}

QWidget* EditorSidebar::buildBackground() {
    auto* page = new QWidget;
    auto* column = pageColumn(page);

    kind_ = new QComboBox(page);
    for (const auto& [title, kind] : kindChoices()) kind_->addItem(title);
    SettingsBlocks::scrollsPage(kind_);
    connect(kind_, &QComboBox::activated, this, [this](int index) {
        SidebarEdits::chooseKind(*model_, kindChoices()[size_t(index)].second);
        // A cancelled chooser changed nothing: show the kind that stands.
        refreshBackground();
    });
    column->addWidget(labelled(QStringLiteral("배경"), kind_, page));

    kindControls_ = new QWidget(page);
    auto* controls = new QVBoxLayout(kindControls_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(14);

    gradientRows_ = new QWidget(kindControls_);
    auto* gradientColumn = new QVBoxLayout(gradientRows_);
    gradientColumn->setContentsMargins(0, 0, 0, 0);
    gradientColumn->setSpacing(14);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    for (size_t i = 0; i < backdropGradients.size(); ++i) {
        const BackdropGradient& entry = backdropGradients[i];
        auto* swatch = new SidebarChip(SidebarChip::Look::gradient, gradientRows_);
        swatch->setGradient(entry.start, entry.end);
        swatch->setToolTip(qs(std::string(entry.name)));
        swatch->setAccessibleName(qs(std::string(entry.name)));
        connect(swatch, &QAbstractButton::clicked, this, [this, i] { SidebarEdits::chooseGradient(*model_, int64_t(i)); });
        grid->addWidget(swatch, int(i / 4), int(i % 4));
        swatches_.push_back(swatch);
    }
    gradientColumn->addLayout(grid);
    direction_ = new SettingsBlocks::Segmented({QStringLiteral("가로"), QStringLiteral("세로"), QStringLiteral("대각선")},
                                               gradientRows_);
    direction_->chosen = [this](int index) {
        SidebarEdits::bound(*model_, "backdrop.direction",
                            [index](AnnotationDocument& d) { d.backdrop.direction = GradientDirection(index); });
    };
    gradientColumn->addWidget(labelled(QStringLiteral("방향"), direction_, gradientRows_));
    controls->addWidget(gradientRows_);

    solidRow_ = colorRow(
        QStringLiteral("배경 색"), "backdrop.color", [](const AnnotationDocument& d) { return d.backdrop.color; },
        [](AnnotationDocument& d, RGBA c) { d.backdrop.color = c; }, backdropColor_);
    controls->addWidget(solidRow_);

    darken_ = new ToggleSwitch(QStringLiteral("어둡게"), kindControls_);
    darken_->setCheckable(true);
    connect(darken_, &QAbstractButton::clicked, this, [this](bool on) {
        SidebarEdits::bound(*model_, "backdrop.darken", [on](AnnotationDocument& d) { d.backdrop.blurDarken = on; });
    });
    controls->addWidget(darken_);

    wallpaperRow_ = new QWidget(kindControls_);
    auto* wallpaper = new QHBoxLayout(wallpaperRow_);
    wallpaper->setContentsMargins(0, 0, 0, 0);
    wallpaper->addWidget(caption(QStringLiteral("현재 바탕화면을 씁니다."), wallpaperRow_), 1);
    auto* refresh = new QPushButton(QStringLiteral("새로고침"), wallpaperRow_);
    refreshWallpaper_ = refresh;
    connect(refresh, &QPushButton::clicked, this, [this] {
        model_->refreshWallpaper();
        if (auto canvas = model_->canvas()) canvas->redraw();
    });
    wallpaper->addWidget(refresh);
    controls->addWidget(wallpaperRow_);

    auto* choose = new QPushButton(QStringLiteral("배경 이미지 고르기…"), kindControls_);
    chooseImage_ = choose;
    connect(choose, &QPushButton::clicked, this, [this] { model_->chooseBackdropImage(); });
    controls->addWidget(choose);

    const auto whole = [](double v) { return qs(SidebarEdits::wholeText(v)); };
    const auto percent = [](double v) { return qs(SidebarEdits::percentText(v)); };
    backdropSliders_ = {
        slider(QStringLiteral("바깥 여백"), 0, 240, whole, "backdrop.padding",
               [](AnnotationDocument& d, double v) { d.backdrop.padding = v; }),
        slider(QStringLiteral("안쪽 여백"), 0, 48, whole, "backdrop.inset",
               [](AnnotationDocument& d, double v) { d.backdrop.inset = v; }),
        slider(QStringLiteral("그림자"), 0, 1, percent, "backdrop.shadow",
               [](AnnotationDocument& d, double v) { d.backdrop.shadow = v; }),
        slider(QStringLiteral("모서리 둥글기"), 0, 60, whole, "backdrop.radius",
               [](AnnotationDocument& d, double v) { d.backdrop.cornerRadius = v; }),
    };
    for (SidebarSlider* row : backdropSliders_) controls->addWidget(row);

    border_ = new ToggleSwitch(QStringLiteral("창 테두리선"), kindControls_);
    border_->setCheckable(true);
    connect(border_, &QAbstractButton::clicked, this, [this](bool on) { SidebarEdits::setBorder(*model_, on); });
    controls->addWidget(border_);

    auto* ratioRow = new QWidget(kindControls_);
    auto* ratio = new QHBoxLayout(ratioRow);
    ratio->setContentsMargins(0, 0, 0, 0);
    ratio->addWidget(new QLabel(QStringLiteral("비율"), ratioRow));
    ratio_ = new QComboBox(ratioRow);
    ratio_->addItem(QStringLiteral("자동"));
    for (const SelectionRatio& r : SelectionRatio::presets) {
        if (r.isFree()) continue;
        ratioChoices_.push_back(r);
        ratio_->addItem(qs(r.label()));
    }
    SettingsBlocks::scrollsPage(ratio_);
    connect(ratio_, &QComboBox::activated, this, [this](int index) {
        SidebarEdits::chooseRatio(*model_, index == 0 ? std::nullopt : std::optional(ratioChoices_[size_t(index - 1)]));
    });
    ratio->addWidget(ratio_, 1);
    portrait_ = new ToggleSwitch(QStringLiteral("세로"), ratioRow);
    portrait_->setCheckable(true);
    connect(portrait_, &QAbstractButton::clicked, this, [this](bool on) { SidebarEdits::setPortrait(*model_, on); });
    ratio->addWidget(portrait_);
    controls->addWidget(ratioRow);

    alignment_ = new QWidget(kindControls_);
    auto* alignColumn = new QVBoxLayout(alignment_);
    alignColumn->setContentsMargins(0, 0, 0, 0);
    alignColumn->setSpacing(4);
    alignColumn->addWidget(caption(QStringLiteral("정렬"), alignment_));
    auto* cells = new QGridLayout;
    cells->setSpacing(4);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const int64_t x = col - 1, y = 1 - row;
            auto* cell = new SidebarChip(SidebarChip::Look::alignment, alignment_);
            cell->setAccessibleName(QStringLiteral("정렬 %1, %2").arg(x).arg(y));
            connect(cell, &QAbstractButton::clicked, this, [this, x, y] { SidebarEdits::align(*model_, x, y); });
            cells->addWidget(cell, row, col);
            cells_.push_back(cell);
        }
    }
    auto* cellRow = new QHBoxLayout;
    cellRow->addStretch(1);
    cellRow->addLayout(cells);
    cellRow->addStretch(1);
    alignColumn->addLayout(cellRow);
    controls->addWidget(alignment_);

    column->addWidget(kindControls_);
    column->addWidget(SettingsBlocks::divider());
    column->addWidget(buildPresets());
    column->addStretch(1);
    return page;
}

void EditorSidebar::refresh() {
    tabs_->setCurrent(int(model_->sidebarTab()));
    pages_->setCurrentWidget(tabContent(model_->sidebarTab()));
    refreshBackground();
    refreshPresets();
    refreshAdjust();
    refreshWatermark();
}

void EditorSidebar::refreshBackground() {
    const Backdrop& b = model_->doc().backdrop;
    {
        const QSignalBlocker block(kind_);
        for (size_t i = 0; i < kindChoices().size(); ++i)
            if (kindChoices()[i].second == b.kind) kind_->setCurrentIndex(int(i));
    }
    kindControls_->setVisible(b.kind != BackdropKind::none);
    gradientRows_->setVisible(b.kind == BackdropKind::gradient);
    solidRow_->setVisible(b.kind == BackdropKind::solid);
    darken_->setVisible(b.kind == BackdropKind::blurred);
    wallpaperRow_->setVisible(b.kind == BackdropKind::wallpaper);
    chooseImage_->setVisible(b.kind == BackdropKind::image);
    for (size_t i = 0; i < swatches_.size(); ++i) swatches_[i]->setSelected(int64_t(i) == b.gradient);
    direction_->setCurrent(int(b.direction));
    backdropColor_->refresh();
    {
        const QSignalBlocker block(darken_);
        darken_->setChecked(b.blurDarken);
    }
    backdropSliders_[0]->showValue(b.padding);
    backdropSliders_[1]->showValue(b.inset);
    backdropSliders_[2]->showValue(b.shadow);
    backdropSliders_[3]->showValue(b.cornerRadius);
    {
        const QSignalBlocker block(border_);
        border_->setChecked(SidebarEdits::borderOn(b));
    }
    {
        const QSignalBlocker block(ratio_);
        const std::optional<SelectionRatio> shown = SidebarEdits::shownRatio(b);
        int index = shown ? -1 : 0;
        for (size_t i = 0; shown && i < ratioChoices_.size(); ++i)
            if (ratioChoices_[i] == *shown) index = int(i) + 1;
        ratio_->setCurrentIndex(index);
    }
    {
        const QSignalBlocker block(portrait_);
        portrait_->setChecked(SidebarEdits::portrait(b));
        portrait_->setEnabled(b.aspect.has_value());
    }
    alignment_->setVisible(b.aspect.has_value());
    for (size_t i = 0; i < cells_.size(); ++i) {
        const int64_t x = int64_t(i % 3) - 1, y = 1 - int64_t(i / 3);
        cells_[i]->setSelected(b.alignX == x && b.alignY == y);
    }
}

}  // namespace capture::app
