#include "BriskletCapture/Recording/Chrome/PreparationToolbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QToolButton>

#include "BriskletCapture/Recording/Chrome/CaptureDeviceControls.h"
#include "BriskletCapture/Recording/Devices/CaptureDeviceList.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "BriskletCapture/Widgets/WindowDragArea.h"
#include "CaptureCore/Shared/Settings/RawEnum.h"
#include "Platform/X11/PanelWindowHints.h"

namespace capture::app {

namespace {

using Mode = PreparationModel::Mode;

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QColor primaryAt(const QWidget* widget, double alpha) {
    QColor colour = Theme::primary(widget);
    colour.setAlphaF(float(alpha));
    return colour;
}

// A group of pills on a faint rounded wash (the mode and output pickers).
class PickerWell : public QWidget {
public:
    explicit PickerWell(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(primaryAt(this, 0.06));
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
    }
};

// The output size in a faint capsule of radius 6.
class SizeLabel : public QLabel {
public:
    explicit SizeLabel(QWidget* parent) : QLabel(parent) {
        QFont font = Theme::font(Theme::TextStyle::caption);
        font.setStyleHint(QFont::Monospace);
        setFont(font);
        setContentsMargins(7, 3, 7, 3);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        Theme::tint(this, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(primaryAt(this, 0.06));
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        QLabel::paintEvent(event);
    }
};

QWidget* verticalDivider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedSize(1, 22);
    Theme::follow(line, [line] {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, Theme::hairline(Theme::inheritedPalette(line)));
        line->setPalette(palette);
    });
    line->setAutoFillBackground(true);
    return line;
}

template <class E>
void checkCase(QMenu* menu, E current) {
    for (QAction* action : menu->actions()) action->setChecked(action->data().toInt() == int(current));
}

}  // namespace

const std::vector<PreparationToolbar::EffectToggle>& PreparationToolbar::effectToggles() {
    static const std::vector<EffectToggle> table = {
        {&RecordingPreferences::systemAudio, "speaker.wave.2.fill", "speaker.slash", "시스템 소리 끄기",
         "시스템 소리 켜기"},
        {&RecordingPreferences::clickEffects, "cursorarrow.click.2", "cursorarrow.click.2", "클릭 강조 끄기",
         "클릭 강조 켜기"},
        {&RecordingPreferences::showShortcuts, "keyboard", "keyboard", "키 입력 표시 끄기",
         "키 입력 표시 켜기"},
    };
    return table;
}

void PreparationToolbar::showEvent(QShowEvent* event) {
    LiquidGlassSurface::showEvent(event);
    shapeWindow();
}

void PreparationToolbar::resizeEvent(QResizeEvent* event) {
    LiquidGlassSurface::resizeEvent(event);
    shapeWindow();
}

void PreparationToolbar::shapeWindow() {
    QWidget* top = window();
    if (top == this || top->testAttribute(Qt::WA_TranslucentBackground)) return;
    // Without a compositor the panel's corners would show its opaque background.
    QPainterPath path;
    path.addRoundedRect(QRectF(mapTo(top, QPoint(0, 0)), size()), kCornerRadius, kCornerRadius);
    platform::setWindowShape(top, path);
}

QString PreparationToolbar::recordTitle(RecordingOutput output) {
    return output == RecordingOutput::gif ? QStringLiteral("GIF 녹화") : QStringLiteral("녹화");
}

