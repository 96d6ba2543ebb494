#include "BriskletCapture/Settings/RecordingSettingsPane.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QColorSpace>
#include <QColorTransform>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "BriskletCapture/Recording/Devices/CaptureDeviceList.h"
#include "BriskletCapture/Widgets/SettingsCard.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Shared/Settings/RawEnum.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"

namespace capture::app {

using namespace SettingsBlocks;

namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

template <class E>
std::vector<QString> caseTitles() {
    std::vector<QString> titles;
    for (E value : allCases<E>()) titles.push_back(qs(capture::title(value)));
    return titles;
}

template <class E>
QComboBox* casesMenu() {
    auto* menu = new QComboBox;
    for (E value : allCases<E>()) menu->addItem(qs(capture::title(value)), int(value));
    return menu;
}

// A row of widgets from the leading edge, vertically centred.
QWidget* hbox(std::initializer_list<QWidget*> widgets, int spacing = -1) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0) layout->setSpacing(spacing);
    for (QWidget* w : widgets) layout->addWidget(w, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

// A control with its title on its left, the control at most `width` wide.
QWidget* labelled(const QString& title, QWidget* control, int width) {
    control->setMaximumWidth(width);
    return hbox({new QLabel(title), control});
}

// The entry of a device menu showing `id`: the default entry for none, nothing for a device
// that is not listed.
int deviceIndex(QComboBox* menu, const std::optional<std::string>& id) {
    if (!id) return 0;
    return menu->findData(QString::fromStdString(*id));
}

void select(QComboBox* menu, int index) {
    const QSignalBlocker block(menu);
    menu->setCurrentIndex(index);
}

const QColorSpace& displayP3() {
    static const QColorSpace space(QColorSpace::DisplayP3);
    return space;
}

}  // namespace

QString RecordingSettingsPane::pointsText(double points) {
    return QString::number(static_cast<long long>(std::trunc(points))) + QStringLiteral("pt");
}

QString RecordingSettingsPane::secondsText(double seconds) {
    return QString::asprintf("%.1f", seconds) + QStringLiteral("초");
}

QString RecordingSettingsPane::percentText(double share) {
    return QString::number(std::lround(share * 100)) + QStringLiteral("%");
}

QString RecordingSettingsPane::ringsText(int count) {
    return QStringLiteral("고리 %1개").arg(count);
}

RecordingColor RecordingSettingsPane::recordingColor(const QColor& color) {
    // The colour as the picker means it (sRGB, grey or any other model Qt offers), in extended
    // components so that a colour outside P3 is clamped rather than wrapped.
    QColor source = color.toExtendedRgb();
    QColor p3 = QColorSpace(QColorSpace::SRgb).transformationToColorSpace(displayP3()).map(source);
    if (!p3.isValid()) p3 = source;
    if (!p3.isValid()) p3 = color;
    return RecordingColor::make(p3.redF(), p3.greenF(), p3.blueF());
}

QColor RecordingSettingsPane::shownColor(const RecordingColor& color) {
    const QColor p3 =
        QColor::fromRgbF(float(std::clamp(color.red, 0.0, 1.0)), float(std::clamp(color.green, 0.0, 1.0)),
                         float(std::clamp(color.blue, 0.0, 1.0)))
            .toExtendedRgb();
    QColor srgb = displayP3().transformationToColorSpace(QColorSpace(QColorSpace::SRgb)).map(p3);
    if (!srgb.isValid()) srgb = p3;
    return QColor::fromRgbF(std::clamp(srgb.redF(), 0.0f, 1.0f), std::clamp(srgb.greenF(), 0.0f, 1.0f),
                            std::clamp(srgb.blueF(), 0.0f, 1.0f));
}

