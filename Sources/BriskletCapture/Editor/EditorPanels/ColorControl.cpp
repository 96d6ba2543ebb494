#include "BriskletCapture/Editor/EditorPanels/ColorControl.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "BriskletCapture/Editor/EditorPanels/ColorSwatch.h"
#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "BriskletCapture/Widgets/FocusRing.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Editor/ColorFavorites.h"

namespace capture::app {

using EditorRenderer::qColor;

// One favourite: a 15-point dot, marked with a white inner border, an accent ring and a slight
// enlargement when it is near-equal to the colour being edited.
class SwatchButton : public QAbstractButton {
public:
    SwatchButton(RGBA color, QString title, QWidget* parent) : QAbstractButton(parent), color_(color) {
        setAccessibleName(title);
        setFixedSize(21, 21);
        setCursor(Qt::PointingHandCursor);
    }
    const RGBA& color() const { return color_; }
    void setColor(const RGBA& c) {
        color_ = c;
        update();
    }
    void setSelected(bool selected) {
        if (selected == selected_) return;
        selected_ = selected;
        update();
    }
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        if (selected_) p.scale(1.1, 1.1);
        const QRectF circle(-7.5, -7.5, 15, 15);
        p.setPen(Qt::NoPen);
        p.setBrush(qColor(color_));
        p.drawEllipse(circle);
        QColor inner = selected_ ? QColor(Qt::white) : Theme::primary(this);
        if (!selected_) inner.setAlphaF(0.22f);
        const qreal innerWidth = selected_ ? 1.5 : 0.75;
        p.setPen(QPen(inner, innerWidth));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(innerWidth / 2, innerWidth / 2, -innerWidth / 2, -innerWidth / 2));
        if (selected_) {
            p.setPen(QPen(Theme::accent(), 1.5));
            p.drawEllipse(circle.adjusted(-2.25, -2.25, 2.25, 2.25));
        }
        // Reached by the keyboard: a ring at the edge, in the text colour where the accent
        // already marks the chosen dot.
        if (FocusRing::shown(this)) {
            p.resetTransform();
            QPainterPath edge;
            edge.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
            FocusRing::paint(p, edge, selected_ ? Theme::primary(this) : Theme::accent());
        }
    }

private:
    RGBA color_;
    bool selected_ = false;
};

ColorControl::ColorControl(QString title, std::function<RGBA()> get, std::function<void(RGBA)> set,
                           bool inlineSwatches, SettingsBox<EditorPreferences> box, QWidget* parent)
    : QWidget(parent),
      title_(std::move(title)),
      get_(std::move(get)),
      set_(std::move(set)),
      inline_(inlineSwatches),
      box_(std::move(box)) {
    setAccessibleName(title_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    favorites_ = box_.load().favoriteColors;

    if (inline_) {
        swatchRow_ = new QHBoxLayout;
        swatchRow_->setSpacing(4);
        row->addLayout(swatchRow_);
        rebuildSwatches();
    } else {
        paletteButton_ = new QToolButton(this);
        paletteButton_->setAutoRaise(true);
        paletteButton_->setToolTip(title_);
        paletteButton_->setAccessibleName(title_);
        paletteButton_->setPopupMode(QToolButton::InstantPopup);
        paletteButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        auto* palette = new QMenu(paletteButton_);
        for (const RGBA& c : RGBA::palette) {
            QAction* a = palette->addAction(QIcon(swatchPixmap(c, devicePixelRatioF())), QString());
            connect(a, &QAction::triggered, this, [this, c] { set_(c.withAlpha(get_().a)); });
        }
        paletteButton_->setMenu(palette);
        row->addWidget(paletteButton_);
    }

    well_ = new QToolButton(this);
    well_->setAccessibleName(title_);
    well_->setToolTip(title_);
    well_->setFixedSize(26, 18);
    connect(well_, &QToolButton::clicked, this, &ColorControl::openDialog);
    row->addWidget(well_);

    if (inline_) {
        menuButton_ = new QToolButton(this);
        menuButton_->setAutoRaise(true);
        menuButton_->setToolTip(QStringLiteral("즐겨찾기 색 관리"));
        SymbolIcons::setIcon(menuButton_, "plus.circle", 11, [](const QPalette& p) { return Theme::secondary(p); });
        menuButton_->setPopupMode(QToolButton::InstantPopup);
        menuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        auto* menu = new QMenu(menuButton_);
        // Built as it opens: the reset item is there only while favourites exist.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            menu->clear();
            connect(menu->addAction(QStringLiteral("현재 색 즐겨찾기에 추가")), &QAction::triggered, this,
                    &ColorControl::pinCurrentColor);
            if (!favorites_.empty())
                connect(menu->addAction(QStringLiteral("기본 팔레트로 되돌리기")), &QAction::triggered, this,
                        &ColorControl::resetFavorites);
        });
        menuButton_->setMenu(menu);
        row->addWidget(menuButton_);
    }
    refresh();
}

