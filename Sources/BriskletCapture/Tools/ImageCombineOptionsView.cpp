#include "BriskletCapture/Tools/ImageCombineOptionsView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "BriskletCapture/Tools/ImageCombiner.h"
#include "BriskletCapture/Widgets/FocusRing.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

namespace {

QString gapLabel(double gap) {
    // Cut, not rounded: 15.9 reads 15 px.
    return QString::number(int64_t(std::floor(std::max(gap, 0.0)))) + QStringLiteral(" px");
}

QHBoxLayout* segmentedRow(QWidget* parent, QButtonGroup* group, int count, std::vector<QAbstractButton*>& buttons) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group->setExclusive(true);
    for (int i = 0; i < count; ++i) {
        auto* b = new QToolButton(parent);
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        group->addButton(b, i);
        row->addWidget(b);
        buttons.push_back(b);
    }
    FocusRing::tabToChosen(group);
    row->addStretch(1);
    return row;
}

}  // namespace

// ---- diagram -----------------------------------------------------------------------------------

CombineDiagram::CombineDiagram(QWidget* parent) : QWidget(parent) {
    setFixedSize(220, 200);
    setAccessibleName(QStringLiteral("배치 미리보기"));
}

void CombineDiagram::setSizes(std::vector<Size> sizes) {
    sizes_ = std::move(sizes);
    update();
}

void CombineDiagram::setOptions(const CombineOptions& options) {
    options_ = options;
    update();
}

std::vector<Rect> CombineDiagram::layout(const std::vector<Size>& sizes, const CombineOptions& options, Size canvas) {
    const std::vector<Rect> frames = CombineLayout::frames(sizes, options);
    if (frames.empty()) return {};
    Rect bounds = frames.front();
    for (const Rect& f : frames) bounds = bounds.unionWith(f);
    const double s = std::min(canvas.width / std::max(bounds.width(), 1.0),
                              bounds.height() < 1 ? canvas.height : canvas.height / bounds.height());
    std::vector<Rect> out;
    out.reserve(frames.size());
    for (const Rect& f : frames)
        out.emplace_back((f.minX() - bounds.minX()) * s, (f.minY() - bounds.minY()) * s, f.width() * s, f.height() * s);
    return out;
}

void CombineDiagram::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter);
}

void CombineDiagram::paint(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor ground = Theme::secondary(this);
    ground.setAlphaF(0.08f);
    QPainterPath back;
    back.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(back, ground);

    const std::vector<Rect> rects = layout(sizes_, options_, Size{double(width()), double(height())});
    QFont number = Theme::font(Theme::TextStyle::caption);
    number.setBold(true);
    painter.setFont(number);
    for (size_t i = 0; i < rects.size(); ++i) {
        const QRectF r(rects[i].minX(), rects[i].minY(), rects[i].width(), rects[i].height());
        QColor fill = Theme::accent();
        fill.setAlphaF(i == 0 ? 0.75f : 0.35f);
        QPainterPath shape;
        shape.setFillRule(Qt::WindingFill);
        shape.addRoundedRect(r, 3, 3);
        painter.fillPath(shape, fill);
        painter.setPen(Qt::white);
        // Centred on the rectangle even where the number is wider than a thin frame.
        const QRectF around(r.center().x() - 50, r.center().y() - 20, 100, 40);
        painter.drawText(around, Qt::AlignCenter, QString::number(i + 1));
    }
}

// ---- view --------------------------------------------------------------------------------------