RecordingSettingsPane::RecordingSettingsPane(UserDefaults& defaults, CaptureDeviceList* devices,
                                             QWidget* parent)
    : defaults_(defaults), devices_(devices), preferences_(RecordingPreferences::box(defaults).load()) {
    if (parent) setParent(parent);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingsCard;
    auto* content = new QWidget;
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    card->addRow(content);
    outer->addWidget(card);

    auto group = [&](const QString& title) {
        auto* box = new QWidget;
        auto* rows = new QVBoxLayout(box);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(10);
        auto* label = new QLabel(title);
        label->setFont(Theme::font(Theme::TextStyle::headline));
        rows->addWidget(label);
        titles_.push_back(label);
        column->addWidget(box);
        return rows;
    };
    auto checkBox = [this](const QString& label, bool RecordingPreferences::*field) {
        auto* box = new QCheckBox(label);
        connect(box, &QCheckBox::clicked, this,
                [this, field](bool on) { write([field, on](RecordingPreferences& p) { p.*field = on; }); });
        toggles_.emplace_back(box, field);
        return box;
    };
    auto block = [](QVBoxLayout* into) {
        auto* widget = new QWidget;
        auto* rows = new QVBoxLayout(widget);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(10);
        into->addWidget(widget);
        return std::pair{widget, rows};
    };

    // 1. Recording.
    QVBoxLayout* recording = group(QStringLiteral("녹화"));
    format_ = new Segmented(caseTitles<RecordingFileFormat>());
    format_->chosen = [this](int i) {
        write([i](RecordingPreferences& p) { p.format = RecordingFileFormat(i); });
    };
    recording->addWidget(labelled(QStringLiteral("형식"), format_, 260));
    fps_ = new Segmented({QStringLiteral("30"), QStringLiteral("60")});
    fps_->chosen = [this](int i) { write([i](RecordingPreferences& p) { p.fps = i == 1 ? 60 : 30; }); };
    recording->addWidget(labelled(QStringLiteral("초당 프레임"), fps_, 260));
    quality_ = new Segmented(caseTitles<RecordingQuality>());
    quality_->chosen = [this](int i) {
        write([i](RecordingPreferences& p) { p.quality = RecordingQuality(i); });
    };
    recording->addWidget(labelled(QStringLiteral("품질"), quality_, 260));
    resolution_ = casesMenu<RecordingMaxResolution>();
    scrollsPage(resolution_);
    connect(resolution_, &QComboBox::activated, this, [this](int index) {
        const int value = resolution_->itemData(index).toInt();
        write([value](RecordingPreferences& p) { p.maxResolution = RecordingMaxResolution(value); });
    });
    recording->addWidget(labelled(QStringLiteral("최대 해상도"), resolution_, 260));
    countdown_ = new QComboBox;
    countdown_->addItem(QStringLiteral("없음"), 0);
    for (int seconds : {3, 5, 10}) countdown_->addItem(QStringLiteral("%1초").arg(seconds), seconds);
    scrollsPage(countdown_);
    connect(countdown_, &QComboBox::activated, this, [this](int index) {
        const int value = countdown_->itemData(index).toInt();
        write([value](RecordingPreferences& p) { p.countdown = value; });
    });
    recording->addWidget(labelled(QStringLiteral("카운트다운"), countdown_, 260));
    recording->addWidget(checkBox(QStringLiteral("커서 표시"), &RecordingPreferences::cursor));

    // 2. The recorded area.
    QVBoxLayout* area = group(QStringLiteral("녹화 영역"));
    for (const auto& [label, field] :
         std::initializer_list<std::pair<const char*, bool RecordingPreferences::*>>{
             {"영역 바깥 어둡게", &RecordingPreferences::dimOutside},
             {"영역 테두리 표시", &RecordingPreferences::showBorder},
             {"녹화 막대 표시", &RecordingPreferences::showControlBar},
             {"트레이에 시간 표시", &RecordingPreferences::menuBarTime},
             {"직전 녹화 영역 기억", &RecordingPreferences::rememberRegion},
             {"녹화에 브리스클릿 캡처 창 포함", &RecordingPreferences::includeOwnApp}})
        area->addWidget(checkBox(QString::fromUtf8(label), field));

    // 3. Sound.
    QVBoxLayout* sound = group(QStringLiteral("소리"));
    sound->addWidget(checkBox(QStringLiteral("시스템 소리"), &RecordingPreferences::systemAudio));
    microphoneMenu_ = new QComboBox;
    microphoneMenu_->setMaximumWidth(220);
    scrollsPage(microphoneMenu_);
    connect(microphoneMenu_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = microphoneMenu_->itemData(index);
        const std::optional<std::string> device =
            index <= 0 ? std::nullopt : std::optional(id.toString().toStdString());
        write([device](RecordingPreferences& p) { p.microphoneDevice = device; });
    });
    sound->addWidget(
        hbox({checkBox(QStringLiteral("마이크"), &RecordingPreferences::microphone), microphoneMenu_}));

    // 4. Click highlight.
    QVBoxLayout* clicks = group(QStringLiteral("클릭 강조"));
    clicks->addWidget(checkBox(QStringLiteral("클릭 강조"), &RecordingPreferences::clickEffects));
    auto [clickBlock, clickRows] = block(clicks);
    clickBlock_ = clickBlock;
    clickRows->addWidget(
        sliderRow(QStringLiteral("크기"), &RecordingPreferences::clickSize, 30, 100, 5, pointsText));
    clickRows->addWidget(sliderRow(QStringLiteral("지속 시간"), &RecordingPreferences::clickDuration, 0.3,
                                   2.0, 0.1, secondsText));
    rings_ = new Stepper;
    rings_->label = [](long value) { return ringsText(int(value)); };
    rings_->stepped = [this](int steps) {
        write([steps](RecordingPreferences& p) { p.clickCount = std::clamp(p.clickCount + steps, 1, 5); });
    };
    clickRows->addWidget(hbox({rings_}));
    clickRows->addWidget(sliderRow(QStringLiteral("불투명도"), &RecordingPreferences::clickOpacity, 0.2, 1.0,
                                   0.05, percentText));
    auto* well = new QToolButton;
    well->setFixedSize(44, 22);
    well->setIconSize(QSize(36, 14));
    well->setAccessibleName(QStringLiteral("색"));
    connect(well, &QToolButton::clicked, this, [this] { openColorDialog(); });
    colorWell_ = well;
    auto* clickReset = new QPushButton(QStringLiteral("기본값"));
    clickReset->setAutoDefault(false);
    connect(clickReset, &QPushButton::clicked, this, [this] {
        const RecordingPreferences fresh;
        write([&fresh](RecordingPreferences& p) {
            p.clickSize = fresh.clickSize;
            p.clickDuration = fresh.clickDuration;
            p.clickCount = fresh.clickCount;
            p.clickColor = fresh.clickColor;
            p.clickOpacity = fresh.clickOpacity;
        });
    });
    clickReset_ = clickReset;
    {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(QStringLiteral("색")));
        layout->addWidget(well);
        layout->addSpacing(20);
        layout->addWidget(clickReset);
        layout->addStretch(1);
        clickRows->addWidget(row);
    }

    // 5. Key display. The keys of other programs come through the X server's input extension.
    QVBoxLayout* keys = group(QStringLiteral("키 입력 표시"));
    keys->addWidget(
        checkBox(QStringLiteral("Ctrl·Alt·Super 조합과 특수 키 표시"), &RecordingPreferences::showShortcuts));
    auto [keyBlock, keyRows] = block(keys);
    keyBlock_ = keyBlock;
    keyRows->addWidget(
        sliderRow(QStringLiteral("글자 크기"), &RecordingPreferences::keyFontSize, 12, 32, 1, pointsText));
    keyPosition_ = casesMenu<KeyDisplayPosition>();
    scrollsPage(keyPosition_);
    connect(keyPosition_, &QComboBox::activated, this, [this](int index) {
        const int value = keyPosition_->itemData(index).toInt();
        write([value](RecordingPreferences& p) { p.keyPosition = KeyDisplayPosition(value); });
    });
    keyRows->addWidget(labelled(QStringLiteral("위치"), keyPosition_, 260));
    keyRows->addWidget(sliderRow(QStringLiteral("표시 시간"), &RecordingPreferences::keyDuration, 0.5, 5.0,
                                 0.5, secondsText));
    keyNote_ = caption(QStringLiteral("다른 앱의 키 입력을 보려면 X 서버의 XInput 확장이 필요해요."));
    keyNote_->setFont(Theme::font(Theme::TextStyle::caption));
    auto* keyReset = new QPushButton(QStringLiteral("기본값"));
    keyReset->setAutoDefault(false);
    connect(keyReset, &QPushButton::clicked, this, [this] {
        const RecordingPreferences fresh;
        write([&fresh](RecordingPreferences& p) {
            p.keyFontSize = fresh.keyFontSize;
            p.keyPosition = fresh.keyPosition;
            p.keyDuration = fresh.keyDuration;
        });
    });
    keyReset_ = keyReset;
    {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        // The note takes the flexible space itself: a wrapping label asks only for a narrow
        // width and would break its one line beside an empty stretch.
        layout->addWidget(keyNote_, 1);
        layout->addWidget(keyReset);
        keyRows->addWidget(row);
    }

    // 6. Camera.
    QVBoxLayout* camera = group(QStringLiteral("카메라"));
    cameraMenu_ = new QComboBox;
    cameraMenu_->setMaximumWidth(220);
    scrollsPage(cameraMenu_);
    connect(cameraMenu_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = cameraMenu_->itemData(index);
        const std::optional<std::string> device =
            index <= 0 ? std::nullopt : std::optional(id.toString().toStdString());
        write([device](RecordingPreferences& p) { p.cameraDevice = device; });
    });
    camera->addWidget(hbox({checkBox(QStringLiteral("카메라"), &RecordingPreferences::camera), cameraMenu_}));
    auto [cameraBlock, cameraRows] = block(camera);
    cameraBlock_ = cameraBlock;
    cameraShape_ = new Segmented(caseTitles<CameraShape>());
    cameraShape_->chosen = [this](int i) {
        write([i](RecordingPreferences& p) { p.cameraShape = CameraShape(i); });
    };
    cameraRows->addWidget(labelled(QStringLiteral("모양"), cameraShape_, 300));
    cameraSize_ = new Segmented(caseTitles<CameraSize>());
    cameraSize_->chosen = [this](int i) {
        write([i](RecordingPreferences& p) { p.cameraSize = CameraSize(i); });
    };
    cameraRows->addWidget(labelled(QStringLiteral("크기"), cameraSize_, 300));
    cameraRows->addWidget(checkBox(QStringLiteral("좌우 반전"), &RecordingPreferences::cameraMirror));

    fillDeviceMenu(microphoneMenu_, QStringLiteral("시스템 기본"), {});
    fillDeviceMenu(cameraMenu_, QStringLiteral("기본 카메라"), {});
    if (devices) {
        auto follow = [this] {
            if (devices_) showDevices(devices_->microphones(), devices_->cameras());
        };
        connect(devices, &CaptureDeviceList::microphonesChanged, this, follow);
        connect(devices, &CaptureDeviceList::camerasChanged, this, follow);
        follow();
    }

    // Called on the writer's thread, also while this pane writes: the pane looks at the stored
    // value afterwards, on its own thread.
    observer_ = defaults_.addObserver([this](const std::string& key) {
        if (key != RecordingPreferences::defaultsKey) return;
        QMetaObject::invokeMethod(
            this, [this] { reload(); }, Qt::QueuedConnection);
    });
    showValues();
}

