#pragma once
// BriskletCapture/Video: the video editor: model, window, player, timeline, panes, exporter.
// The content of a video editor window. VideoEditorView decides by the file what it shows: the
// GIF resize tool for a GIF, the movie editor otherwise. The movie editor lays out the preview,
// the play bar, the trim timeline, the pane switcher with its three panes and the export bar;
// it owns its VideoEditorModel for its whole life, loads it when first shown, hands it the
// window its keys act in, and tears it down when it goes. While an export runs, only the pane
// switcher and the export bar (for its cancel button) stay enabled.
//
//   documents->makeVideoEditor = [](const Url& url, auto finished) {
//       return new VideoEditorView(url, std::move(finished));
//   };
//
// Thread: main.

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "BriskletCapture/Video/VideoEditorModel.h"
#include "CaptureCore/Shared/MediaItem.h"

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace capture::app {

class VideoAudioPane;
class VideoEffectsPane;
class VideoExportBar;
class VideoExportPane;
class VideoPlayBar;
class VideoTimelineView;

// The preview: the model's shown frame, whole and centred on black.
class VideoPlayerSurface : public QWidget {
public:
    explicit VideoPlayerSurface(VideoEditorModel& model, QWidget* parent = nullptr);
    // Where the frame is drawn inside the surface (empty before the first frame).
    QRectF frameRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VideoEditorModel& model_;
};

class VideoMovieEditor : public QWidget {
    Q_OBJECT
public:
    // The panes, in switcher order: "export", "audio", "effects".
    static const std::vector<std::pair<QString, QString>>& panes();

    VideoMovieEditor(const Url& url, std::function<void(const MediaItem&)> finished,
                     VideoEditorModel::Services services = VideoEditorModel::Services::production(),
                     QWidget* parent = nullptr);
    ~VideoMovieEditor() override;

    VideoEditorModel& model() { return *model_; }
    const QString& pane() const { return pane_; }
    void setPane(const QString& id);

    QLabel* statusText() const { return status_; }
    VideoPlayerSurface* surface() const { return surface_; }
    QWidget* controls() const { return loaded_; }
    VideoPlayBar* playBar() const { return playBar_; }
    VideoTimelineView* timeline() const { return timeline_; }
    QWidget* paneSwitcher() const { return switcher_; }
    QScrollArea* paneArea() const { return paneArea_; }
    VideoExportPane* exportPane() const { return exportPane_; }
    VideoAudioPane* audioPane() const { return audioPane_; }
    VideoEffectsPane* effectsPane() const { return effectsPane_; }
    VideoExportBar* exportBar() const { return exportBar_; }

public slots:
    // Where the window's "편집" menu sends Ctrl+Z and Ctrl+Shift+Z when the focus is in the editor
    // and no text field nearer to it takes them: they act only while the play bar's buttons would.
    void undo();
    void redo();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showLoadState();
    void showExportState();
    void showTimeline();

    VideoEditorModel* model_;
    QString pane_ = QStringLiteral("export");
    std::function<void()> refreshSwitcher_;
    bool started_ = false;
    VideoPlayerSurface* surface_;
    QLabel* status_;
    QWidget* loaded_;
    VideoPlayBar* playBar_;
    VideoTimelineView* timeline_;
    QWidget* switcher_;
    QScrollArea* paneArea_;
    QStackedWidget* paneStack_;
    VideoExportPane* exportPane_;
    VideoAudioPane* audioPane_;
    VideoEffectsPane* effectsPane_;
    VideoExportBar* exportBar_;
};

class VideoEditorView : public QWidget {
    Q_OBJECT
public:
    // Whether the file opens in the GIF resize tool: by what the file holds when it is a readable
    // regular file of a known type, else by its extension alone ("gif" in any case).
    static bool isGIF(const Url& url);

    VideoEditorView(const Url& url, std::function<void(const MediaItem&)> finished, QWidget* parent = nullptr);
    // Tests give the movie editor's model their own services.
    VideoEditorView(const Url& url, std::function<void(const MediaItem&)> finished,
                    VideoEditorModel::Services services, QWidget* parent = nullptr);

    // The movie editor, or none when the file opened in the GIF tool.
    VideoMovieEditor* movieEditor() const { return movie_; }
    QWidget* content() const { return content_; }

private:
    VideoMovieEditor* movie_ = nullptr;
    QWidget* content_ = nullptr;
};

}  // namespace capture::app