ImageCombineOptionsView::ImageCombineOptionsView(std::vector<Url> files,
                                                 std::function<void(const CombineOptions&)> combine,
                                                 std::function<void()> cancel, Services services, QWidget* parent)
    : QWidget(parent), combine_(std::move(combine)), cancel_(std::move(cancel)), defaults_(services.defaults) {
    options_ = ImageCombiner::optionsBox(defaults_).load();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(20, 20, 20, 20);
    page->setSpacing(14);

    auto* title = new QLabel(QStringLiteral("이미지 %1장 합치기").arg(files.size()), this);
    QFont titleFont = Theme::font(Theme::TextStyle::title3);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    page->addWidget(title);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(18);
    middle->setAlignment(Qt::AlignTop);
    auto* formBox = new QWidget(this);
    formBox->setFixedWidth(300);
    auto* form = new QFormLayout(formBox);
    form->setContentsMargins(0, 0, 0, 0);

    auto* arrangementGroup = new QButtonGroup(this);
    QHBoxLayout* arrangementRow = segmentedRow(formBox, arrangementGroup, 3, arrangement_);
    arrangement_[0]->setText(QStringLiteral("세로로"));
    arrangement_[1]->setText(QStringLiteral("가로로"));
    arrangement_[2]->setText(QStringLiteral("격자"));
    form->addRow(QStringLiteral("배치"), arrangementRow);
    connect(arrangementGroup, &QButtonGroup::idClicked, this, [this](int id) {
        CombineOptions o = options_;
        o.arrangement = CombineArrangement(id);
        setOptions(o);
    });

    columns_ = new QSpinBox(formBox);
    columns_->setRange(0, 10);
    columns_->setSingleStep(1);
    columns_->setPrefix(QStringLiteral("열: "));
    columns_->setSpecialValueText(QStringLiteral("열: 자동"));
    form->addRow(QString(), columns_);
    connect(columns_, &QSpinBox::valueChanged, this, [this](int value) {
        CombineOptions o = options_;
        o.columns = value;
        setOptions(o);
    });

    auto* alignmentGroup = new QButtonGroup(this);
    form->addRow(QStringLiteral("정렬"), segmentedRow(formBox, alignmentGroup, 3, alignment_));
    connect(alignmentGroup, &QButtonGroup::idClicked, this, [this](int id) {
        CombineOptions o = options_;
        o.alignment = CombineAlignment(id);
        setOptions(o);
    });

    matchSize_ = new QCheckBox(formBox);
    form->addRow(QString(), matchSize_);
    connect(matchSize_, &QCheckBox::toggled, this, [this](bool on) {
        CombineOptions o = options_;
        o.matchSize = on;
        setOptions(o);
    });

    auto* gapRow = new QHBoxLayout;
    gap_ = new QSlider(Qt::Horizontal, formBox);
    gap_->setRange(0, int(kMaxGap) * kGapSteps);
    gapText_ = new QLabel(formBox);
    gapText_->setFixedWidth(44);
    gapText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont digits = gapText_->font();
    digits.setFamily(QStringLiteral("monospace"));
    digits.setStyleHint(QFont::Monospace);
    gapText_->setFont(digits);
    gapRow->addWidget(gap_, 1);
    gapRow->addWidget(gapText_);
    form->addRow(QStringLiteral("간격"), gapRow);
    connect(gap_, &QSlider::valueChanged, this, [this](int value) {
        CombineOptions o = options_;
        o.gap = double(value) / kGapSteps;
        setOptions(o);
    });

    middle->addWidget(formBox, 0, Qt::AlignTop);
    diagram_ = new CombineDiagram(this);
    middle->addWidget(diagram_, 0, Qt::AlignTop);
    middle->addStretch(1);
    page->addLayout(middle);
    page->addStretch(1);

    auto* bottom = new QHBoxLayout;
    auto* hint = new QLabel(QStringLiteral("합친 뒤 편집기에서 각 이미지를 옮길 수 있어요."), this);
    hint->setFont(Theme::font(Theme::TextStyle::caption));
    Theme::tint(hint, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    bottom->addWidget(hint);
    bottom->addStretch(1);
    cancelButton_ = new QPushButton(QStringLiteral("취소"), this);
    combineButton_ = new QPushButton(QStringLiteral("합치기"), this);
    combineButton_->setDefault(true);
    combineButton_->setAutoDefault(true);
    Theme::tint(combineButton_, QPalette::Button, [](const QPalette&) { return Theme::accentButtonFace(); });
    Theme::tint(combineButton_, QPalette::ButtonText, [](const QPalette&) { return QColor(Qt::white); });
    bottom->addWidget(cancelButton_);
    bottom->addWidget(combineButton_);
    page->addLayout(bottom);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(combineButton_, &QPushButton::clicked, this, [this] { confirm(); });
    // Return combines from any control of the window; Escape cancels.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { confirm(); });
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { dismiss(); });

    refresh();
    setFocusProxy(combineButton_);

    // The headers are read away from the UI thread: a file system that hangs never freezes it.
    std::weak_ptr<bool> alive = alive_;
    auto work = [files = std::move(files), main = services.mainThread, alive, self = this] {
        std::vector<Size> sizes = ImageCombiner::pointSizes(files);
        auto land = [sizes = std::move(sizes), alive, self]() mutable {
            const auto guard = alive.lock();
            if (!guard || !*guard) return;
            self->sizes_ = std::move(sizes);
            self->diagram_->setSizes(self->sizes_);
        };
        if (main)
            main->post(std::move(land));
        else
            MainActor::post(std::move(land));
    };
    if (services.work)
        services.work->post(std::move(work));
    else
        TaskPool::shared().run(std::move(work));
}

QAbstractButton* ImageCombineOptionsView::arrangementButton(CombineArrangement arrangement) const {
    return arrangement_[size_t(arrangement)];
}

QAbstractButton* ImageCombineOptionsView::alignmentButton(CombineAlignment alignment) const {
    return alignment_[size_t(alignment)];
}

void ImageCombineOptionsView::confirm() {
    ImageCombiner::optionsBox(defaults_).save(options_);
    // The closure may close the window around this view: nothing of it is touched afterwards.
    const auto combine = combine_;
    const CombineOptions options = options_;
    if (combine) combine(options);
}

void ImageCombineOptionsView::dismiss() {
    const auto cancel = cancel_;
    if (cancel) cancel();
}

void ImageCombineOptionsView::setOptions(const CombineOptions& options) {
    options_ = options;
    refresh();
}

void ImageCombineOptionsView::refresh() {
    const bool vertical = options_.arrangement == CombineArrangement::vertical;
    const QSignalBlocker a(arrangement_[0]->group()), b(alignment_[0]->group()), c(columns_), d(matchSize_), e(gap_);
    arrangement_[size_t(options_.arrangement)]->setChecked(true);
    columns_->setVisible(options_.arrangement == CombineArrangement::grid);
    columns_->setValue(int(std::clamp<int64_t>(options_.columns, 0, 10)));
    alignment_[0]->setText(vertical ? QStringLiteral("왼쪽") : QStringLiteral("위"));
    alignment_[1]->setText(QStringLiteral("가운데"));
    alignment_[2]->setText(vertical ? QStringLiteral("오른쪽") : QStringLiteral("아래"));
    alignment_[size_t(options_.alignment)]->setChecked(true);
    matchSize_->setText(vertical ? QStringLiteral("폭을 첫 이미지에 맞추기") : QStringLiteral("높이를 첫 이미지에 맞추기"));
    matchSize_->setChecked(options_.matchSize);
    const double gap = std::isfinite(options_.gap) ? std::clamp(options_.gap, 0.0, kMaxGap) : 0;
    gap_->setValue(int(std::lround(gap * kGapSteps)));
    gapText_->setText(gapLabel(options_.gap));
    diagram_->setOptions(options_);
}

}  // namespace capture::app
