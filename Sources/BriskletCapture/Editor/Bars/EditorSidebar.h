#pragma once
// The image editor's side panel: the tabs "배경" (the backdrop, ending with the canvas presets),
// "조정" (filter preset, tone sliders, background removal) and "워터마크". The selected tab is the
// model's sidebarTab(), so the canvas's keys may switch it. Every control shows the model's
// document and is set back from it after each change the model publishes, so undo, redo and
// edits made elsewhere show at once; every edit is an undoable change of the document (the rules
// are SidebarEdits', CaptureCore/Editor/EditorSidebarEdits.h). The widgets are built once and
// only updated afterwards; the preset rows are rebuilt when the stored list changes.
//
// The editor window places it right of the canvas while the model's showSidebar() is on; it is
// 260 wide. Main thread only.
//
// Usage: auto* panel = new EditorSidebar(model, window);   // the preset name starts empty

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Editor/Imaging/Backdrop.h"

class QColor;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace capture::app {

class ColorControl;
class ToggleSwitch;
namespace SettingsBlocks {
class Segmented;
}

// A titled slider over a continuous range, its value text beside the title. A drag is one
// gesture of the model (one undo step, or none when the document ends as it began); keys and
// clicks on the track write through the setter as they come.
class SidebarSlider : public QWidget {
public:
    SidebarSlider(const QString& title, double lower, double upper, std::function<QString(double)> format,
                  QWidget* parent = nullptr);
    // Shows a value (a stored one outside the range shows its own text, the knob at the end).
    void showValue(double value);
    QString valueText() const;
    QSlider* slider() const { return slider_; }
    // The value a knob position stands for.
    double valueAt(int position) const;

    std::function<void(double)> changed;
    std::function<void()> began;
    std::function<void()> ended;

private:
    static constexpr int kSteps = 10000;
    double lower_, upper_;
    std::function<QString(double)> format_;
    QLabel* value_;
    QSlider* slider_;
};

// A painted chip: the gradient swatches, the alignment cells and the filter buttons.
class SidebarChip : public QAbstractButton {
public:
    enum class Look { gradient, alignment, filter };
    SidebarChip(Look look, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    void setGradient(RGBA start, RGBA end) {
        start_ = start;
        end_ = end;
    }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
    bool selected_ = false;
    RGBA start_, end_;
};

class EditorSidebar : public QWidget {
public:
    EditorSidebar(std::shared_ptr<EditorModel> model, QWidget* parent = nullptr);
    ~EditorSidebar() override;

    // The 22 × 15 thumbnail of a preset's backdrop, drawn into `rect`.
    static void paintPresetThumbnail(QPainter& painter, const QRectF& rect, const Backdrop& backdrop,
                                     const QWidget* widget);

    EditorModel& model() const { return *model_; }
    // Shows the model again (after every change it publishes).
    void refresh();

    // Parts, for the editor window and for tests.
    SettingsBlocks::Segmented* tabPicker() const { return tabs_; }
    QWidget* tabContent(SidebarTab tab) const;
    QComboBox* kindPicker() const { return kind_; }
    QWidget* kindControls() const { return kindControls_; }
    const std::vector<SidebarChip*>& gradientSwatches() const { return swatches_; }
    QWidget* gradientRows() const { return gradientRows_; }
    SettingsBlocks::Segmented* directionPicker() const { return direction_; }
    QWidget* solidRow() const { return solidRow_; }
    ColorControl* backdropColor() const { return backdropColor_; }
    ToggleSwitch* darkenSwitch() const { return darken_; }
    QWidget* wallpaperRow() const { return wallpaperRow_; }
    QAbstractButton* wallpaperRefreshButton() const { return refreshWallpaper_; }
    QAbstractButton* chooseImageButton() const { return chooseImage_; }
    SidebarSlider* backdropSlider(int row) const { return backdropSliders_.at(size_t(row)); }  // 0: padding … 3: corners
    ToggleSwitch* borderSwitch() const { return border_; }
    QComboBox* ratioPicker() const { return ratio_; }
    ToggleSwitch* portraitSwitch() const { return portrait_; }
    QWidget* alignmentBlock() const { return alignment_; }
    // Row by row from the top (alignY 1, 0, −1), left to right (alignX −1, 0, 1).
    const std::vector<SidebarChip*>& alignmentCells() const { return cells_; }