PreparationToolbar::PreparationToolbar(PreparationModel& model, CaptureDeviceList* devices, QWidget* parent)
    : LiquidGlassSurface(LiquidGlass{}, kCornerRadius, parent), model_(&model) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    new WindowDragArea(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->setSizeConstraint(QLayout::SetFixedSize);
    auto add = [&](QWidget* item) {
        row->addWidget(item, 0, Qt::AlignVCenter);
        items_.push_back(item);
    };
    // Every action looks the model up again: a menu runs its own event loop, during which the
    // owner may have gone.
    auto call = [this](auto member) {
        return [this, member] {
            if (model_ && model_.data()->*member) (model_.data()->*member)();
        };
    };

    cancel_ = toolbarIconButton("xmark", QStringLiteral("취소 (Esc)"), this);
    connect(cancel_, &QAbstractButton::clicked, this, call(&PreparationModel::cancel));
    add(cancel_);
    add(verticalDivider(this));

    std::vector<HoverPillButton*> modeButtons;
    for (const auto& [mode, symbol, title] :
         {std::tuple{Mode::region, "rectangle.dashed", "영역"}, std::tuple{Mode::window, "macwindow", "창"},
          std::tuple{Mode::display, "display", "화면 전체"}}) {
        auto* button = toolbarIconButton(symbol, QString::fromUtf8(title), this);
        button->setCornerRadius(5);
        connect(button, &QAbstractButton::clicked, this, [this, mode = mode] {
            if (model_ && model_->chooseMode) model_->chooseMode(mode);
        });
        modes_.emplace_back(mode, button);
        modeButtons.push_back(button);
    }
    add(picker(modeButtons));

    std::vector<HoverPillButton*> outputButtons;
    for (RecordingOutput output : allCases<RecordingOutput>()) {
        const QString title = qs(capture::title(output));
        auto* button = new HoverPillButton(title, {}, this);
        button->setFont(Theme::systemFont(11, QFont::DemiBold));
        button->setPadding(QMargins(7, 0, 7, 0));
        button->setCornerRadius(5);
        button->setFocusPolicy(Qt::TabFocus);
        button->setFixedHeight(22);
        button->setToolTip(title + QStringLiteral(" 형식으로 녹화"));
        connect(button, &QAbstractButton::clicked, this, [this, output] {
            if (model_ && model_->setOutput) model_->setOutput(output);
        });
        outputs_.emplace_back(output, button);
        outputButtons.push_back(button);
    }
    add(picker(outputButtons));

    screenshot_ = toolbarIconButton("camera.viewfinder", QStringLiteral("이 영역 스크린샷"), this);
    connect(screenshot_, &QAbstractButton::clicked, this, call(&PreparationModel::screenshot));
    add(screenshot_);

    options_ = new QMenu(this);
    auto addPicker = [&](const QString& title, const std::vector<std::pair<QString, int>>& values,
                         std::function<void(int)> chosen) {
        QMenu* menu = options_->addMenu(title);
        for (const auto& [text, value] : values) {
            QAction* action = menu->addAction(text);
            action->setCheckable(true);
            action->setData(value);
            connect(action, &QAction::triggered, this, [this, chosen, value = value] {
                chosen(value);
                refresh();  // the menu's own check stands only if the choice was taken
            });
        }
        pickers_.emplace_back(title, menu);
    };
    auto cases = [](auto... values) {
        return std::vector<std::pair<QString, int>>{{qs(capture::title(values)), int(values)}...};
    };
    addPicker(
        QStringLiteral("형식"), cases(RecordingFileFormat::mp4, RecordingFileFormat::mov),
        [this](int v) { writeBack([v](RecordingPreferences& p) { p.format = RecordingFileFormat(v); }); });
    addPicker(QStringLiteral("품질"),
              cases(RecordingQuality::high, RecordingQuality::medium, RecordingQuality::low), [this](int v) {
                  writeBack([v](RecordingPreferences& p) { p.quality = RecordingQuality(v); });
              });
    {
        std::vector<std::pair<QString, int>> resolutions;
        for (RecordingMaxResolution r : allCases<RecordingMaxResolution>())
            resolutions.emplace_back(qs(capture::title(r)), int(r));
        addPicker(QStringLiteral("최대 해상도"), resolutions, [this](int v) {
            writeBack([v](RecordingPreferences& p) { p.maxResolution = RecordingMaxResolution(v); });
        });
    }
    addPicker(QStringLiteral("초당 프레임"), {{QStringLiteral("30"), 30}, {QStringLiteral("60"), 60}},
              [this](int v) { writeBack([v](RecordingPreferences& p) { p.fps = v; }); });
    addPicker(QStringLiteral("출력"), cases(RecordingOutput::video, RecordingOutput::gif), [this](int v) {
        if (model_ && model_->setOutput) model_->setOutput(RecordingOutput(v));
    });
    options_->addSeparator();
    cursor_ = options_->addAction(QStringLiteral("커서 표시"));
    cursor_->setCheckable(true);
    connect(cursor_, &QAction::triggered, this, [this](bool on) {
        writeBack([on](RecordingPreferences& p) { p.cursor = on; });
        refresh();
    });
    optionsButton_ = new QToolButton(this);
    optionsButton_->setMenu(options_);
    optionsButton_->setPopupMode(QToolButton::InstantPopup);
    optionsButton_->setAutoRaise(true);
    optionsButton_->setFocusPolicy(Qt::TabFocus);
    optionsButton_->setFixedSize(24, 22);
    optionsButton_->setIconSize(QSize(15, 15));
    SymbolIcons::setIcon(optionsButton_, "slider.horizontal.3", 15,
                         [](const QPalette& p) { return Theme::primary(p); });
    optionsButton_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; }"
                       " QToolButton:focus { border: 2px solid #7764e8; border-radius: 6px; }"
                       " QToolButton::menu-indicator { image: none; width: 0px; }"));
    optionsButton_->setToolTip(QStringLiteral("옵션"));
    optionsButton_->setAccessibleName(QStringLiteral("옵션"));
    add(optionsButton_);
    add(verticalDivider(this));

    camera_ = new CameraControl(model, this);
    add(camera_);
    microphone_ = new MicrophoneControl(model, this);
    add(microphone_);

    for (const EffectToggle& effect : effectToggles()) {
        auto* button = toolbarIconButton(effect.symbolOff, QString::fromUtf8(effect.helpOff), this);
        connect(button, &QAbstractButton::clicked, this, [this, field = effect.field] {
            // The stored value negated, whatever the published copy shows.
            writeBack([field](RecordingPreferences& p) { p.*field = !(p.*field); });
        });
        effects_.push_back(button);
        add(button);
    }

    size_ = new SizeLabel(this);
    add(size_);

    record_ = new LiquidAccentButton(recordTitle(RecordingOutput::video), "record.circle.fill", this);
    record_->setFont(Theme::systemFont(12.5, QFont::DemiBold));
    record_->setPadding(QMargins(11, 5, 11, 5));
    record_->setCornerRadius(10);
    record_->setUseCapsule(true);
    record_->setFocusPolicy(Qt::TabFocus);
    record_->setToolTip(QStringLiteral("녹화 시작 (Return)"));
    connect(record_, &QAbstractButton::clicked, this, call(&PreparationModel::record));
    add(record_);
    auto* returnKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
    connect(returnKey, &QShortcut::activated, this, call(&PreparationModel::record));

    for (auto signal : {&PreparationModel::modeChanged, &PreparationModel::preferencesChanged,
                        &PreparationModel::outputChanged, &PreparationModel::sizeTextChanged,
                        &PreparationModel::canSwitchToWindowChanged})
        connect(&model, signal, this, [this] { refresh(); });
    connect(&model, &PreparationModel::micLevelChanged, this, [this] { microphone_->showLevel(); });
    if (devices) {
        QPointer<CaptureDeviceList> list(devices);
        auto follow = [this, list] {
            if (list) showDevices(list->cameras(), list->microphones());
        };
        connect(devices, &CaptureDeviceList::camerasChanged, this, follow);
        connect(devices, &CaptureDeviceList::microphonesChanged, this, follow);
        follow();
    }
    refresh();
}

