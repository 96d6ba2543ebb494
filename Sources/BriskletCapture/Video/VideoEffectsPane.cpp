#include "BriskletCapture/Video/VideoEffectsPane.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "BriskletCapture/Editor/EditorPanels/PanelWidgets.h"
#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "BriskletCapture/Video/VideoEditorModel.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Editor/Imaging/BackdropGradients.h"

namespace capture::app {

namespace {

const BackdropGradient& gradientAt(int position) {
    const auto& indices = VideoTreatment::backdropIndices;
    return backdropGradient(indices[size_t(std::clamp(position, 0, int(indices.size()) - 1))]);
}

}  // namespace

BackdropStyleSwatch::BackdropStyleSwatch(int position, QWidget* parent) : QAbstractButton(parent), position_(position) {
    setCheckable(true);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    const std::string_view name = gradientAt(position).name;
    setToolTip(QString::fromUtf8(name.data(), qsizetype(name.size())));
    setAccessibleName(toolTip());
}

void BackdropStyleSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face(2, 2, 22, 16);
    const BackdropGradient& g = gradientAt(position_);
    QLinearGradient fill(face.topLeft(), face.bottomRight());
    fill.setColorAt(0, EditorRenderer::qColor(g.start));
    fill.setColorAt(1, EditorRenderer::qColor(g.end));
    QPainterPath shape;
    shape.addRoundedRect(face, 4, 4);
    p.fillPath(shape, fill);
    QColor edge = Theme::primary(this);
    edge.setAlphaF(0.2);
    p.setPen(isChecked() ? QPen(Qt::white, 1.5) : QPen(edge, 0.5));
    p.drawPath(shape);
    if (isChecked()) {
        p.setPen(QPen(Theme::accent(), 1.5));
        p.drawRoundedRect(face.adjusted(-1, -1, 1, 1), 5, 5);
    }
}

QString VideoEffectsPane::zoomText(double zoom) {
    return QLocale().toString(zoom, 'f', 1) + QStringLiteral("×");
}

VideoEffectsPane::VideoEffectsPane(VideoEditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    // Zoom, and the focus point while zoomed in.
    auto* zoomRow = new QHBoxLayout;
    zoomRow->setSpacing(12);
    zoomRow->addWidget(new QLabel(QStringLiteral("확대"), this));
    zoom_ = slider(kZoomSteps, QStringLiteral("확대"),
                   [](VideoEditorState& s, double f) { s.treatment.zoom = 1 + 3 * f; });
    // The slider keeps its width when the focus sliders appear beside it mid-drag: a drag aimed at
    // a value stays on it. So does the value, as wide as its widest text.
    zoom_->setFixedWidth(160);
    zoomRow->addWidget(zoom_);
    zoomValue_ = new QLabel(this);
    zoomValue_->setObjectName(QStringLiteral("zoomValue"));
    zoomValue_->setMinimumWidth(zoomValue_->fontMetrics().horizontalAdvance(zoomText(4.0)) + 2);
    zoomRow->addWidget(zoomValue_);
    focus_ = new QWidget(this);
    auto* focusRow = new QHBoxLayout(focus_);
    focusRow->setContentsMargins(0, 0, 0, 0);
    focusRow->setSpacing(12);
    focusRow->addWidget(new QLabel(QStringLiteral("가로"), focus_));
    focusX_ = slider(kFocusSteps, QStringLiteral("가로"), [](VideoEditorState& s, double f) { s.treatment.focusX = f; });
    focusRow->addWidget(focusX_, 1);
    focusRow->addWidget(new QLabel(QStringLiteral("세로"), focus_));
    focusY_ = slider(kFocusSteps, QStringLiteral("세로"), [](VideoEditorState& s, double f) { s.treatment.focusY = f; });
    focusRow->addWidget(focusY_, 1);
    zoomRow->addWidget(focus_, 1);
    zoomRow->addStretch(0);
    column->addLayout(zoomRow);

    // Backdrop with its styles, and the caption.
    auto* frameRow = new QHBoxLayout;
    frameRow->setSpacing(12);
    backdrop_ = new QCheckBox(QStringLiteral("배경 여백"), this);
    backdrop_->setObjectName(QStringLiteral("backdrop"));
    connect(backdrop_, &QCheckBox::toggled, this,
            [this](bool on) { model_.edit(true, false, [on](VideoEditorState& s) { s.treatment.backdrop = on; }); });
    frameRow->addWidget(backdrop_);
    swatchRow_ = new QWidget(this);
    auto* swatchLine = new QHBoxLayout(swatchRow_);
    swatchLine->setContentsMargins(0, 0, 0, 0);
    swatchLine->setSpacing(5);
    for (int p = 0; p < int(VideoTreatment::backdropIndices.size()); ++p) {
        auto* swatch = new BackdropStyleSwatch(p, swatchRow_);
        connect(swatch, &QAbstractButton::clicked, this, [this, p] {
            model_.edit(true, false, [p](VideoEditorState& s) { s.treatment.backdropStyle = p; });
            refresh();
        });
        swatches_.push_back(swatch);
        swatchLine->addWidget(swatch);
    }
    frameRow->addWidget(swatchRow_);
    caption_ = new QPlainTextEdit(this);
    caption_->setObjectName(QStringLiteral("caption"));
    caption_->setPlaceholderText(QStringLiteral("자른 구간에 넣을 자막"));
    caption_->setAccessibleName(QStringLiteral("자막"));
    caption_->setTabChangesFocus(true);
    caption_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    caption_->installEventFilter(this);
    connect(caption_, &QPlainTextEdit::textChanged, this, [this] {
        fitCaptionHeight();
        const std::string text = caption_->toPlainText().toStdString();
        if (text == model_.state().treatment.caption) return;
        model_.edit(false, true, [text](VideoEditorState& s) { s.treatment.caption = text; });
    });
    frameRow->addWidget(caption_, 1);
    column->addLayout(frameRow);

    auto* help = PanelWidgets::secondaryLabel(
        QStringLiteral("자른 구간 전체에 적용돼요. ◀ ▶로 프레임 이동, I/O로 자르기 시작·끝을 맞출 수 있어요."), this);
    help->setFont(Theme::font(Theme::TextStyle::caption));
    help->setWordWrap(true);
    column->addWidget(help);

    connect(&model_, &VideoEditorModel::stateChanged, this, &VideoEffectsPane::refresh);
    fitCaptionHeight();
    refresh();
}

