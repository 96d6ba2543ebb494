#pragma once
// The trim timeline of the video editor: a time ruler, a strip of thumbnails, two handles that
// set the trim with the parts outside it dimmed, and the playhead. It holds no edit of its own:
// it paints the values it is given and reports gestures through onScrub and onTrim, whose
// receiver (the editor model) clamps and applies them and hands the new values back.
//
//   auto* timeline = new VideoTimelineView;
//   timeline->onTrim = [model](auto handle, double t, bool ended) { model->trim(handle, t, ended); };
//   timeline->setValues(duration, thumbnails, trimStart, trimEnd, playhead);
//
// Thread: main.

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "BriskletCapture/Video/VideoTimelineLayout.h"

namespace capture::app {

class VideoTimelineView : public QWidget {
    Q_OBJECT
public:
    using Handle = VideoTimelineLayout::Handle;

    explicit VideoTimelineView(QWidget* parent = nullptr);

    // The time is within 0…duration; `ended` is true once, on release.
    std::function<void(double time, bool ended)> onScrub;
    // The time is not clamped: a drag far to the left reports a negative time.
    std::function<void(Handle handle, double time, bool ended)> onTrim;

    void setValues(double duration, std::vector<QImage> thumbnails, double trimStart, double trimEnd,
                   double playhead);
    // A null image leaves its cell a placeholder.
    void setThumbnails(std::vector<QImage> thumbnails);
    void setTrim(double trimStart, double trimEnd);
    void setPlayhead(double playhead);

    double duration() const { return duration_; }
    double trimStart() const { return trimStart_; }
    double trimEnd() const { return trimEnd_; }
    double playhead() const { return playhead_; }
    VideoTimelineLayout layout() const;
    // The handle being dragged, and the trim value when that drag began; none between drags.
    std::optional<Handle> activeHandle() const { return drag_.activeHandle(); }
    std::optional<double> dragOrigin() const { return drag_.dragOrigin(); }
    // The text of the drag label, empty while no handle is dragged.
    QString dragLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintRuler(QPainter& painter, const VideoTimelineLayout& layout);
    void paintHandle(QPainter& painter, const VideoTimelineLayout& layout, Handle handle);
    void paintPlayhead(QPainter& painter, const VideoTimelineLayout& layout);
    void updateCursor(const QPointF& at);
    void placeStandIns();
    void setThumbnailList(std::vector<QImage> thumbnails);
    const QPixmap& stripPicture(const VideoTimelineLayout& layout);

    double duration_ = 0;
    std::vector<QImage> thumbnails_;
    QPixmap strip_;
    QColor stripPlaceholder_;
    double trimStart_ = 0;
    double trimEnd_ = 0;
    double playhead_ = 0;
    VideoTimelineDrag drag_;
};

}  // namespace capture::app
