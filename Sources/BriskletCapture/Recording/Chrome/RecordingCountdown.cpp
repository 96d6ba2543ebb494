#include "BriskletCapture/Recording/Chrome/RecordingCountdown.h"

#include <QLabel>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Capture/SelectionGeometry.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "Platform/Qt/QtScheduler.h"
#include "Platform/X11/PanelWindowHints.h"

namespace capture::app {

RecordingCountdown::RecordingCountdown(std::shared_ptr<Scheduler> scheduler,
                                       std::shared_ptr<const RecordingScreens> screens)
    : scheduler_(scheduler ? std::move(scheduler) : std::make_shared<platform::QtScheduler>()),
      screens_(screens ? std::move(screens) : RecordingScreens::shared()) {}

RecordingCountdown::~RecordingCountdown() {
    cancel();
}

double RecordingCountdown::side(const Rect& area) {
    const Rect a = area.standardized();
    return std::max(std::min(0.6 * std::min(a.width(), a.height()), 200.0), 110.0);
}

Rect RecordingCountdown::square(const Rect& area, const std::vector<Rect>& screens) {
    const double s = side(area);
    const Rect a = area.standardized();
    const Point centre{a.midX(), a.midY()};
    Rect out(centre.x - s / 2, centre.y - s / 2, s, s);
    for (const Rect& screen : screens) {
        if (screen.contains(centre)) return SelectionGeometry::clamp(out, screen);
    }
    return out;
}

std::optional<int> RecordingCountdown::shownValue() const {
    if (!panel_ || !value_ || !panel_->isVisible()) return std::nullopt;
    return value_->text().toInt();
}

void RecordingCountdown::cancel() {
    ++generation_;
    if (timer_) timer_->cancel();
    timer_.reset();
    completion_ = nullptr;
    if (panel_) {
        panel_->orderOut();
        panel_->deleteLater();
    }
    panel_ = nullptr;
    value_ = nullptr;
}

void RecordingCountdown::run(int seconds, const Rect& area, std::function<void(bool)> completion) {
    cancel();
    if (seconds < 1) {
        if (completion) completion(true);
        return;
    }
    completion_ = std::move(completion);
    const double s = side(area);
    auto* panel =
        new RecordingPanel(square(area, screens_->frames()), RecordingPanel::floatingLevel, screens_);
    panel->setCanTakeKey(true);
    std::weak_ptr<int> life = life_;
    panel->keyHandler = [this, life](const platform::KeyPress& key) {
        if (key.keyCode != KeyCodes::escape) return false;
        if (life.expired() || !panel_) return true;
        auto completion = std::move(completion_);
        cancel();
        if (completion) completion(false);
        return true;
    };

    auto* glass = new LiquidGlassSurface(LiquidGlass{}, 0.22 * s);
    auto* layout = new QVBoxLayout(glass);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addStretch();
    auto* value = new QLabel(QString::number(seconds));
    value->setTextFormat(Qt::PlainText);
    value->setAlignment(Qt::AlignCenter);
    value->setFont(Theme::systemFont(0.48 * s, QFont::DemiBold));
    Theme::tint(value, QPalette::WindowText, [](const QPalette& p) { return Theme::primary(p); });
    auto* hint = new QLabel(QStringLiteral("Esc 취소"));
    hint->setTextFormat(Qt::PlainText);
    hint->setAlignment(Qt::AlignCenter);
    hint->setFont(Theme::font(Theme::TextStyle::caption));
    Theme::tint(hint, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    layout->addWidget(value);
    layout->addWidget(hint);
    layout->addStretch();
    panel->setContent(glass);
    if (!panel->isTranslucent()) {
        // Without a compositor the corners would show the window's opaque background.
        QPainterPath path;
        path.addRoundedRect(QRectF(panel->rect()), 0.22 * s, 0.22 * s);
        platform::setWindowShape(panel, path);
    }
    panel_ = panel;
    value_ = value;
    panel->orderFront();
    panel->makeKey();
    count(seconds, generation_);
}

void RecordingCountdown::count(int value, uint64_t generation) {
    if (value_) value_->setText(QString::number(value));
    std::weak_ptr<int> life = life_;
    timer_ = scheduler_->schedule(tick, [this, life, value, generation] {
        if (life.expired() || generation != generation_) return;
        if (value > 1) {
            count(value - 1, generation);
            return;
        }
        if (panel_) panel_->orderOut();
        timer_ = scheduler_->schedule(settle, [this, life, generation] {
            if (life.expired() || generation != generation_ || !panel_) return;
            auto completion = std::move(completion_);
            cancel();
            if (completion) completion(true);
        });
    });
}

}  // namespace capture::app
