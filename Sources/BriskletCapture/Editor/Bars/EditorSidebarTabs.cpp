// The side panel's canvas presets and its adjust and watermark tabs.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "BriskletCapture/Editor/Bars/EditorSidebar.h"
#include "BriskletCapture/Editor/EditorPanels/ColorControl.h"
#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "BriskletCapture/Widgets/ToggleSwitch.h"
#include "CaptureCore/Editor/EditorSidebarEdits.h"
#include "CaptureCore/Editor/Imaging/EditorFilters.h"

namespace capture::app {

namespace {

using SidebarViews::caption;
using SidebarViews::pageColumn;
using EditorRenderer::qColor;
QString qs(const std::string& text) { return QString::fromStdString(text); }

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::font(Theme::TextStyle::headline));
    return label;
}


const QString kRemoved = QStringLiteral("배경을 지웠어요 (실행 취소로 되돌리기)");
const QString kRemove = QStringLiteral("배경 지우기");
// This computer has no subject cut-out: the platform's own refusal, in words true here.
const QString kRemovalUnavailable = QStringLiteral("이 컴퓨터에서는 배경 제거를 쓸 수 없어요.");

class PresetThumbnail : public QWidget {
public:
    PresetThumbnail(Backdrop backdrop, QWidget* parent) : QWidget(parent), backdrop_(std::move(backdrop)) {
        setFixedSize(22, 15);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        EditorSidebar::paintPresetThumbnail(p, QRectF(rect()), backdrop_, this);
    }

private:
    Backdrop backdrop_;
};

}  // namespace

// MARK: canvas presets