QWidget* PreparationToolbar::picker(const std::vector<HoverPillButton*>& buttons) {
    auto* well = new PickerWell(this);
    auto* row = new QHBoxLayout(well);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    for (HoverPillButton* button : buttons) row->addWidget(button, 0, Qt::AlignVCenter);
    return well;
}

void PreparationToolbar::writeBack(const std::function<void(RecordingPreferences&)>& change) {
    if (model_) model_->writeBack(change);
}

void PreparationToolbar::showDevices(const std::vector<CaptureDevice>& cameras,
                                     const std::vector<CaptureDevice>& microphones) {
    camera_->showDevices(cameras);
    microphone_->showDevices(microphones);
}

HoverPillButton* PreparationToolbar::modeButton(Mode mode) const {
    for (const auto& [m, button] : modes_)
        if (m == mode) return button;
    return nullptr;
}

HoverPillButton* PreparationToolbar::outputButton(RecordingOutput output) const {
    for (const auto& [o, button] : outputs_)
        if (o == output) return button;
    return nullptr;
}

QMenu* PreparationToolbar::optionsPicker(const QString& title) const {
    for (const auto& [t, menu] : pickers_)
        if (t == title) return menu;
    return nullptr;
}

HoverPillButton* PreparationToolbar::effectButton(bool RecordingPreferences::*field) const {
    const auto& table = effectToggles();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].field == field) return effects_[i];
    return nullptr;
}

void PreparationToolbar::refresh() {
    if (!model_) return;
    const PreparationModel& model = *model_;
    const RecordingPreferences& p = model.preferences();
    for (const auto& [mode, button] : modes_) {
        button->setActive(model.mode() == mode);
        if (mode == Mode::window) button->setEnabled(model.canSwitchToWindow());
    }
    for (const auto& [output, button] : outputs_) button->setActive(model.output() == output);
    checkCase(optionsPicker(QStringLiteral("형식")), p.format);
    checkCase(optionsPicker(QStringLiteral("품질")), p.quality);
    checkCase(optionsPicker(QStringLiteral("최대 해상도")), p.maxResolution);
    for (QAction* action : optionsPicker(QStringLiteral("초당 프레임"))->actions())
        action->setChecked(action->data().toInt() == p.fps);
    checkCase(optionsPicker(QStringLiteral("출력")), model.output());
    cursor_->setChecked(p.cursor);
    camera_->refresh();
    microphone_->refresh();
    const auto& table = effectToggles();
    for (size_t i = 0; i < table.size(); ++i) {
        const bool on = p.*(table[i].field);
        showToggle(effects_[i], on, on ? table[i].symbolOn : table[i].symbolOff,
                   QString::fromUtf8(on ? table[i].helpOn : table[i].helpOff));
    }
    size_->setText(model.sizeText());
    record_->setText(recordTitle(model.output()));
    // The row's size follows the title and the meter; the owner refits the panel.
    record_->updateGeometry();
}

}  // namespace capture::app
