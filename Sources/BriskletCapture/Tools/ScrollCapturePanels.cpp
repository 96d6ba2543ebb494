#include "BriskletCapture/Tools/ScrollCapturePanels.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Capture/ScreenSource.h"
#include "BriskletCapture/Tools/ScrollCapture.h"
#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "BriskletCapture/Widgets/WindowDragArea.h"
#include "Platform/Qt/QtImage.h"
#include "Platform/X11/PanelWindowHints.h"

namespace capture::app {

// The small turning arc shown while frames are being read.
class ScrollSpinner : public QWidget {
public:
    explicit ScrollSpinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(16, 16);
        timer_.setInterval(80);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }
    void setSpinning(bool spinning) {
        setVisible(spinning);
        if (spinning && !timer_.isActive()) timer_.start();
        if (!spinning) timer_.stop();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(Theme::secondary(this), 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawArc(QRectF(2, 2, 12, 12), -angle_ * 16, 270 * 16);
    }

private:
    QTimer timer_;
    int angle_ = 0;
};

// The preview: the scaled bands one below the other at the strip's width, then the tail.
class ScrollPreviewStrip : public QWidget {
public:
    explicit ScrollPreviewStrip(QWidget* parent) : QWidget(parent) {}
    void setPieces(std::vector<Image> bands, Image tail) {
        pieces_.clear();
        for (Image& band : bands) pieces_.push_back(std::move(band));
        if (!tail.isNull()) pieces_.push_back(std::move(tail));
        updateGeometry();
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        double h = 0;
        for (const Image& piece : pieces_) h += piece.height() * (double(width) / std::max(1, piece.width()));
        return int(std::ceil(h));
    }
    QSize sizeHint() const override {
        return QSize(ScrollControls::kColumnWidth,
                     heightForWidth(width() > 0 ? width() : ScrollControls::kColumnWidth));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const double w = width();
        double y = 0;
        for (const Image& piece : pieces_) {
            const double h = piece.height() * (w / std::max(1, piece.width()));
            const QRectF target(0, y, w, h);
            if (target.intersects(event->rect())) p.drawImage(target, platform::toQImage(piece));
            y += h;
        }
    }

private:
    std::vector<Image> pieces_;
};

// MARK: controls

ScrollControls::ScrollControls(std::weak_ptr<ScrollCapture> controller, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)) {
    auto act = [weak = controller_](void (ScrollCapture::*action)()) {
        return [weak, action] {
            if (auto c = weak.lock()) ((*c).*action)();
        };
    };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    spinner_ = new ScrollSpinner(this);
    symbol_ = new QLabel(this);
    symbol_->setPixmap(
        SymbolIcons::pixmap("arrow.up.and.down.text.horizontal", 16, Theme::accent(), devicePixelRatioF()));
    auto* title = new QLabel(QStringLiteral("스크롤 캡처"), this);
    title->setFont(Theme::systemFont(13, QFont::DemiBold));
    auto* closeButton = new HoverPillButton(QString(), "xmark", this);
    closeButton->setCornerRadius(6);
    closeButton->setFixedSize(22, 22);
    closeButton->setToolTip(QStringLiteral("취소"));
    QObject::connect(closeButton, &QAbstractButton::clicked, this, act(&ScrollCapture::clear));
    close_ = closeButton;
    header->addWidget(spinner_);
    header->addWidget(symbol_);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(close_);
    column->addLayout(header);

    status_ = new QLabel(this);
    status_->setFont(Theme::font(Theme::TextStyle::callout));
    status_->setWordWrap(true);
    Theme::tint(status_, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    column->addWidget(status_);

    preview_ = new QScrollArea(this);
    preview_->setWidgetResizable(true);
    preview_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    preview_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    preview_->setMaximumHeight(150);
    preview_->setFrameShape(QFrame::NoFrame);
    strip_ = new ScrollPreviewStrip(preview_);
    preview_->setWidget(strip_);
    Theme::follow(preview_, [preview = preview_] {
        Theme::setStyleSheet(preview, QStringLiteral("QScrollArea { background: rgba(128,128,128,13); border: 1px solid "
                                                     "%1; border-radius: 8px; padding: 6px; }")
                                          .arg(Theme::hairline(Theme::inheritedPalette(preview)).name(QColor::HexArgb)));
    });
    preview_->hide();
    column->addWidget(preview_);

    auto* footer = new QHBoxLayout;
    count_ = new QLabel(this);
    QFont digits = count_->font();
    digits.setStyleHint(QFont::Monospace);
    count_->setFont(digits);
    Theme::tint(count_, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    cancel_ = new QPushButton(QStringLiteral("취소"), this);
    QObject::connect(cancel_, &QPushButton::clicked, this, act(&ScrollCapture::clear));
    automatic_ = new QPushButton(QStringLiteral("자동 스크롤"), this);
    QObject::connect(automatic_, &QPushButton::clicked, this, [weak = controller_] {
        auto c = weak.lock();
        if (!c) return;
        if (c->automatic())
            c->stopAutomatic();
        else
            c->startAutomatic();
    });
    next_ = new QPushButton(QStringLiteral("다음 영역"), this);
    QObject::connect(next_, &QPushButton::clicked, this, act(&ScrollCapture::captureNext));
    auto* save = new LiquidAccentButton(QStringLiteral("저장"), {}, this);
    save->setUseCapsule(true);
    save->setCornerRadius(10);
    save->setPadding(QMargins(12, 5, 12, 5));
    save->setFont(Theme::systemFont(12.5, QFont::DemiBold));
    QObject::connect(save, &QAbstractButton::clicked, this, act(&ScrollCapture::save));
    save_ = save;
    for (QPushButton* b : {cancel_, automatic_, next_}) b->setFocusPolicy(Qt::NoFocus);
    save_->setFocusPolicy(Qt::NoFocus);
    footer->addWidget(count_);
    footer->addStretch(1);
    footer->addWidget(cancel_);
    footer->addWidget(automatic_);
    footer->addWidget(next_);
    footer->addWidget(save_);
    column->addLayout(footer);

    setFixedWidth(kColumnWidth + 2 * kPadding);
    refresh();
}

void ScrollControls::refresh() {
    auto c = controller_.lock();
    const bool busy = c && c->busy();
    const bool automaticMode = c && c->automatic();
    const bool saving = c && c->saving();
    const int count = c ? c->count() : 0;
    spinner_->setSpinning(busy || automaticMode);
    symbol_->setVisible(!(busy || automaticMode));
    const std::string status = c ? c->status() : std::string();
    status_->setText(status.empty() ? QStringLiteral("첫 영역을 캡처하고 있어요…")
                                    : QString::fromStdString(status));
    close_->setEnabled(!saving);
    cancel_->setEnabled(!saving);
    automatic_->setText(automaticMode ? QStringLiteral("멈춤") : QStringLiteral("자동 스크롤"));
    automatic_->setEnabled(automaticMode || (!busy && count > 0));
    next_->setEnabled(!busy);
    save_->setEnabled(!busy && count > 0);
    count_->setText(QStringLiteral("%1장").arg(count));
    if (c && c->hasPreview()) {
        const bool atBottom =
            preview_->verticalScrollBar()->value() >= preview_->verticalScrollBar()->maximum();
        strip_->setPieces(c->previewBands(), c->previewTail());
        preview_->show();
        // The newest rows stay in view while the user has not scrolled back.
        if (atBottom)
            QTimer::singleShot(0, preview_, [area = preview_] {
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            });
    } else {
        strip_->setPieces({}, Image());
        preview_->hide();
    }
}

// MARK: frame

ScrollFrameOverlayView::ScrollFrameOverlayView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ScrollFrameOverlayView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor colour = Theme::accent();
    colour.setAlphaF(0.9);
    QPen pen(colour, 2);
    pen.setDashPattern({3.0, 2.0});  // in pen widths: 6 on, 4 off
    pen.setDashOffset(0);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
}

void ScrollFrameOverlayView::resizeEvent(QResizeEvent*) {
    // Only the outline is window: the inside belongs to the region beneath, with or without a
    // compositing manager.
    if (isWindow())
        setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(kMargin, kMargin, -kMargin, -kMargin))));
}