void EditorSidebar::paintPresetThumbnail(QPainter& p, const QRectF& rect, const Backdrop& backdrop,
                                         const QWidget* widget) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, 4, 4);
    switch (backdrop.kind) {
        case BackdropKind::none: {
            QColor line = Theme::secondary(widget);
            line.setAlphaF(0.4);
            p.setPen(QPen(line, 1));
            p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            break;
        }
        case BackdropKind::gradient: {
            // The table limits the index: below it the first entry, past it the last.
            const BackdropGradient& entry = backdrop.gradientEntry();
            QLinearGradient fill(rect.topLeft(), rect.bottomRight());
            fill.setColorAt(0, qColor(entry.start));
            fill.setColorAt(1, qColor(entry.end));
            p.fillPath(shape, fill);
            break;
        }
        case BackdropKind::solid: p.fillPath(shape, qColor(backdrop.color)); break;
        case BackdropKind::blurred:
        case BackdropKind::wallpaper:
        case BackdropKind::image: {
            QColor fill = Theme::secondary(widget);
            fill.setAlphaF(0.35);
            p.fillPath(shape, fill);
            const QIcon photo = SymbolIcons::icon("photo");
            const QRectF mark(rect.center().x() - 4.5, rect.center().y() - 4.5, 9, 9);
            photo.paint(&p, mark.toRect());
            break;
        }
    }
    p.setPen(QPen(Theme::hairline(widget), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.restore();
}

QWidget* EditorSidebar::buildPresets() {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(heading(QStringLiteral("캔버스 프리셋"), section));
    presetHint_ = caption(QStringLiteral("배경 설정을 이름 붙여 저장해 두고 다시 쓸 수 있어요."), section);
    column->addWidget(presetHint_);
    auto* list = new QWidget(section);
    presetList_ = new QVBoxLayout(list);
    presetList_->setContentsMargins(0, 0, 0, 0);
    presetList_->setSpacing(14);
    column->addWidget(list);

    auto* saveRow = new QWidget(section);
    auto* save = new QHBoxLayout(saveRow);
    save->setContentsMargins(0, 0, 0, 0);
    presetName_ = new QLineEdit(saveRow);
    presetName_->setPlaceholderText(QStringLiteral("프리셋 이름"));
    save->addWidget(presetName_, 1);
    savePreset_ = new QPushButton(QStringLiteral("저장"), saveRow);
    savePreset_->setAutoDefault(false);
    savePreset_->setEnabled(false);
    save->addWidget(savePreset_);
    column->addWidget(saveRow);
    // No submit action: Return in the field saves nothing.
    connect(presetName_, &QLineEdit::textChanged, this,
            [this](const QString& text) { savePreset_->setEnabled(SidebarEdits::canSavePreset(text.toStdString())); });
    connect(savePreset_, &QPushButton::clicked, this, [this] {
        const std::string name = presetName_->text().toStdString();
        presetName_->clear();
        model_->savePreset(name);
    });
    return section;
}

void EditorSidebar::refreshPresets() {
    const EditorPreferences& prefs = model_->prefs();
    if (presetsShown_ && prefs.presets == shownPresets_ && prefs.defaultPresetID == shownDefault_) return;
    presetsShown_ = true;
    shownPresets_ = prefs.presets;
    shownDefault_ = prefs.defaultPresetID;
    rebuildPresetRows();
}

void EditorSidebar::rebuildPresetRows() {
    for (PresetRow& row : presetRows_) row.widget->deleteLater();
    presetRows_.clear();
    presetHint_->setVisible(shownPresets_.empty());
    for (const CanvasPreset& preset : shownPresets_) {
        auto* widget = new QWidget;
        auto* row = new QHBoxLayout(widget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new PresetThumbnail(preset.backdrop, widget));
        auto* name = new QPushButton(widget);
        name->setFlat(true);
        name->setFont(Theme::font(Theme::TextStyle::callout));
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        name->setText(name->fontMetrics().elidedText(qs(preset.name), Qt::ElideRight, 150));
        name->setToolTip(qs(preset.name));
        name->setStyleSheet(QStringLiteral("text-align:left;"));
        row->addWidget(name, 1);
        auto* badge = new QLabel(QStringLiteral("기본"), widget);
        QFont badgeFont = Theme::systemFont(9, QFont::DemiBold);
        badge->setFont(badgeFont);
        QColor wash = Theme::accent();
        wash.setAlphaF(0.14);
        badge->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:6px;padding:1px 5px;}")
                                 .arg(Theme::accent().name(), wash.name(QColor::HexArgb)));
        badge->setVisible(shownDefault_ == preset.id);
        row->addWidget(badge);
        auto* menuButton = new QToolButton(widget);
        menuButton->setIcon(SymbolIcons::icon("ellipsis.circle"));
        menuButton->setAutoRaise(true);
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;}"));
        auto* menu = new QMenu(menuButton);
        // Each command reads the preset as the list shows it; the model reloads the store.
        const CanvasPreset shown = preset;
        menu->addAction(QStringLiteral("기본으로 지정"), this, [this, shown] { model_->setDefaultPreset(shown); });
        menu->addAction(QStringLiteral("현재 설정으로 바꾸기"), this, [this, shown] { model_->savePreset(shown.name); });
        menu->addAction(QStringLiteral("삭제"), this, [this, shown] { model_->deletePreset(shown); });
        menuButton->setMenu(menu);
        row->addWidget(menuButton);
        connect(name, &QPushButton::clicked, this, [this, shown] { model_->applyBackdrop(shown.backdrop); });
        presetList_->addWidget(widget);
        presetRows_.push_back({preset.id, widget, name, badge, menuButton});
    }
}

void EditorSidebar::triggerPresetItem(size_t row, const QString& title) {
    for (QAction* action : presetRows_.at(row).menu->menu()->actions())
        if (action->text() == title) {
            action->trigger();
            return;
        }
}

// MARK: adjust tab

