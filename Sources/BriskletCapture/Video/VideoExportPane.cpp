#include "BriskletCapture/Video/VideoExportPane.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <charconv>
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

bool startsWith(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// A section title inside the size menu: shown, never chosen.
void addSection(QComboBox* combo, const QString& title) {
    combo->insertSeparator(combo->count());
    combo->addItem(title);
    if (auto* items = qobject_cast<QStandardItemModel*>(combo->model()))
        items->item(combo->count() - 1)->setFlags(Qt::NoItemFlags);
}

QWidget* row(QWidget* parent, int spacing) {
    auto* w = new QWidget(parent);
    auto* line = new QHBoxLayout(w);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    return w;
}

QHBoxLayout* lineOf(QWidget* w) {
    return static_cast<QHBoxLayout*>(w->layout());
}

}  // namespace

std::string VideoExportPane::sizeKey(const ExportSizeOption& o) {
    using K = ExportSizeOption::Kind;
    switch (o.kind) {
        case K::ratio: return "ratio:" + std::to_string(o.first) + ":" + std::to_string(o.second);
        case K::percent: return "percent:" + std::to_string(o.first);
        case K::custom: return "custom";
        case K::original: break;
    }
    return "original";
}

std::optional<ExportSizeOption> VideoExportPane::optionForKey(const std::string& key, const ExportSizeOption& current,
                                                              std::optional<Size> outputSize) {
    std::vector<int64_t> numbers;
    size_t from = 0;
    while (from <= key.size()) {
        size_t to = key.find(':', from);
        if (to == std::string::npos) to = key.size();
        const std::string piece = key.substr(from, to - from);
        int64_t value = 0;
        const char* end = piece.data() + piece.size();
        // Base-10 integers only: "16" yes, "16x", "" and "ratio" no.
        if (!piece.empty()) {
            const char* begin = piece.data() + (piece[0] == '+' ? 1 : 0);
            auto [ptr, ec] = std::from_chars(begin, end, value);
            if (ec == std::errc() && ptr == end && begin != end) numbers.push_back(value);
        }
        from = to + 1;
    }
    if (startsWith(key, "ratio") && numbers.size() == 2) return ExportSizeOption::ratio(numbers[0], numbers[1]);
    if (startsWith(key, "percent") && !numbers.empty()) return ExportSizeOption::percent(numbers[0]);
    if (key == "custom") {
        if (current.kind == ExportSizeOption::Kind::custom) return std::nullopt;
        if (!outputSize) return ExportSizeOption::custom(1280, 720);
        return ExportSizeOption::custom(int64_t(std::trunc(outputSize->width)), int64_t(std::trunc(outputSize->height)));
    }
    return ExportSizeOption::original();
}

VideoExportPane::GIFNote VideoExportPane::gifNote(double outputDuration) {
    if (outputDuration > 30) return {QStringLiteral("30초가 넘는 GIF는 파일이 커지고 변환이 오래 걸려요."), true};
    return {QStringLiteral("GIF는 소리를 빼고 무한 반복으로 저장해요."), false};
}

QString VideoExportPane::outputLine(Size size, double outputDuration) {
    return QStringLiteral("출력 ") + QString::number(int64_t(std::trunc(size.width))) + QStringLiteral(" × ") +
           QString::number(int64_t(std::trunc(size.height))) + QStringLiteral(" px  ·  길이 ") +
           QString::fromStdString(VideoEditorSupport::timeLabel(outputDuration));
}