QSlider* VideoEffectsPane::slider(int steps, const QString& name, std::function<void(VideoEditorState&, double)> write) {
    auto* s = new QSlider(Qt::Horizontal, this);
    s->setObjectName(name);
    s->setAccessibleName(name);
    s->setRange(0, steps);
    // Every value of a drag shows at once without an undo step; the drag's end is one step.
    connect(s, &QSlider::valueChanged, this, [this, s, steps, write](int value) {
        const double f = double(value) / steps;
        model_.edit(!s->isSliderDown(), false, [&write, f](VideoEditorState& state) { write(state, f); });
    });
    connect(s, &QSlider::sliderReleased, this, [this] { model_.commitState(); });
    return s;
}

void VideoEffectsPane::fitCaptionHeight() {
    // One to three lines tall; a longer caption scrolls.
    const QFontMetrics metrics(caption_->font());
    int lines = 0;
    for (QTextBlock b = caption_->document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, 3);
    const int frame = 2 * caption_->frameWidth() + int(2 * caption_->document()->documentMargin());
    caption_->setFixedHeight(lines * metrics.lineSpacing() + frame);
}

bool VideoEffectsPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == caption_) {
        if (event->type() == QEvent::FocusIn) captionFocused_ = true;
        // A whole caption edit is one step, taken when the field is left.
        if (event->type() == QEvent::FocusOut) {
            captionFocused_ = false;
            model_.commitState();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VideoEffectsPane::refresh() {
    const VideoTreatment& t = model_.state().treatment;
    auto place = [](QSlider* s, double fraction) {
        if (s->isSliderDown()) return;
        const QSignalBlocker quiet(s);
        s->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * s->maximum())));
    };
    place(zoom_, (t.zoom - 1) / 3);
    place(focusX_, t.focusX);
    place(focusY_, t.focusY);
    zoomValue_->setText(zoomText(t.zoom));
    focus_->setVisible(t.zoom > 1);
    {
        const QSignalBlocker quiet(backdrop_);
        backdrop_->setChecked(t.backdrop);
    }
    swatchRow_->setVisible(t.backdrop);
    for (BackdropStyleSwatch* s : swatches_) s->setChecked(s->position() == t.backdropStyle);
    const QString caption = QString::fromStdString(t.caption);
    if (!captionFocused_ && caption_->toPlainText() != caption) {
        const QSignalBlocker quiet(caption_);
        caption_->setPlainText(caption);
        fitCaptionHeight();
    }
}

}  // namespace capture::app