QWidget* EditorSidebar::buildAdjust() {
    auto* page = new QWidget;
    auto* column = pageColumn(page);
    column->addWidget(heading(QStringLiteral("필터"), page));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    const std::vector<EditorFilters::FilterPreset>& presets = EditorFilters::filterPresets();
    for (size_t i = 0; i < presets.size(); ++i) {
        auto* button = new SidebarChip(SidebarChip::Look::filter, page);
        button->setText(qs(presets[i].title));
        const std::string id = presets[i].id;
        connect(button, &QAbstractButton::clicked, this, [this, id] { SidebarEdits::choosePreset(*model_, id); });
        grid->addWidget(button, int(i / 3), int(i % 3));
        filters_.push_back(button);
    }
    column->addLayout(grid);

    const auto percent = [](double v) { return qs(SidebarEdits::percentText(v)); };
    intensity_ = slider(QStringLiteral("강도"), 0, 1, percent, "adjust.intensity",
                        [](AnnotationDocument& d, double v) { d.adjustments.intensity = v; });
    column->addWidget(intensity_);
    column->addWidget(SettingsBlocks::divider());
    tones_ = {
        slider(QStringLiteral("노출"), -2, 2, [](double v) { return qs(SidebarEdits::exposureText(v)); },
               "adjust.exposure", [](AnnotationDocument& d, double v) { d.adjustments.exposure = v; }),
        slider(QStringLiteral("대비"), 0.5, 1.5, percent, "adjust.contrast",
               [](AnnotationDocument& d, double v) { d.adjustments.contrast = v; }),
        slider(QStringLiteral("채도"), 0, 2, percent, "adjust.saturation",
               [](AnnotationDocument& d, double v) { d.adjustments.saturation = v; }),
        slider(QStringLiteral("색온도"), -1, 1, [](double v) { return qs(SidebarEdits::signedHundredthsText(v)); },
               "adjust.temperature", [](AnnotationDocument& d, double v) { d.adjustments.temperature = v; }),
        slider(QStringLiteral("선명도"), 0, 1, percent, "adjust.sharpness",
               [](AnnotationDocument& d, double v) { d.adjustments.sharpness = v; }),
    };
    for (SidebarSlider* row : tones_) column->addWidget(row);
    reset_ = new QPushButton(QStringLiteral("조정 초기화"), page);
    reset_->setAutoDefault(false);
    connect(reset_, &QPushButton::clicked, this, [this] { SidebarEdits::resetAdjustments(*model_); });
    column->addWidget(reset_, 0, Qt::AlignLeft);
    column->addWidget(SettingsBlocks::divider());

    column->addWidget(heading(QStringLiteral("배경 제거"), page));
    removalControls_ = new QWidget(page);
    auto* removal = new QVBoxLayout(removalControls_);
    removal->setContentsMargins(0, 0, 0, 0);
    removal->setSpacing(14);
    cropToSubject_ = new ToggleSwitch(QStringLiteral("피사체에 맞춰 자르기"), removalControls_);
    cropToSubject_->setCheckable(true);
    connect(cropToSubject_, &QAbstractButton::clicked, this,
            [this](bool on) { SidebarEdits::setAutoCropSubject(*model_, on); });
    removal->addWidget(cropToSubject_);
    removeBackground_ = new QPushButton(kRemove, removalControls_);
    removeBackground_->setAutoDefault(false);
    connect(removeBackground_, &QPushButton::clicked, this, [this] { model_->removeBackground(); });
    removal->addWidget(removeBackground_, 0, Qt::AlignLeft);
    column->addWidget(removalControls_);
    removalUnavailable_ = caption(kRemovalUnavailable, page);
    column->addWidget(removalUnavailable_);
    column->addStretch(1);
    return page;
}

void EditorSidebar::refreshAdjust() {
    const ImageAdjustments& a = model_->doc().adjustments;
    const std::vector<EditorFilters::FilterPreset>& presets = EditorFilters::filterPresets();
    for (size_t i = 0; i < filters_.size(); ++i) filters_[i]->setSelected(presets[i].id == a.preset);
    intensity_->setVisible(!a.preset.empty());
    intensity_->showValue(a.intensity);
    const double tones[] = {a.exposure, a.contrast, a.saturation, a.temperature, a.sharpness};
    for (size_t i = 0; i < tones_.size(); ++i) tones_[i]->showValue(tones[i]);
    reset_->setEnabled(!a.isIdentity());

    const SidebarEdits::RemovalState state = SidebarEdits::removalState(*model_);
    const bool available = state != SidebarEdits::RemovalState::unavailable;
    removalControls_->setVisible(available);
    removalUnavailable_->setVisible(!available);
    {
        const QSignalBlocker block(cropToSubject_);
        cropToSubject_->setChecked(model_->prefs().autoCropSubject);
    }
    removeBackground_->setText(state == SidebarEdits::RemovalState::done ? kRemoved : kRemove);
    removeBackground_->setEnabled(state == SidebarEdits::RemovalState::ready);
}

