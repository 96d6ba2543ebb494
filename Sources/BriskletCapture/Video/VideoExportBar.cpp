#include "BriskletCapture/Video/VideoExportBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "BriskletCapture/Video/VideoEditorModel.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "BriskletCapture/Widgets/TextLines.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

namespace {

// A thin track with the done part filled from the left. The style's own bar draws no fill at
// all until its chunk is wider than its rounded ends (below some 10 %): this one shows a dot
// from the first percent on.
class ExportProgressBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track = QRectF(rect()).adjusted(0.5, height() / 2.0 - 3, -0.5, -(height() / 2.0 - 3));
        QColor back = Theme::secondary(palette());
        back.setAlphaF(0.25);
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawRoundedRect(track, 3, 3);
        const double span = double(maximum() - minimum());
        const double done = span > 0 ? std::clamp(double(value() - minimum()) / span, 0.0, 1.0) : 0.0;
        if (done <= 0) return;
        QRectF fill = track;
        fill.setWidth(std::max(track.height(), track.width() * done));
        p.setBrush(palette().color(QPalette::Highlight));
        p.drawRoundedRect(fill, 3, 3);
    }
};

void secondary(QLabel* label) {
    label->setFont(Theme::font(Theme::TextStyle::caption));
    Theme::tint(label, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
}

}  // namespace

QString VideoExportBar::percentText(double progress) {
    return QString::number(std::llround(progress * 100)) + QStringLiteral("%");
}

VideoExportBar::VideoExportBar(VideoEditorModel& model, std::function<void(const MediaItem&)> finished, QWidget* parent)
    : QWidget(parent), model_(model), finished_(std::move(finished)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    status_ = new ClampedLabel(QString(), 2, this);
    status_->setObjectName(QStringLiteral("status"));
    secondary(status_);
    row->addWidget(status_, 1);

    progressGroup_ = new QWidget(this);
    auto* group = new QHBoxLayout(progressGroup_);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(8);
    progress_ = new ExportProgressBar(progressGroup_);
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(14);
    progress_->setMinimumWidth(120);
    progress_->setMaximumWidth(200);
    progress_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    group->addWidget(progress_, 1);
    percent_ = new QLabel(progressGroup_);
    percent_->setObjectName(QStringLiteral("percent"));
    // As wide as "100%" whatever the number, so "취소" stays where it is while the export runs.
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    percent_->setMinimumWidth(percent_->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 2);
    Theme::tint(percent_, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    group->addWidget(percent_);
    cancel_ = new QPushButton(QStringLiteral("취소"), progressGroup_);
    cancel_->setObjectName(QStringLiteral("cancel"));
    connect(cancel_, &QPushButton::clicked, this, [this] { model_.cancelExport(); });
    group->addWidget(cancel_);
    row->addWidget(progressGroup_, 1);
    row->addStretch(1);

    estimate_ = new QLabel(this);
    estimate_->setObjectName(QStringLiteral("estimate"));
    estimate_->setTextFormat(Qt::PlainText);
    secondary(estimate_);
    row->addWidget(estimate_);

    copy_ = new QPushButton(QStringLiteral("복사"), this);
    copy_->setObjectName(QStringLiteral("copy"));
    connect(copy_, &QPushButton::clicked, this, [this] { model_.copySourceOrRendered(); });
    row->addWidget(copy_);
    exportAs_ = new QPushButton(QStringLiteral("다른 이름으로…"), this);
    exportAs_->setObjectName(QStringLiteral("exportAs"));
    connect(exportAs_, &QPushButton::clicked, this, [this] { model_.exportAs(finished_); });
    row->addWidget(exportAs_);
    export_ = new LiquidAccentButton(QStringLiteral("새 파일로 내보내기"), {}, this);
    export_->setObjectName(QStringLiteral("export"));
    export_->setFont(Theme::systemFont(12.5, QFont::DemiBold));
    export_->setPadding(QMargins(12, 6, 12, 6));
    export_->setUseCapsule(true);
    export_->setCornerRadius(10);
    connect(export_, &QAbstractButton::clicked, this, [this] { model_.exportMovie(finished_); });
    row->addWidget(export_);

    for (auto signal : {&VideoEditorModel::exportProgressChanged, &VideoEditorModel::messageChanged,
                        &VideoEditorModel::stateChanged, &VideoEditorModel::sourceChanged})
        connect(&model_, signal, this, &VideoExportBar::refresh);
    refresh();
}

void VideoExportBar::refresh() {
    const std::optional<double> progress = model_.exportProgress();
    const bool exporting = model_.isExporting() || progress.has_value();
    progressGroup_->setVisible(progress.has_value());
    const QString message = QString::fromStdString(model_.message());
    status_->setVisible(!progress && !message.isEmpty());
    if (status_->fullText() != message) status_->setFullText(message);
    if (progress) {
        progress_->setValue(int(std::lround(std::clamp(*progress, 0.0, 1.0) * 1000)));
        percent_->setText(percentText(*progress));
    }
    const std::optional<std::string> estimate = model_.estimate();
    estimate_->setVisible(bool(estimate));
    if (estimate) estimate_->setText(QStringLiteral("예상 크기 약 ") + QString::fromStdString(*estimate));
    copy_->setEnabled(!exporting);
    exportAs_->setEnabled(!exporting);
    export_->setEnabled(!exporting);
}

}  // namespace capture::app
