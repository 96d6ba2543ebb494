#include "BriskletCapture/Video/VideoEditorWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "BriskletCapture/Editor/EditorPanels/PanelWidgets.h"
#include "BriskletCapture/Video/GIF/GIFResizeView.h"
#include "BriskletCapture/Video/VideoAudioPane.h"
#include "BriskletCapture/Video/VideoEffectsPane.h"
#include "BriskletCapture/Video/VideoExportBar.h"
#include "BriskletCapture/Video/VideoExportPane.h"
#include "BriskletCapture/Video/VideoPlayBar.h"
#include "BriskletCapture/Video/VideoTimelineView.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

namespace {

QVBoxLayout* column(QWidget* w, int spacing, int margin = 0) {
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(margin, margin, margin, margin);
    c->setSpacing(spacing);
    return c;
}

}  // namespace

// MARK: the surface

VideoPlayerSurface::VideoPlayerSurface(VideoEditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("player"));
    // Small enough that the editor fits a 960 × 540 point screen with its menu bar and title bar.
    setMinimumHeight(120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&model_, &VideoEditorModel::previewFrameChanged, this, qOverload<>(&QWidget::update));
}

QRectF VideoPlayerSurface::frameRect() const {
    const QImage& frame = model_.previewFrame();
    if (frame.isNull()) return {};
    const QSizeF fitted = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    QRectF r(QPointF(), fitted);
    r.moveCenter(QRectF(rect()).center());
    return r;
}

void VideoPlayerSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QImage& frame = model_.previewFrame();
    if (frame.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(frameRect(), frame);
}

// MARK: the movie editor

const std::vector<std::pair<QString, QString>>& VideoMovieEditor::panes() {
    static const std::vector<std::pair<QString, QString>> list{
        {QStringLiteral("export"), QStringLiteral("내보내기")},
        {QStringLiteral("audio"), QStringLiteral("소리")},
        {QStringLiteral("effects"), QStringLiteral("확대·배경·자막")},
    };
    return list;
}

VideoMovieEditor::VideoMovieEditor(const Url& url, std::function<void(const MediaItem&)> finished,
                                   VideoEditorModel::Services services, QWidget* parent)
    : QWidget(parent), model_(new VideoEditorModel(url, std::move(services), this)) {
    // The height follows the rows; the player takes what is left.
    setMinimumWidth(660);
    // A click on the preview or between the controls takes the focus out of a text field, so the
    // editor's keys (the menu's undo among them) act on the movie again.
    setFocusPolicy(Qt::ClickFocus);
    // The controls' accent: checked segments, sliders, the progress bar.
    Theme::tint(this, QPalette::Highlight, [](const QPalette&) { return Theme::accent(); });
    auto* root = column(this, 0);
    surface_ = new VideoPlayerSurface(*model_, this);
    root->addWidget(surface_, 1);

    auto* controls = new QWidget(this);
    controls->setObjectName(QStringLiteral("controls"));
    auto* rows = column(controls, 10, 14);
    status_ = PanelWidgets::secondaryLabel(QStringLiteral("동영상을 여는 중…"), controls);
    status_->setObjectName(QStringLiteral("loadStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    rows->addWidget(status_);

    loaded_ = new QWidget(controls);
    auto* loadedRows = column(loaded_, 10);
    playBar_ = new VideoPlayBar(*model_, loaded_);
    loadedRows->addWidget(playBar_);
    timeline_ = new VideoTimelineView(loaded_);
    timeline_->onScrub = [this](double t, bool) { model_->scrub(t); };
    timeline_->onTrim = [this](VideoTimelineView::Handle h, double t, bool ended) {
        model_->trim(h == VideoTimelineView::Handle::start ? TrimHandle::start : TrimHandle::end, t, ended);
    };
    loadedRows->addWidget(timeline_);

    std::vector<PanelWidgets::Item> titles;
    for (const auto& [id, title] : panes()) titles.emplace_back(title);
    auto switcher = PanelWidgets::segmented(
        QString(), titles,
        [this] {
            for (size_t i = 0; i < panes().size(); ++i)
                if (panes()[i].first == pane_) return int(i);
            return 0;
        },
        [this](int i) { setPane(panes()[size_t(i)].first); }, loaded_);
    switcher_ = switcher.widget;
    switcher_->setObjectName(QStringLiteral("paneSwitcher"));
    switcher_->setMaximumWidth(380);
    refreshSwitcher_ = switcher.refresh;
    loadedRows->addWidget(switcher_, 0, Qt::AlignLeft);

    paneArea_ = new QScrollArea(loaded_);
    paneArea_->setObjectName(QStringLiteral("paneArea"));
    paneArea_->setFixedHeight(144);
    paneArea_->setWidgetResizable(true);
    paneArea_->setFrameShape(QFrame::NoFrame);
    // Tab goes to the pane's controls, not to the view that scrolls them.
    paneArea_->setFocusPolicy(Qt::NoFocus);
    paneArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    paneArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    paneStack_ = new QStackedWidget;
    exportPane_ = new VideoExportPane(*model_, paneStack_);
    audioPane_ = new VideoAudioPane(*model_, paneStack_);
    effectsPane_ = new VideoEffectsPane(*model_, paneStack_);
    paneStack_->addWidget(exportPane_);
    paneStack_->addWidget(audioPane_);
    paneStack_->addWidget(effectsPane_);
    paneArea_->setWidget(paneStack_);
    loadedRows->addWidget(paneArea_);

    exportBar_ = new VideoExportBar(*model_, std::move(finished), loaded_);
    loadedRows->addWidget(exportBar_);
    rows->addWidget(loaded_);
    root->addWidget(controls, 0);

    connect(model_, &VideoEditorModel::sourceChanged, this, [this] {
        showLoadState();
        showTimeline();
    });
    connect(model_, &VideoEditorModel::loadFailedChanged, this, &VideoMovieEditor::showLoadState);
    connect(model_, &VideoEditorModel::messageChanged, this, &VideoMovieEditor::showLoadState);
    connect(model_, &VideoEditorModel::exportProgressChanged, this, &VideoMovieEditor::showExportState);
    connect(model_, &VideoEditorModel::stateChanged, this, &VideoMovieEditor::showTimeline);
    connect(model_, &VideoEditorModel::playheadChanged, this, [this] { timeline_->setPlayhead(model_->playhead()); });
    connect(model_, &VideoEditorModel::thumbnailsChanged, this,
            [this] { timeline_->setThumbnails(model_->thumbnails()); });
    setPane(pane_);
    showLoadState();
    showExportState();
    // The menu's edit keys reach the focused widget: when the focus goes nowhere (its widget was
    // disabled or hidden, as the export buttons are during an export), the editor takes it back.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (now || !old || !isAncestorOf(old)) return;
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && window()->isActiveWindow() && !window()->focusWidget()) setFocus(Qt::OtherFocusReason);
        });
    });
}

