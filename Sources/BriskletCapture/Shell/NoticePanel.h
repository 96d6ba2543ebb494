#pragma once
// The program's own short message: a title and an optional detail in a small floating glass
// panel at the top-right of the pointer's screen, shown without activating the application or
// taking the keyboard focus. It slides in over 0.2 s, stays 4.5 s and fades out over 0.18 s, or
// goes at once when clicked. Only one notice exists at a time: a new one replaces the previous
// one at once and gets its own 4.5 s. Every notice is logged under "notice".
//
//   NoticePanel notices;                      // the delegate keeps one for the whole run
//   notices.notify("영역 크기를 복사했어요");
//   notices.notify("캡처 기록을 저장하지 못했어요", "디스크가 가득 찼어요.");
//
// Screen grabs must leave the panel out: connect windowShown/windowHidden to the registry of our
// own windows.

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Widgets/UiTiming.h"
#include "BriskletCapture/Services/ScreenLocator.h"
#include "BriskletCapture/Widgets/Transition.h"

namespace capture::app {

// The look a notice takes from its title alone.
struct NoticeLook {
    enum class Kind { warning, confirmation };
    Kind kind;
    const char* symbol;  // "exclamationmark.triangle.fill" or "checkmark.circle.fill"

    // A title containing "못했", "실패", "없어요", "중단" or "종료" is a warning.
    static NoticeLook forTitle(const QString& title);
    QColor color(const QWidget* context = nullptr) const;
};

class NoticeView;

class NoticePanel : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<Scheduler> scheduler;
        std::shared_ptr<ScreenLocator> screens;
    };
    static constexpr double kLifetime = 4.5;
    static constexpr double kFadeIn = 0.2;
    static constexpr double kFadeOut = 0.18;
    static constexpr int kSlide = 8;

    // Missing dependencies are the real ones: UiTiming's clock and scheduler, QtScreenLocator.
    explicit NoticePanel(Dependencies dependencies = {}, QObject* parent = nullptr);
    ~NoticePanel() override;

    // Logs the title, removes a current notice at once and shows the new one on the pointer's
    // screen (or the main screen); with no screen at all nothing is shown. An empty detail is no detail.
    void notify(const QString& title, const std::optional<QString>& detail = std::nullopt);
    // Fades the current notice out and cancels its automatic dismissal; no-op without one.
    void dismiss();

    // The notice on screen; nullptr when none is shown or it is fading out.
    GlassPanel* current() const;
    // The size a notice with this text takes (its glass surface, without the shadow margin).
    static QSize contentSize(const QString& title, const std::optional<QString>& detail);

signals:
    // A notice window appeared (before it is mapped) or went away: screen grabs must leave out
    // every window between these two.
    void windowShown(WId window);
    void windowHidden(WId window);

private:
    struct Animation {
        QPointer<NoticeView> view;
        bool appearing;
        int64_t start;
        QRect from, to;  // surface geometry while appearing
        double fromOpacity;
    };
    bool animating() const;
    void frame();
    void removeAtOnce();

    Dependencies deps_;
    QPointer<NoticeView> notice_;
    WId noticeId_ = 0;
    std::shared_ptr<TimerHandle> noticeTask_;
    std::vector<Animation> animations_;
    std::unique_ptr<FrameTicker> ticker_;
};

}  // namespace capture::app