// MARK: panels

ScrollCapturePanels::ScrollCapturePanels(std::weak_ptr<ScrollCapture> controller, const Rect& region)
    : region_(region) {
    panel_ = new GlassPanel(LiquidGlass{false, std::nullopt, false}, 16);
    panel_->setWindowTitle(QStringLiteral("스크롤 캡처"));
    panel_->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(panel_->shadowMargins());
    controls_ = new ScrollControls(std::move(controller), panel_);
    layout->addWidget(controls_);
    new WindowDragArea(controls_);

    frame_ = new ScrollFrameOverlayView();
    frame_->setWindowTitle(QStringLiteral("스크롤 캡처 영역"));
    platform::markAsFloatingPanel(frame_);
    frame_->setWindowFlag(Qt::WindowTransparentForInput, true);
    if (Theme::translucencyAvailable()) frame_->setAttribute(Qt::WA_TranslucentBackground);
}

ScrollCapturePanels::~ScrollCapturePanels() {
    close();
}

QRect ScrollCapturePanels::regionOnScreen() const {
    const Rect r = ScreenSource::geometry().fromGlobal(region_);
    return QRect(int(std::lround(r.minX())), int(std::lround(r.minY())), int(std::lround(r.width())),
                 int(std::lround(r.height())));
}

QPoint ScrollCapturePanels::panelOrigin(const QRect& area, const QSize& panel) {
    const int right = area.x() + area.width();
    return QPoint(std::max(area.x() + 8, right - panel.width() - 20), area.y() + 18);
}