    // The presets section.
    QLabel* presetHint() const { return presetHint_; }
    QLineEdit* presetNameField() const { return presetName_; }
    QPushButton* savePresetButton() const { return savePreset_; }
    struct PresetRow {
        Uuid id;
        QWidget* widget;
        QPushButton* name;
        QLabel* badge;  // hidden unless default
        QToolButton* menu;
    };
    const std::vector<PresetRow>& presetRows() const { return presetRows_; }
    // Runs the preset's menu item of that title ("기본으로 지정", "현재 설정으로 바꾸기", "삭제").
    void triggerPresetItem(size_t row, const QString& title);

    // The adjust tab.
    const std::vector<SidebarChip*>& filterButtons() const { return filters_; }
    SidebarSlider* intensitySlider() const { return intensity_; }
    // exposure, contrast, saturation, temperature, sharpness
    SidebarSlider* toneSlider(int row) const { return tones_.at(size_t(row)); }
    QPushButton* resetButton() const { return reset_; }
    ToggleSwitch* cropToSubjectSwitch() const { return cropToSubject_; }
    QPushButton* removeBackgroundButton() const { return removeBackground_; }
    QLabel* removalUnavailableLabel() const { return removalUnavailable_; }

    // The watermark tab.
    QLineEdit* watermarkField() const { return watermarkText_; }
    SettingsBlocks::Segmented* layoutPicker() const { return layout_; }
    // opacity, size, rotation
    SidebarSlider* watermarkSlider(int row) const { return watermarkSliders_.at(size_t(row)); }
    ColorControl* watermarkColor() const { return watermarkColor_; }
    QPushButton* removeWatermarkButton() const { return removeWatermark_; }

private:
    QWidget* buildBackground();
    QWidget* buildPresets();
    QWidget* buildAdjust();
    QWidget* buildWatermark();
    SidebarSlider* slider(const QString& title, double lower, double upper, std::function<QString(double)> format,
                          const std::string& key, std::function<void(AnnotationDocument&, double)> set);
    // The shared colour control with inline favourites, its picks bound edits under "doc." + key.
    // `get` reads the colour from the model's document (the control asks at every change of it).
    QWidget* colorRow(const QString& title, const std::string& key, std::function<RGBA(const AnnotationDocument&)> get,
                      std::function<void(AnnotationDocument&, RGBA)> set, ColorControl*& control);
    void refreshBackground();
    void refreshPresets();
    void refreshAdjust();
    void refreshWatermark();
    void rebuildPresetRows();

    std::shared_ptr<EditorModel> model_;
    int observer_ = -1;

    SettingsBlocks::Segmented* tabs_;
    QStackedWidget* pages_;
    QWidget* background_;
    QWidget* adjust_;
    QWidget* watermark_;

    QComboBox* kind_;
    QWidget* kindControls_;
    QWidget* gradientRows_;
    std::vector<SidebarChip*> swatches_;
    SettingsBlocks::Segmented* direction_;
    QWidget* solidRow_;
    ColorControl* backdropColor_;
    ToggleSwitch* darken_;
    QWidget* wallpaperRow_;
    QAbstractButton* refreshWallpaper_;
    QAbstractButton* chooseImage_;
    std::vector<SidebarSlider*> backdropSliders_;
    ToggleSwitch* border_;
    QComboBox* ratio_;
    std::vector<SelectionRatio> ratioChoices_;
    ToggleSwitch* portrait_;
    QWidget* alignment_;
    std::vector<SidebarChip*> cells_;

    QLabel* presetHint_;
    QVBoxLayout* presetList_;
    std::vector<PresetRow> presetRows_;
    std::vector<CanvasPreset> shownPresets_;
    std::optional<Uuid> shownDefault_;
    bool presetsShown_ = false;
    QLineEdit* presetName_;
    QPushButton* savePreset_;

    std::vector<SidebarChip*> filters_;
    SidebarSlider* intensity_;
    std::vector<SidebarSlider*> tones_;
    QPushButton* reset_;
    QWidget* removalControls_;
    ToggleSwitch* cropToSubject_;
    QPushButton* removeBackground_;
    QLabel* removalUnavailable_;

    QLineEdit* watermarkText_;
    SettingsBlocks::Segmented* layout_;
    std::vector<SidebarSlider*> watermarkSliders_;
    ColorControl* watermarkColor_;
    QPushButton* removeWatermark_;
};

// Small pieces both files of the panel draw with.
namespace SidebarViews {
// Caption font, secondary colour, wrapping.
QLabel* caption(const QString& text, QWidget* parent);
// A tab's column: padded, rows 14 apart.
QVBoxLayout* pageColumn(QWidget* page);
}  // namespace SidebarViews

}  // namespace capture::app