VideoExportPane::VideoExportPane(VideoEditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    // Row 1: format, and quality for movies.
    QWidget* first = row(this, 14);
    {
        auto* box = row(first, 6);
        lineOf(box)->addWidget(new QLabel(QStringLiteral("형식"), box));
        std::vector<PanelWidgets::Item> items;
        for (VideoExportFormat f : allCases<VideoExportFormat>()) items.emplace_back(text(title(f)));
        auto built = PanelWidgets::segmented(
            QStringLiteral("형식"), items, [this] { return int(model_.state().exportSettings.format); },
            [this](int i) { model_.edit(true, false, [i](VideoEditorState& s) { s.exportSettings.format = VideoExportFormat(i); }); },
            box);
        format_ = built.widget;
        format_->setObjectName(QStringLiteral("format"));
        refreshFormat_ = built.refresh;
        lineOf(box)->addWidget(format_);
        lineOf(first)->addWidget(box);
    }
    {
        qualityBox_ = row(first, 6);
        lineOf(qualityBox_)->addWidget(new QLabel(QStringLiteral("품질"), qualityBox_));
        std::vector<PanelWidgets::Item> items;
        for (RecordingQuality q : allCases<RecordingQuality>()) items.emplace_back(text(title(q)));
        auto built = PanelWidgets::segmented(
            QStringLiteral("품질"), items, [this] { return int(model_.state().exportSettings.quality); },
            [this](int i) { model_.edit(true, false, [i](VideoEditorState& s) { s.exportSettings.quality = RecordingQuality(i); }); },
            qualityBox_);
        quality_ = built.widget;
        quality_->setObjectName(QStringLiteral("quality"));
        refreshQuality_ = built.refresh;
        lineOf(qualityBox_)->addWidget(quality_);
        lineOf(first)->addWidget(qualityBox_);
    }
    lineOf(first)->addStretch(1);
    column->addWidget(first);

    // Row 2 for movies: the size, with the two fields of a size of one's own.
    movieRow_ = row(this, 10);
    lineOf(movieRow_)->addWidget(new QLabel(QStringLiteral("크기"), movieRow_));
    size_ = new QComboBox(movieRow_);
    size_->setObjectName(QStringLiteral("size"));
    size_->setAccessibleName(QStringLiteral("크기"));
    size_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    size_->addItem(QStringLiteral("원본"), QStringLiteral("original"));
    addSection(size_, QStringLiteral("화면비"));
    for (const ExportSizeOption& o : ExportSizeOption::ratios())
        size_->addItem(QString::fromStdString(o.title()), QString::fromStdString(sizeKey(o)));
    addSection(size_, QStringLiteral("비율"));
    for (const ExportSizeOption& o : ExportSizeOption::percents())
        size_->addItem(QString::fromStdString(o.title()), QString::fromStdString(sizeKey(o)));
    size_->insertSeparator(size_->count());
    size_->addItem(QStringLiteral("직접 지정"), QStringLiteral("custom"));
    connect(size_, &QComboBox::activated, this, [this](int index) {
        const QVariant key = size_->itemData(index);
        if (key.isValid()) chooseSizeKey(key.toString().toStdString());
        refresh();
    });
    lineOf(movieRow_)->addWidget(size_);
    customBox_ = row(movieRow_, 6);
    auto makeField = [this](const QString& placeholder, bool width) {
        auto* field = new QLineEdit(customBox_);
        field->setPlaceholderText(placeholder);
        field->setAccessibleName(placeholder);
        field->setFixedWidth(70);
        field->setValidator(new QIntValidator(field));
        connect(field, &QLineEdit::editingFinished, this, [this, width] { commitCustom(width); });
        return field;
    };
    width_ = makeField(QStringLiteral("폭"), true);
    width_->setObjectName(QStringLiteral("width"));
    height_ = makeField(QStringLiteral("높이"), false);
    height_->setObjectName(QStringLiteral("height"));
    lineOf(customBox_)->addWidget(width_);
    lineOf(customBox_)->addWidget(new QLabel(QStringLiteral("×"), customBox_));
    lineOf(customBox_)->addWidget(height_);
    lineOf(movieRow_)->addWidget(customBox_);
    lineOf(movieRow_)->addStretch(1);
    column->addWidget(movieRow_);

    // Rows 2 and 3 for a GIF.
    gifRows_ = new QWidget(this);
    auto* gifColumn = new QVBoxLayout(gifRows_);
    gifColumn->setContentsMargins(0, 0, 0, 0);
    gifColumn->setSpacing(9);
    QWidget* pickers = row(gifRows_, 14);
    auto picker = [&](const QString& title, const QString& name, const std::vector<std::pair<QString, QVariant>>& items) {
        auto* box = row(pickers, 6);
        lineOf(box)->addWidget(new QLabel(title, box));
        auto* combo = new QComboBox(box);
        combo->setObjectName(name);
        combo->setAccessibleName(title);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (const auto& [t, v] : items) combo->addItem(t, v);
        lineOf(box)->addWidget(combo);
        lineOf(pickers)->addWidget(box);
        return combo;
    };
    fps_ = picker(QStringLiteral("초당 프레임"), QStringLiteral("fps"),
                  {{QStringLiteral("10 fps"), 10.0}, {QStringLiteral("15 fps"), 15.0}, {QStringLiteral("20 fps"), 20.0},
                   {QStringLiteral("24 fps"), 24.0}});
    connect(fps_, &QComboBox::activated, this, [this](int i) {
        const double fps = fps_->itemData(i).toDouble();
        model_.edit(true, false, [fps](VideoEditorState& s) { s.exportSettings.gifFPS = fps; });
    });
    maxWidth_ = picker(QStringLiteral("최대 폭"), QStringLiteral("maxWidth"),
                       {{QStringLiteral("640 px"), qlonglong(640)}, {QStringLiteral("960 px"), qlonglong(960)},
                        {QStringLiteral("1280 px"), qlonglong(1280)}});
    connect(maxWidth_, &QComboBox::activated, this, [this](int i) {
        const int64_t w = maxWidth_->itemData(i).toLongLong();
        model_.edit(true, false, [w](VideoEditorState& s) { s.exportSettings.gifMaxWidth = w; });
    });
    lineOf(pickers)->addStretch(1);
    gifColumn->addWidget(pickers);
    note_ = new QLabel(gifRows_);
    note_->setObjectName(QStringLiteral("gifNote"));
    note_->setFont(Theme::font(Theme::TextStyle::caption));
    gifColumn->addWidget(note_);
    column->addWidget(gifRows_);

    output_ = new QLabel(this);
    output_->setObjectName(QStringLiteral("output"));
    output_->setTextFormat(Qt::PlainText);
    output_->setFont(Theme::font(Theme::TextStyle::caption));
    Theme::tint(output_, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    column->addWidget(output_);

    connect(&model_, &VideoEditorModel::stateChanged, this, &VideoExportPane::refresh);
    connect(&model_, &VideoEditorModel::sourceChanged, this, &VideoExportPane::refresh);
    refresh();
}

void VideoExportPane::chooseSizeKey(const std::string& key) {
    const auto option = optionForKey(key, model_.state().exportSettings.size, model_.outputSize());
    if (!option) return;
    model_.edit(true, false, [o = *option](VideoEditorState& s) { s.exportSettings.size = o; });
}

void VideoExportPane::commitCustom(bool width) {
    const ExportSizeOption current = model_.state().exportSettings.size;
    if (current.kind != ExportSizeOption::Kind::custom) return;
    QLineEdit* field = width ? width_ : height_;
    bool ok = false;
    qlonglong value = QLocale().toLongLong(field->text(), &ok);
    if (!ok) value = field->text().trimmed().toLongLong(&ok);
    // Text that is no number leaves the size as it was.
    if (!ok) {
        refresh();
        return;
    }
    const ExportSizeOption next = width ? ExportSizeOption::custom(value, current.second)
                                        : ExportSizeOption::custom(current.first, value);
    model_.edit(true, false, [next](VideoEditorState& s) { s.exportSettings.size = next; });
    refresh();
}

void VideoExportPane::refresh() {
    const VideoEditorState& state = model_.state();
    const VideoExportSettings& settings = state.exportSettings;
    const bool gif = settings.format == VideoExportFormat::gif;
    refreshFormat_();
    refreshQuality_();
    qualityBox_->setVisible(!gif);
    movieRow_->setVisible(!gif);
    gifRows_->setVisible(gif);
    {
        const QSignalBlocker quiet(size_);
        size_->setCurrentIndex(size_->findData(QString::fromStdString(sizeKey(settings.size))));
    }
    const bool custom = settings.size.kind == ExportSizeOption::Kind::custom;
    customBox_->setVisible(custom);
    if (custom) {
        if (!width_->hasFocus()) width_->setText(QString::number(settings.size.first));
        if (!height_->hasFocus()) height_->setText(QString::number(settings.size.second));
    }
    {
        const QSignalBlocker quiet(fps_);
        fps_->setCurrentIndex(fps_->findData(settings.gifFPS));
    }
    {
        const QSignalBlocker quiet(maxWidth_);
        maxWidth_->setCurrentIndex(maxWidth_->findData(qlonglong(settings.gifMaxWidth)));
    }
    const GIFNote note = gifNote(state.map.outputDuration());
    note_->setText(note.text);
    // A new tint sets the label's palette again: only when the note changes kind.
    if (!noteWarning_ || *noteWarning_ != note.warning) {
        noteWarning_ = note.warning;
        Theme::tint(note_, QPalette::WindowText, [warning = note.warning](const QPalette& p) {
            return warning ? Theme::orange(p) : Theme::secondary(p);
        });
    }
    const std::optional<Size> size = model_.outputSize();
    output_->setVisible(bool(size));
    if (size) output_->setText(outputLine(*size, state.map.outputDuration()));
}

}  // namespace capture::app
