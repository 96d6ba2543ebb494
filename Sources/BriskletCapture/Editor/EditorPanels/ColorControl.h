#pragma once
// The colour control of the editor panels: the favourite colours as a row of dots with a menu
// that pins or resets them (or, without inline swatches, one dot opening the ten-colour palette),
// and a colour well that opens Qt's colour dialog with alpha, not modal, writing every colour as
// it is picked (successive writes of one key join one undo step). The favourites are
// EditorPreferences::favoriteColors, read again whenever the control is shown.
//
// Thread: main. The binding's functions must stay valid while the control lives.
//
// Usage: auto* c = new ColorControl("색", [m] { return m->currentStyle().color; },
//                                   [m](RGBA v) { m->editStyle("color", …); }, true, m->preferencesBox());
//        c->refresh();   // after the model changed

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "CaptureCore/Editor/Annotations/RGBA.h"
#include "CaptureCore/Editor/EditorPreferences.h"

#include <QColorDialog>
class QHBoxLayout;
#include <QToolButton>

namespace capture::app {

class SwatchButton;

class ColorControl : public QWidget {
    Q_OBJECT
public:
    ColorControl(QString title, std::function<RGBA()> get, std::function<void(RGBA)> set, bool inlineSwatches,
                 SettingsBox<EditorPreferences> box, QWidget* parent = nullptr);
    ~ColorControl() override;

    const QString& title() const { return title_; }
    const std::vector<RGBA>& favorites() const { return favorites_; }
    std::vector<RGBA> swatches() const;
    // The swatch buttons shown (inline only), in order.
    std::vector<QAbstractButton*> swatchButtons() const;
    QToolButton* well() const { return well_; }
    QToolButton* favoritesMenuButton() const { return menuButton_; }
    QToolButton* paletteButton() const { return paletteButton_; }
    QColorDialog* dialog() const { return dialog_; }

    void pinCurrentColor();
    void resetFavorites();
    // Shows the bound colour again (the selected swatch, the well, the palette dot).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reloadFavorites();
    void rebuildSwatches();
    void openDialog();
    void choose(const RGBA& swatch);

    QString title_;
    std::function<RGBA()> get_;
    std::function<void(RGBA)> set_;
    bool inline_;
    SettingsBox<EditorPreferences> box_;
    std::vector<RGBA> favorites_;
    QHBoxLayout* swatchRow_ = nullptr;
    std::vector<SwatchButton*> swatchButtons_;
    QToolButton* paletteButton_ = nullptr;
    QToolButton* well_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QPointer<QColorDialog> dialog_;
    bool fromDialog_ = false;
};

}  // namespace capture::app
