#pragma once
// The window content of a GIF the user opens: the animation, its size and frame count, a choice
// between a percent and a width, and one button that writes a smaller copy beside it (or in the
// recordings folder when its folder cannot be written). Each saved copy is handed on like a new
// capture; the view stays open for another size.
//
// Thread: main. The header is read and the copy written on helper threads; their results come
// back through the main thread and find the view by a guarded pointer, never a bare one. Closing
// the window or Esc during a save cancels it, and no part of the copy is left.

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "BriskletCapture/Video/GIF/GIFResizer.h"
#include "CaptureCore/Shared/MediaItem.h"

class QComboBox;
class QLabel;
class QMovie;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSpinBox;
class QStackedWidget;

namespace capture::app {

class GIFResizeView : public QWidget {
    Q_OBJECT
public:
    GIFResizeView(const Url& url, std::function<void(const MediaItem&)> finished, QWidget* parent = nullptr);
    ~GIFResizeView() override;

    // The size a save would write now; none until the file has been read.
    std::optional<Size> target() const;
    const std::optional<GIFResizer::Info>& info() const { return info_; }
    // The last status or error: alone in the panel until the file has been read, then in the
    // result row beside the size line.
    QString message() const;
    bool isSaving() const { return saving_; }
    void save();
    // Ends a running save between frames; its file is removed and the message says so. Closing
    // the window or Esc during a save does it too.
    void cancelSave();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showInfo(std::optional<GIFResizer::Info> info, const QString& error);
    void refresh();
    void say(const QString& text);

    Url url_;
    std::function<void(const MediaItem&)> finished_;
    std::optional<GIFResizer::Info> info_;
    bool saving_ = false;
    std::shared_ptr<std::atomic<bool>> cancelSave_;  // the running save's, read by its task
    // Above this the preview is the first frame, made at kStillPreviewSide, not the animation.
    static constexpr double kAnimatedPreviewPixels = 4'000'000;
    static constexpr double kStillPreviewSide = 720;
    QMovie* movie_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* original_ = nullptr;
    QLabel* result_ = nullptr;
    QLabel* rowMessage_ = nullptr;
    QWidget* controls_ = nullptr;
    QComboBox* mode_ = nullptr;
    QComboBox* percent_ = nullptr;
    QSpinBox* width_ = nullptr;
    QStackedWidget* sizeChoice_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QPushButton* save_ = nullptr;
    QShortcut* escape_ = nullptr;
};

}  // namespace capture::app