void ScrollCapturePanels::layOut() {
    if (!panel_) return;
    controls_->refresh();
    panel_->layout()->activate();
    panel_->resize(panel_->sizeHint());
    // A hidden window's layouts place nothing until asked to.
    panel_->layout()->setGeometry(panel_->rect());
    controls_->layout()->setGeometry(controls_->rect());
}

void ScrollCapturePanels::show() {
    if (!panel_) return;
    layOut();
    const QRect onScreen = regionOnScreen();
    QScreen* screen = QGuiApplication::screenAt(onScreen.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : onScreen;
    // The surface goes where the panel's outline should be; its shadow lies around it.
    const QMargins m = panel_->shadowMargins();
    const QSize surface = panel_->size().shrunkBy(m);
    panel_->setSurfaceGeometry(QRect(panelOrigin(area, surface), surface));
    panel_->show();
    panel_->raise();
    panelNumber_ = static_cast<int64_t>(platform::liveWindow(panel_));
    ChromeWindows::insert(panelNumber_);

    frame_->setGeometry(onScreen.adjusted(-ScrollFrameOverlayView::kMargin, -ScrollFrameOverlayView::kMargin,
                                          ScrollFrameOverlayView::kMargin, ScrollFrameOverlayView::kMargin));
    frame_->show();
    frame_->raise();
    frameNumber_ = static_cast<int64_t>(platform::liveWindow(frame_));
    ChromeWindows::insert(frameNumber_);
    platform::setInputTransparent(frame_, true);
}

void ScrollCapturePanels::raise() {
    if (!panel_) return;
    panel_->show();
    panel_->raise();
}

void ScrollCapturePanels::refresh() {
    if (!controls_) return;
    controls_->refresh();
    if (panel_ && panel_->isVisible()) {
        // The panel follows its content's height; its top right corner stays.
        const QRect surface = panel_->surfaceGeometry();
        panel_->layout()->activate();
        const QSize fitting = panel_->sizeHint().shrunkBy(panel_->shadowMargins());
        if (fitting.height() != surface.height())
            panel_->setSurfaceGeometry(QRect(surface.topLeft(), QSize(surface.width(), fitting.height())));
    }
}

void ScrollCapturePanels::close() {
    for (auto [widget, number] : {std::pair<QWidget*, int64_t*>{panel_, &panelNumber_},
                                  std::pair<QWidget*, int64_t*>{frame_, &frameNumber_}}) {
        if (!widget) continue;
        if (*number) {
            if (widget->isVisible()) ChromeWindows::leaving(*number);
            ChromeWindows::remove(*number);
            *number = 0;
        }
        widget->hide();
        // A button of the panel may be closing it from its own click.
        widget->deleteLater();
    }
    panel_ = nullptr;
    controls_ = nullptr;
    frame_ = nullptr;
}

int64_t ScrollCapturePanels::frameWindow() const {
    return frameNumber_;
}

QWidget* ScrollCapturePanels::controlPanel() const {
    return panel_;
}

}  // namespace capture::app
