#include "BriskletCapture/Video/VideoAudioPane.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "BriskletCapture/Editor/EditorPanels/PanelWidgets.h"
#include "BriskletCapture/Video/VideoEditorModel.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Shared/Settings/RawEnum.h"

namespace capture::app {

namespace {

QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

}  // namespace

QString VideoAudioPane::volumeText(double volume) {
    return QString::number(std::llround(volume * 100)) + QStringLiteral("%");
}

VideoAudioPane::VideoAudioPane(VideoEditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    column_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    connect(&model_, &VideoEditorModel::sourceChanged, this, [this] {
        built_ = false;
        refresh();
    });
    connect(&model_, &VideoEditorModel::stateChanged, this, &VideoAudioPane::refresh);
    refresh();
}

void VideoAudioPane::rebuild() {
    while (QLayoutItem* item = column_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    rows_.clear();
    silence_ = note_ = nullptr;
    built_ = true;
    const auto& source = model_.source();
    if (!source) return;
    if (source->audio.empty()) {
        silence_ = PanelWidgets::secondaryLabel(QStringLiteral("소리 없음"), this);
        column_->addWidget(silence_);
        return;
    }
    if (source->usesSeparateAudio) {
        note_ = PanelWidgets::secondaryLabel(
            QStringLiteral("녹화할 때 따로 저장한 소리를 하나씩 조절해요. 내보내면 한 트랙으로 합쳐요."), this);
        note_->setFont(Theme::font(Theme::TextStyle::caption));
        note_->setWordWrap(true);
        column_->addWidget(note_);
    }
    for (size_t index = 0; index < model_.state().audio.size(); ++index) {
        Row row;
        row.widget = new QWidget(this);
        auto* line = new QHBoxLayout(row.widget);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        row.role = new QLabel(row.widget);
        row.role->setFixedWidth(78);
        line->addWidget(row.role);

        auto* modes = new QWidget(row.widget);
        auto* modeRow = new QHBoxLayout(modes);
        modeRow->setContentsMargins(0, 0, 0, 0);
        modeRow->setSpacing(0);
        row.mode = new QButtonGroup(modes);
        row.mode->setExclusive(true);
        for (AudioVolumeMode mode : allCases<AudioVolumeMode>()) {
            auto* b = new QToolButton(modes);
            b->setCheckable(true);
            b->setText(text(title(mode)));
            row.mode->addButton(b, int(mode));
            modeRow->addWidget(b);
        }
        connect(row.mode, &QButtonGroup::idClicked, this, [this, index](int id) {
            model_.edit(true, false, [index, id](VideoEditorState& s) {
                if (index < s.audio.size()) s.audio[index].mode = AudioVolumeMode(id);
            });
        });
        line->addWidget(modes);

        row.volume = new QSlider(Qt::Horizontal, row.widget);
        row.volume->setRange(0, kSliderSteps);
        row.volume->setMaximumWidth(180);
        row.volume->setAccessibleName(QStringLiteral("음량"));
        // Every value of a drag shows at once without an undo step; the drag's end is one step.
        // A key or a click on the groove is a whole change of its own.
        connect(row.volume, &QSlider::valueChanged, this, [this, index, slider = row.volume](int value) {
            const double volume = double(value) / kSliderSteps;
            model_.edit(!slider->isSliderDown(), false, [index, volume](VideoEditorState& s) {
                if (index < s.audio.size()) s.audio[index].volume = volume;
            });
        });
        connect(row.volume, &QSlider::sliderReleased, this, [this] { model_.commitState(); });
        line->addWidget(row.volume);
        row.volumeText = new QLabel(row.widget);
        row.volumeText->setFixedWidth(40);
        row.volumeText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(row.volumeText);
        line->addStretch(1);
        column_->addWidget(row.widget);
        rows_.push_back(row);
    }
}

void VideoAudioPane::refresh() {
    const auto& audio = model_.state().audio;
    if (!built_ || (model_.source() && !model_.source()->audio.empty() && rows_.size() != audio.size())) rebuild();
    for (size_t i = 0; i < rows_.size() && i < audio.size(); ++i) {
        const EditorAudioTrack& t = audio[i];
        Row& row = rows_[i];
        row.role->setText(text(title(t.role)));
        {
            const QSignalBlocker quiet(row.mode);
            if (auto* b = row.mode->button(int(t.mode))) b->setChecked(true);
        }
        const bool custom = t.mode == AudioVolumeMode::custom;
        row.volume->setVisible(custom);
        row.volumeText->setVisible(custom);
        if (!row.volume->isSliderDown()) {
            const QSignalBlocker quiet(row.volume);
            row.volume->setValue(int(std::lround(std::clamp(t.volume, 0.0, 1.0) * kSliderSteps)));
        }
        row.volumeText->setText(volumeText(t.volume));
    }
}

}  // namespace capture::app