ColorControl::~ColorControl() {
    if (dialog_) dialog_->deleteLater();
}

std::vector<RGBA> ColorControl::swatches() const { return ColorFavorites::swatches(favorites_); }

std::vector<QAbstractButton*> ColorControl::swatchButtons() const {
    return {swatchButtons_.begin(), swatchButtons_.end()};
}

void ColorControl::rebuildSwatches() {
    if (!swatchRow_) return;
    const std::vector<RGBA> shown = swatches();
    const size_t count = std::min<size_t>(shown.size(), ColorFavorites::kLimit);
    // Updated in place: a click on a dot must not delete the dot under the pointer.
    while (swatchButtons_.size() > count) {
        swatchButtons_.back()->deleteLater();
        swatchButtons_.pop_back();
    }
    for (size_t i = 0; i < count; ++i) {
        if (i == swatchButtons_.size()) {
            auto* b = new SwatchButton(shown[i], title_, this);
            connect(b, &QAbstractButton::clicked, this, [this, b] { choose(b->color()); });
            swatchRow_->addWidget(b);
            swatchButtons_.push_back(b);
        } else {
            swatchButtons_[i]->setColor(shown[i]);
        }
    }
}

void ColorControl::choose(const RGBA& swatch) { set_(ColorFavorites::chosen(get_(), swatch)); }

void ColorControl::pinCurrentColor() {
    favorites_ = ColorFavorites::pin(box_, get_());
    rebuildSwatches();
    refresh();
}

void ColorControl::resetFavorites() {
    favorites_.clear();
    ColorFavorites::reset(box_);
    rebuildSwatches();
    refresh();
}

void ColorControl::reloadFavorites() {
    favorites_ = box_.load().favoriteColors;
    rebuildSwatches();
    refresh();
}

void ColorControl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reloadFavorites();
}

void ColorControl::refresh() {
    const RGBA current = get_();
    for (SwatchButton* b : swatchButtons_) b->setSelected(ColorFavorites::nearEqual(b->color(), current));
    const qreal dpr = devicePixelRatioF();
    QPixmap face(QSize(22, 12) * dpr);
    face.setDevicePixelRatio(dpr);
    face.fill(Qt::transparent);
    {
        QPainter p(&face);
        p.setRenderHint(QPainter::Antialiasing);
        // A checkerboard under the colour shows its opacity.
        for (int x = 0; x < 22; x += 4)
            for (int y = 0; y < 12; y += 4)
                p.fillRect(QRectF(x, y, 4, 4), ((x + y) / 4) % 2 ? QColor(200, 200, 200) : QColor(255, 255, 255));
        p.fillRect(QRectF(0, 0, 22, 12), qColor(current));
        p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.25), 1));
        p.drawRect(QRectF(0.5, 0.5, 21, 11));
    }
    well_->setIcon(QIcon(face));
    well_->setIconSize(QSize(22, 12));
    if (paletteButton_) paletteButton_->setIcon(QIcon(swatchPixmap(current, dpr)));
    if (dialog_ && !fromDialog_ && dialog_->currentColor() != qColor(current)) {
        const QSignalBlocker quiet(dialog_);
        dialog_->setCurrentColor(qColor(current));
    }
}

void ColorControl::openDialog() {
    if (!dialog_) {
        dialog_ = new QColorDialog(qColor(get_()), window());
        dialog_->setWindowTitle(title_);
        dialog_->setOption(QColorDialog::ShowAlphaChannel);
        dialog_->setAttribute(Qt::WA_DeleteOnClose);
        dialog_->setModal(false);
        connect(dialog_, &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
            fromDialog_ = true;
            set_(rgbaFrom(c));
            fromDialog_ = false;
        });
    }
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

}  // namespace capture::app
