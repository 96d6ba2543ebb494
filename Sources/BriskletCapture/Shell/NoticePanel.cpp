#include "BriskletCapture/Shell/NoticePanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>

#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/TextLines.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Shared/Diagnostics.h"

namespace capture::app {

namespace {

constexpr int kPadX = 14;
constexpr int kPadY = 11;
constexpr int kSymbol = 17;
constexpr int kSymbolTop = 1;
constexpr int kGap = 10;
constexpr int kLineGap = 3;
constexpr int kMinWidth = 200;
constexpr int kMaxWidth = 340;
constexpr int kDetailLines = 4;
constexpr int kRightMargin = 20;
constexpr int kTopMargin = 16;

QFont titleFont() {
    return Theme::systemFont(13, QFont::DemiBold);
}
QFont detailFont() {
    return Theme::font(Theme::TextStyle::caption);
}

std::optional<QString> shownDetail(const std::optional<QString>& detail) {
    if (!detail || detail->isEmpty()) return std::nullopt;
    return detail;
}

// The text laid out for a width: everything that sizing and painting share.
struct NoticeText {
    int width = kMinWidth;
    QStringList title;
    QStringList detail;
    int height = 0;

    static NoticeText layout(const QString& titleText, const std::optional<QString>& detailText) {
        NoticeText t;
        const int chrome = kPadX + kSymbol + kGap + kPadX;
        qreal natural = TextLines::naturalWidth(titleText, titleFont());
        if (detailText) natural = std::max(natural, TextLines::naturalWidth(*detailText, detailFont()));
        t.width = std::clamp(static_cast<int>(std::ceil(natural)) + chrome, kMinWidth, kMaxWidth);
        const qreal textWidth = t.width - chrome;
        t.title = TextLines::wrap(titleText, titleFont(), textWidth);
        if (detailText) t.detail = TextLines::wrap(*detailText, detailFont(), textWidth, kDetailLines);
        qreal column = TextLines::height(static_cast<int>(t.title.size()), titleFont());
        if (!t.detail.isEmpty())
            column += kLineGap + TextLines::height(static_cast<int>(t.detail.size()), detailFont());
        t.height = 2 * kPadY + static_cast<int>(std::ceil(std::max<qreal>(column, kSymbolTop + kSymbol)));
        return t;
    }
};

}  // namespace

NoticeLook NoticeLook::forTitle(const QString& title) {
    static const char* const failureWords[] = {"못했", "실패", "없어요", "중단", "종료"};
    for (const char* word : failureWords)
        if (title.contains(QString::fromUtf8(word))) return {Kind::warning, "exclamationmark.triangle.fill"};
    return {Kind::confirmation, "checkmark.circle.fill"};
}

QColor NoticeLook::color(const QWidget* context) const {
    return kind == Kind::warning ? Theme::orange(context) : Theme::accent();
}

// The panel itself: glass in a rounded rectangle, the look's symbol, the title and the detail.
// The whole notice is one button that dismisses it.
class NoticeView : public GlassPanel {
public:
    NoticeView(const QString& title, const std::optional<QString>& detail, std::function<void()> clicked)
        : GlassPanel(LiquidGlass{}, 14),
          title_(title),
          look_(NoticeLook::forTitle(title)),
          text_(NoticeText::layout(title, detail)),
          clicked_(std::move(clicked)) {
        setObjectName(QStringLiteral("notice"));
        setAccessibleName(detail ? title + QLatin1Char('\n') + *detail : title);
    }

    QSize surfaceSize() const { return {text_.width, text_.height}; }

protected:
    void paintEvent(QPaintEvent* event) override {
        GlassPanel::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QRect s = surfaceRect();
        const QPixmap symbol =
            SymbolIcons::pixmap(look_.symbol, kSymbol, look_.color(this), p.device()->devicePixelRatioF());
        p.drawPixmap(QPoint(s.left() + kPadX, s.top() + kPadY + kSymbolTop), symbol);

        const qreal x = s.left() + kPadX + kSymbol + kGap;
        const qreal w = s.width() - (kPadX + kSymbol + kGap + kPadX);
        qreal y = s.top() + kPadY;
        auto drawLines = [&](const QStringList& lines, const QFont& font, const QColor& color) {
            const QFontMetricsF fm(font);
            p.setFont(font);
            p.setPen(color);
            for (const QString& line : lines) {
                p.drawText(QRectF(x, y, w, fm.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                           line);
                y += fm.lineSpacing();
            }
            y += fm.height() - fm.lineSpacing();
        };
        drawLines(text_.title, titleFont(), Theme::primary(this));
        if (!text_.detail.isEmpty()) {
            y += kLineGap;
            drawLines(text_.detail, detailFont(), Theme::secondary(this));
        }
    }

    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::LeftButton && surfaceRect().contains(event->position().toPoint()) &&
            clicked_)
            clicked_();
    }

private:
    QString title_;
    NoticeLook look_;
    NoticeText text_;
    std::function<void()> clicked_;
};

