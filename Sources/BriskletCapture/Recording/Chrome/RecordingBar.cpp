#include "BriskletCapture/Recording/Chrome/RecordingBar.h"

#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "BriskletCapture/Widgets/WindowDragArea.h"
#include "Platform/X11/PanelWindowHints.h"

namespace capture::app {

namespace {

QColor systemRed() {
    return QColor(255, 59, 48);
}

// The status dot: a filled circle in the colour of the state.
class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget* parent) : QWidget(parent) {
        setFixedSize(RecordingBar::dotSide, RecordingBar::dotSide);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColor(QColor color) {
        color_ = color;
        update();
    }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor color_ = systemRed();
};

// A pill whose symbol keeps one colour of its own (the stop button's red).
class TintedPillButton : public HoverPillButton {
public:
    TintedPillButton(const std::string& symbol, std::optional<QColor> tint, QWidget* parent)
        : HoverPillButton(QString(), symbol, parent), tint_(tint) {}
    QColor labelColor() const override { return tint_ ? *tint_ : HoverPillButton::labelColor(); }

private:
    std::optional<QColor> tint_;
};

}  // namespace

QString RecordingBar::pauseHelp(bool paused) {
    return paused ? QStringLiteral("녹화 재개") : QStringLiteral("녹화 일시정지");
}

const char* RecordingBar::pauseSymbol(bool paused) {
    return paused ? "play.fill" : "pause.fill";
}

QString RecordingBar::dotLabel(bool paused) {
    return paused ? QStringLiteral("일시정지됨") : QStringLiteral("녹화 중");
}

RecordingBar::RecordingBar(RecordingBarModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QHBoxLayout(this);
    const bool translucent = Theme::translucencyAvailable();
    // Room for the shadow where it can be seen; without a compositor the panel is the capsule.
    outer->setContentsMargins(translucent ? QMargins(10, 7, 10, 13) : QMargins());

    auto* glass = new LiquidGlassSurface(LiquidGlass{}, -1, this);
    if (translucent) {
        auto* shadow = new QGraphicsDropShadowEffect(glass);
        shadow->setColor(QColor(0, 0, 0, int(0.18 * 255)));
        shadow->setBlurRadius(10);
        shadow->setOffset(0, 3);
        glass->setGraphicsEffect(shadow);
    }
    glass_ = glass;
    new WindowDragArea(glass);
    outer->addWidget(glass);

    auto* row = new QHBoxLayout(glass);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignVCenter);

    auto* dot = new StatusDot(glass);
    dot_ = dot;
    row->addWidget(dot, 0, Qt::AlignVCenter);

    time_ = new QLabel(glass);
    time_->setTextFormat(Qt::PlainText);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    mono.setWeight(QFont::Medium);
    time_->setFont(mono);
    time_->setMinimumWidth(timeMinimumWidth);
    time_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Theme::tint(time_, QPalette::WindowText, [](const QPalette& p) { return Theme::primary(p); });
    // Presses on the time drag the panel like the rest of the background.
    time_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(time_, 0, Qt::AlignVCenter);

    auto* divider = new QWidget(glass);
    divider->setFixedSize(1, 18);
    divider->setAutoFillBackground(true);
    Theme::tint(divider, QPalette::Window, [](const QPalette& p) { return Theme::hairline(p); });
    divider->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(divider, 0, Qt::AlignVCenter);

    struct Spec {
        const char* symbol;
        std::optional<QColor> tint;
        QString help;
        std::function<void()> RecordingBarModel::*action;
    };
    const Spec specs[4] = {
        {pauseSymbol(false), std::nullopt, pauseHelp(false), &RecordingBarModel::togglePause},
        {"arrow.counterclockwise", std::nullopt, QStringLiteral("다시 시작"), &RecordingBarModel::restart},
        {"trash", std::nullopt, QStringLiteral("녹화 삭제"), &RecordingBarModel::deleteRecording},
        {"stop.fill", systemRed(), QStringLiteral("녹화 정지"), &RecordingBarModel::stop},
    };
    for (size_t i = 0; i < 4; ++i) {
        auto* button = new TintedPillButton(specs[i].symbol, specs[i].tint, glass);
        button->setFixedSize(buttonSize);
        button->setPadding(QMargins());
        button->setCornerRadius(6);
        button->setActive(false);
        button->setDarkSurface(false);
        button->setToolTip(specs[i].help);
        button->setAccessibleName(specs[i].help);
        button->setFocusPolicy(Qt::NoFocus);
        auto action = specs[i].action;
        QObject::connect(button, &QAbstractButton::clicked, this, [this, action] {
            if (!model_) return;
            // A copy: the action may rebind the model's closures.
            auto run = (*model_).*action;
            if (run) run();
        });
        buttons_[i] = button;
        row->addWidget(button, 0, Qt::AlignVCenter);
    }

    if (model_) {
        time_->setText(model_->elapsed());
        showPaused(model_->paused());
        connect(model_, &RecordingBarModel::pausedChanged, this, &RecordingBar::showPaused);
        connect(model_, &RecordingBarModel::elapsedChanged, time_, &QLabel::setText);
    } else {
        time_->setText(QStringLiteral("00:00"));
        showPaused(false);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RecordingBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    shapeWindow();
}

void RecordingBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    shapeWindow();
}

void RecordingBar::shapeWindow() {
    QWidget* top = window();
    if (top == this || top->testAttribute(Qt::WA_TranslucentBackground)) return;
    // Without a compositor the panel's corners would show its opaque background: the window
    // takes the capsule's shape instead.
    const QRectF capsule(glass_->mapTo(top, QPoint(0, 0)), glass_->size());
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    platform::setWindowShape(top, path);
}

QColor RecordingBar::dotColor() const {
    return static_cast<StatusDot*>(dot_)->color();
}

void RecordingBar::showPaused(bool paused) {
    static_cast<StatusDot*>(dot_)->setColor(paused ? Theme::orange(this) : systemRed());
    dot_->setAccessibleName(dotLabel(paused));
    HoverPillButton* first = buttons_[0];
    first->setSymbol(pauseSymbol(paused));
    first->setToolTip(pauseHelp(paused));
    first->setAccessibleName(pauseHelp(paused));
}

}  // namespace capture::app