// MARK: watermark tab

QWidget* EditorSidebar::buildWatermark() {
    auto* page = new QWidget;
    auto* column = pageColumn(page);
    watermarkText_ = new QLineEdit(page);
    watermarkText_->setPlaceholderText(QStringLiteral("워터마크 글자"));
    watermarkText_->setAccessibleName(QStringLiteral("워터마크 글자"));
    connect(watermarkText_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::string value = text.toStdString();
        SidebarEdits::bound(*model_, "watermark.text", [&](AnnotationDocument& d) { d.watermark.text = value; });
    });
    column->addWidget(watermarkText_);

    layout_ = new SettingsBlocks::Segmented(
        {QStringLiteral("한 번"), QStringLiteral("대각선"), QStringLiteral("바둑판")}, page);
    layout_->chosen = [this](int index) {
        SidebarEdits::bound(*model_, "watermark.layout",
                            [index](AnnotationDocument& d) { d.watermark.layout = WatermarkLayout(index); });
    };
    auto* layoutRow = new QWidget(page);
    auto* layoutLine = new QHBoxLayout(layoutRow);
    layoutLine->setContentsMargins(0, 0, 0, 0);
    layoutLine->addWidget(new QLabel(QStringLiteral("배치"), layoutRow));
    layoutLine->addWidget(layout_, 1);
    column->addWidget(layoutRow);

    watermarkSliders_ = {
        slider(QStringLiteral("불투명"), 0.05, 1, [](double v) { return qs(SidebarEdits::percentText(v)); },
               "watermark.opacity", [](AnnotationDocument& d, double v) { d.watermark.opacity = v; }),
        slider(QStringLiteral("크기"), 10, 200, [](double v) { return qs(SidebarEdits::wholeText(v)); },
               "watermark.size", [](AnnotationDocument& d, double v) { d.watermark.size = v; }),
        slider(QStringLiteral("회전"), -45, 45, [](double v) { return qs(SidebarEdits::degreesText(v)); },
               "watermark.rotation", [](AnnotationDocument& d, double v) { d.watermark.rotation = v; }),
    };
    for (SidebarSlider* row : watermarkSliders_) column->addWidget(row);

    column->addWidget(colorRow(
        QStringLiteral("글자 색"), "watermark.color", [](const AnnotationDocument& d) { return d.watermark.color; },
        [](AnnotationDocument& d, RGBA c) { d.watermark.color = c; }, watermarkColor_));

    removeWatermark_ = new QPushButton(QStringLiteral("워터마크 지우기"), page);
    removeWatermark_->setAutoDefault(false);
    connect(removeWatermark_, &QPushButton::clicked, this, [this] { SidebarEdits::removeWatermark(*model_); });
    column->addWidget(removeWatermark_, 0, Qt::AlignLeft);
    column->addStretch(1);
    return page;
}

void EditorSidebar::refreshWatermark() {
    const Watermark& w = model_->doc().watermark;
    // Only a text that differs is set, so typing keeps its cursor.
    if (watermarkText_->text().toStdString() != w.text) {
        const QSignalBlocker block(watermarkText_);
        watermarkText_->setText(qs(w.text));
    }
    layout_->setCurrent(int(w.layout));
    watermarkSliders_[0]->showValue(w.opacity);
    watermarkSliders_[1]->showValue(w.size);
    watermarkSliders_[2]->showValue(w.rotation);
    watermarkColor_->refresh();
    removeWatermark_->setEnabled(w.isVisible());
}

}  // namespace capture::app