RecordingSettingsPane::~RecordingSettingsPane() {
    defaults_.removeObserver(observer_);
}

SettingsBox<RecordingPreferences> RecordingSettingsPane::box() const {
    return RecordingPreferences::box(defaults_);
}

QWidget* RecordingSettingsPane::sliderRow(const QString& title, double RecordingPreferences::*field,
                                          double lower, double upper, double step,
                                          std::function<QString(double)> text) {
    auto* name = new QLabel(title);
    name->setFixedWidth(70);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, int(std::lround((upper - lower) / step)));
    slider->setPageStep(1);
    slider->setMaximumWidth(220);
    scrollsPage(slider);
    auto* value = new QLabel;
    value->setFixedWidth(52);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Theme::tint(value, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    // Each step is written as it is reached; in thousandths, so 0.3 + 4 × 0.1 is stored as 0.7.
    connect(slider, &QSlider::valueChanged, this, [this, field, lower, step](int position) {
        const double v = std::round((lower + position * step) * 1000) / 1000;
        write([field, v](RecordingPreferences& p) { p.*field = v; });
    });
    sliders_.push_back({title, slider, value, field, lower, step, std::move(text)});
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(name, 0, Qt::AlignVCenter);
    layout->addWidget(slider, 1, Qt::AlignVCenter);
    layout->addWidget(value, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

QCheckBox* RecordingSettingsPane::toggle(const QString& label) const {
    for (const auto& [box, field] : toggles_)
        if (box->text() == label) return box;
    return nullptr;
}

QSlider* RecordingSettingsPane::slider(const QString& title) const {
    for (const SliderRow& row : sliders_)
        if (row.title == title) return row.slider;
    return nullptr;
}

QLabel* RecordingSettingsPane::valueText(const QString& title) const {
    for (const SliderRow& row : sliders_)
        if (row.title == title) return row.value;
    return nullptr;
}

void RecordingSettingsPane::showEvent(QShowEvent* event) {
    ReloadingPane::showEvent(event);
    reload();
    if (devices_) devices_->refresh();
}

void RecordingSettingsPane::reload() {
    preferences_ = box().load();
    showValues();
}

void RecordingSettingsPane::write(const std::function<void(RecordingPreferences&)>& change) {
    // Onto what is stored now: the toolbar's and the controller's changes stay.
    preferences_ = box().update(change);
    showValues();
}

void RecordingSettingsPane::showDevices(const std::vector<CaptureDevice>& microphones,
                                        const std::vector<CaptureDevice>& cameras) {
    if (microphones != microphones_) {
        microphones_ = microphones;
        fillDeviceMenu(microphoneMenu_, QStringLiteral("시스템 기본"), microphones_);
    }
    if (cameras != cameras_) {
        cameras_ = cameras;
        fillDeviceMenu(cameraMenu_, QStringLiteral("기본 카메라"), cameras_);
    }
    showValues();
}

void RecordingSettingsPane::fillDeviceMenu(QComboBox* menu, const QString& defaultTitle,
                                           const std::vector<CaptureDevice>& devices) {
    const QSignalBlocker block(menu);
    menu->clear();
    menu->addItem(defaultTitle);
    for (const CaptureDevice& device : devices)
        menu->addItem(QString::fromStdString(device.name), QString::fromStdString(device.id));
}

void RecordingSettingsPane::pickColor(const QColor& color) {
    if (!color.isValid()) return;
    const RecordingColor picked = recordingColor(color);
    write([picked](RecordingPreferences& p) { p.clickColor = picked; });
}

void RecordingSettingsPane::openColorDialog() {
    auto* dialog = new QColorDialog(shownColor(preferences_.clickColor), this);
    dialog->setWindowTitle(QStringLiteral("클릭 강조 색"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Each colour the user passes through is written, as the well does.
    connect(dialog, &QColorDialog::currentColorChanged, this,
            [this](const QColor& color) { pickColor(color); });
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& color) { pickColor(color); });
    dialog->open();
}

void RecordingSettingsPane::showValues() {
    const RecordingPreferences& p = preferences_;
    for (const auto& [box, field] : toggles_) {
        const QSignalBlocker block(box);
        box->setChecked(p.*field);
    }
    format_->setCurrent(int(p.format));
    fps_->setCurrent(p.fps == 60 ? 1 : p.fps == 30 ? 0 : -1);
    quality_->setCurrent(int(p.quality));
    select(resolution_, resolution_->findData(int(p.maxResolution)));
    select(countdown_, countdown_->findData(p.countdown));

    select(microphoneMenu_, deviceIndex(microphoneMenu_, p.microphoneDevice));
    microphoneMenu_->setEnabled(p.microphone);

    for (const SliderRow& row : sliders_) {
        const double v = p.*(row.field);
        {
            const QSignalBlocker block(row.slider);
            row.slider->setValue(int(std::lround((v - row.lower) / row.step)));
        }
        row.value->setText(row.text(v));
    }
    rings_->showValue(p.clickCount, 1, 5);
    {
        QPixmap swatch(colorWell_->iconSize() * colorWell_->devicePixelRatioF());
        swatch.setDevicePixelRatio(colorWell_->devicePixelRatioF());
        swatch.fill(Qt::transparent);
        QPainter painter(&swatch);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::hairline(this), 1));
        painter.setBrush(shownColor(p.clickColor));
        painter.drawRoundedRect(QRectF(QPointF(0.5, 0.5), QSizeF(colorWell_->iconSize()) - QSizeF(1, 1)), 3,
                                3);
        painter.end();
        colorWell_->setIcon(QIcon(swatch));
    }
    // Dimmed while the feature is off; the values stay.
    clickBlock_->setEnabled(p.clickEffects);

    select(keyPosition_, keyPosition_->findData(int(p.keyPosition)));
    keyBlock_->setEnabled(p.showShortcuts);

    select(cameraMenu_, deviceIndex(cameraMenu_, p.cameraDevice));
    cameraMenu_->setEnabled(p.camera);
    cameraShape_->setCurrent(int(p.cameraShape));
    cameraSize_->setCurrent(int(p.cameraSize));
    cameraBlock_->setEnabled(p.camera);
}

}  // namespace capture::app