NoticePanel::NoticePanel(Dependencies deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
    if (!deps_.clock) deps_.clock = UiTiming::shared().clock;
    if (!deps_.scheduler) deps_.scheduler = UiTiming::shared().scheduler;
    if (!deps_.screens) deps_.screens = std::make_shared<QtScreenLocator>();
    ticker_ = std::make_unique<FrameTicker>(
        deps_.scheduler, [this] { return animating(); }, [this] { frame(); });
}

NoticePanel::~NoticePanel() {
    ticker_->stop();
    if (noticeTask_) noticeTask_->cancel();
    if (notice_) emit windowHidden(noticeId_);
    for (auto& a : animations_)
        if (a.view) delete a.view.data();
    if (notice_) delete notice_.data();
}

GlassPanel* NoticePanel::current() const {
    return notice_.data();
}

QSize NoticePanel::contentSize(const QString& title, const std::optional<QString>& detail) {
    const NoticeText t = NoticeText::layout(title, shownDetail(detail));
    return {t.width, t.height};
}

void NoticePanel::removeAtOnce() {
    if (!notice_) return;
    NoticeView* old = notice_.data();
    notice_.clear();
    emit windowHidden(noticeId_);
    noticeId_ = 0;
    std::erase_if(animations_, [old](const Animation& a) { return a.view == old; });
    old->hide();
    old->deleteLater();
}

void NoticePanel::notify(const QString& title, const std::optional<QString>& detail) {
    logEvent("notice", title.toStdString());
    if (noticeTask_) {
        noticeTask_->cancel();
        noticeTask_.reset();
    }
    removeAtOnce();

    const std::optional<ScreenArea> screen = deps_.screens->screenUnderPointer();
    if (!screen) return;

    auto* view = new NoticeView(title, shownDetail(detail), [this] { dismiss(); });
    const QSize size = view->surfaceSize();
    const QRect visible = screen->visibleFrame;
    const QRect to(visible.x() + visible.width() - size.width() - kRightMargin, visible.y() + kTopMargin,
                   size.width(), size.height());
    const QRect from = to.translated(0, -kSlide);
    view->setSurfaceGeometry(from);
    view->setWindowOpacity(0);

    notice_ = view;
    noticeId_ = view->winId();
    emit windowShown(noticeId_);
    view->show();

    animations_.push_back({view, true, deps_.clock->monotonicNanos(), from, to, 0});
    ticker_->kick(kFadeIn);
    noticeTask_ = deps_.scheduler->schedule(kLifetime, [this] { dismiss(); });
}

void NoticePanel::dismiss() {
    if (noticeTask_) {
        noticeTask_->cancel();
        noticeTask_.reset();
    }
    if (!notice_) return;
    NoticeView* view = notice_.data();
    notice_.clear();
    emit windowHidden(noticeId_);
    noticeId_ = 0;
    // The fade starts from wherever the slide-in got to.
    std::erase_if(animations_, [view](const Animation& a) { return a.view == view; });
    const QRect at = view->surfaceGeometry();
    animations_.push_back({view, false, deps_.clock->monotonicNanos(), at, at, view->windowOpacity()});
    ticker_->kick(kFadeOut);
}

bool NoticePanel::animating() const {
    return !animations_.empty();
}

void NoticePanel::frame() {
    const int64_t now = deps_.clock->monotonicNanos();
    std::vector<Animation> keep;
    for (Animation& a : animations_) {
        if (!a.view) continue;
        const double duration = a.appearing ? kFadeIn : kFadeOut;
        const double t = animationProgress(now - a.start, duration);
        if (a.appearing) {
            const double e = easeOut(t);
            a.view->setWindowOpacity(e);
            const int y = static_cast<int>(std::lround(a.from.y() + (a.to.y() - a.from.y()) * e));
            a.view->setSurfaceGeometry(QRect(QPoint(a.to.x(), y), a.to.size()));
        } else {
            a.view->setWindowOpacity(a.fromOpacity * (1.0 - t));
            if (t >= 1) {
                a.view->hide();
                a.view->deleteLater();
                continue;
            }
        }
        if (t < 1) keep.push_back(a);
    }
    animations_ = std::move(keep);
}

}  // namespace capture::app