VideoMovieEditor::~VideoMovieEditor() {
    model_->teardown();
}

void VideoMovieEditor::setPane(const QString& id) {
    pane_ = id;
    int index = 0;
    for (size_t i = 0; i < panes().size(); ++i)
        if (panes()[i].first == id) index = int(i);
    paneStack_->setCurrentIndex(index);
    refreshSwitcher_();
}

void VideoMovieEditor::undo() { playBar_->undoByKey(); }

void VideoMovieEditor::redo() { playBar_->redoByKey(); }

void VideoMovieEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!model_->isExporting()) model_->setWindow(window());
    // The menu's edit keys go to the focused widget: with none, the editor is it.
    if (!window()->focusWidget()) setFocus(Qt::OtherFocusReason);
    if (started_) return;
    started_ = true;
    model_->load();
}

void VideoMovieEditor::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Keys act only in a window the editor is shown in.
    if (!isVisible()) model_->setWindow(nullptr);
}

void VideoMovieEditor::showLoadState() {
    const bool loaded = model_->source().has_value();
    loaded_->setVisible(loaded);
    status_->setVisible(!loaded);
    if (!loaded)
        status_->setText(model_->loadFailed()
                             ? QStringLiteral("영상을 열 수 없어요. ") + QString::fromStdString(model_->message())
                             : QStringLiteral("동영상을 여는 중…"));
}

void VideoMovieEditor::showExportState() {
    const bool exporting = model_->isExporting() || model_->exportProgress().has_value();
    playBar_->setEnabled(!exporting);
    timeline_->setEnabled(!exporting);
    paneArea_->setEnabled(!exporting);
    // The keys stand for the play bar and the timeline: they rest with them. The model's keys act
    // only in the window it is given.
    model_->setWindow(!exporting && isVisible() ? window() : nullptr);
}

void VideoMovieEditor::showTimeline() {
    const double duration = model_->source() ? model_->source()->duration : 0;
    const VideoTimeMap& map = model_->state().map;
    timeline_->setValues(duration, model_->thumbnails(), map.trimStart, map.trimEnd, model_->playhead());
}

// MARK: the root

bool VideoEditorView::isGIF(const Url& url) {
    const QString path = QString::fromStdString(url.path());
    const QMimeDatabase db;
    // Only a regular file is read for its content: a pipe or a device would block or never end.
    const QFileInfo info(path);
    if (info.isFile() && info.isReadable()) {
        const QMimeType type = db.mimeTypeForFile(path, QMimeDatabase::MatchContent);
        const QString name = type.name();
        if (type.isValid() && name != QStringLiteral("application/octet-stream") &&
            name != QStringLiteral("application/x-zerosize") && name != QStringLiteral("text/plain"))
            return type.inherits(QStringLiteral("image/gif"));
    }
    return QString::fromStdString(url.pathExtension()).compare(QStringLiteral("gif"), Qt::CaseInsensitive) == 0;
}

VideoEditorView::VideoEditorView(const Url& url, std::function<void(const MediaItem&)> finished, QWidget* parent)
    : VideoEditorView(url, std::move(finished), VideoEditorModel::Services::production(), parent) {}

VideoEditorView::VideoEditorView(const Url& url, std::function<void(const MediaItem&)> finished,
                                 VideoEditorModel::Services services, QWidget* parent)
    : QWidget(parent) {
    auto* root = column(this, 0);
    if (isGIF(url)) {
        content_ = new GIFResizeView(url, std::move(finished), this);
    } else {
        movie_ = new VideoMovieEditor(url, std::move(finished), std::move(services), this);
        content_ = movie_;
    }
    root->addWidget(content_);
    setMinimumSize(content_->minimumSize());
}

}  // namespace capture::app
