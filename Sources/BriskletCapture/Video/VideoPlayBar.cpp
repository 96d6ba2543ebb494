#include "BriskletCapture/Video/VideoPlayBar.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QToolButton>
#include <cmath>

#include "BriskletCapture/Video/VideoEditorModel.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

namespace {

QToolButton* symbolButton(const std::string& symbol, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    SymbolIcons::setIcon(b, symbol, 16, [](const QPalette& p) { return Theme::primary(p); });
    return b;
}

}  // namespace

const std::vector<double>& VideoPlayBar::speeds() {
    static const std::vector<double> values{0.25, 0.5, 1, 1.5, 2, 4};
    return values;
}

QString VideoPlayBar::speedTitle(double speed) {
    return QLocale().toString(speed, 'g', 6) + QStringLiteral("×");
}

VideoPlayBar::VideoPlayBar(VideoEditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    play_ = symbolButton("play.fill", this);
    play_->setObjectName(QStringLiteral("play"));
    play_->setFixedWidth(16 + 10);
    connect(play_, &QToolButton::clicked, this, [this] { model_.togglePlay(); });
    row->addWidget(play_);

    time_ = new QLabel(this);
    time_->setObjectName(QStringLiteral("time"));
    time_->setTextFormat(Qt::PlainText);
    Theme::tint(time_, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    row->addWidget(time_);
    row->addStretch(1);

    auto* speedTitleLabel = new QLabel(QStringLiteral("속도"), this);
    row->addWidget(speedTitleLabel);
    speed_ = new QComboBox(this);
    speed_->setObjectName(QStringLiteral("speed"));
    speed_->setAccessibleName(QStringLiteral("속도"));
    speed_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (double s : speeds()) speed_->addItem(speedTitle(s), s);
    speedTitleLabel->setBuddy(speed_);
    connect(speed_, &QComboBox::activated, this, [this](int index) {
        const double value = speed_->itemData(index).toDouble();
        model_.edit(true, false, [value](VideoEditorState& s) { s.map.speed = value; });
    });
    row->addWidget(speed_);

    undo_ = symbolButton("arrow.uturn.backward", this);
    undo_->setObjectName(QStringLiteral("undo"));
    undo_->setToolTip(QStringLiteral("실행 취소 (Ctrl+Z)"));
    undo_->setAccessibleName(QStringLiteral("실행 취소"));
    connect(undo_, &QToolButton::clicked, this, [this] { model_.undo(); });
    row->addWidget(undo_);
    redo_ = symbolButton("arrow.uturn.forward", this);
    redo_->setObjectName(QStringLiteral("redo"));
    redo_->setToolTip(QStringLiteral("다시 실행 (Ctrl+Shift+Z)"));
    redo_->setAccessibleName(QStringLiteral("다시 실행"));
    connect(redo_, &QToolButton::clicked, this, [this] { model_.redo(); });
    row->addWidget(redo_);

    for (auto signal : {&VideoEditorModel::stateChanged, &VideoEditorModel::historyChanged,
                        &VideoEditorModel::playingChanged, &VideoEditorModel::sourceChanged})
        connect(&model_, signal, this, &VideoPlayBar::refresh);
    // 30 times a second while playing: only the time moves.
    connect(&model_, &VideoEditorModel::playheadChanged, this,
            [this] { time_->setText(QString::fromStdString(model_.timeLabel())); });
    refresh();
}

void VideoPlayBar::refresh() {
    const bool playing = model_.isPlaying();
    SymbolIcons::setIcon(play_, playing ? "pause.fill" : "play.fill", 16,
                         [](const QPalette& p) { return Theme::primary(p); });
    play_->setToolTip(playing ? QStringLiteral("일시정지 (Space)") : QStringLiteral("재생 (Space)"));
    play_->setAccessibleName(playing ? QStringLiteral("일시정지") : QStringLiteral("재생"));
    time_->setText(QString::fromStdString(model_.timeLabel()));
    {
        const QSignalBlocker quiet(speed_);
        speed_->setCurrentIndex(speed_->findData(model_.state().map.speed));
    }
    undo_->setEnabled(model_.canUndo());
    redo_->setEnabled(model_.canRedo());
}

bool VideoPlayBar::undoByKey() {
    if (!isEnabled() || !undo_->isEnabled()) return false;
    model_.undo();
    return true;
}

bool VideoPlayBar::redoByKey() {
    if (!isEnabled() || !redo_->isEnabled()) return false;
    model_.redo();
    return true;
}

void VideoPlayBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) refresh();
    QWidget::changeEvent(event);
}

}  // namespace capture::app
