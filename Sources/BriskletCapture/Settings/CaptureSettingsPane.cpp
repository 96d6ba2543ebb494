#include <QCheckBox>
#include <QColorDialog>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Widgets/SettingsCard.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Editor/Imaging/BackdropGradients.h"

namespace capture::app {

using namespace SettingsBlocks;
using Style = WindowBackdrop::Style;
using EditorRenderer::qColor;

namespace {

QString utf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// One swatch of the gradient grid, 24 × 18 with its selection ring around it; checked while it
// is the stored gradient.
class GradientSwatch : public QAbstractButton {
public:
    GradientSwatch(size_t index, QWidget* parent) : QAbstractButton(parent), index_(index) {
        setCheckable(true);
        setFixedSize(28, 22);  // the ring reaches 1 point beyond the swatch, plus its line
        setToolTip(utf8(backdropGradients[index].name));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF face(2, 2, 24, 18);
        const BackdropGradient& g = backdropGradients[index_];
        QLinearGradient fill(face.topLeft(), face.bottomRight());
        fill.setColorAt(0, qColor(g.start));
        fill.setColorAt(1, qColor(g.end));
        QPainterPath shape;
        shape.addRoundedRect(face, 5, 5);
        p.fillPath(shape, fill);
        QColor edge = Theme::primary(this);
        edge.setAlphaF(0.15);
        p.setPen(isChecked() ? QPen(Qt::white, 1.5) : QPen(edge, 0.5));
        p.drawPath(shape);
        if (isChecked()) {
            p.setPen(QPen(Theme::accent(), 1.5));
            p.drawRoundedRect(face.adjusted(-1, -1, 1, 1), 6, 6);
        }
    }
    // No focus frame, no bevel: the face is the whole button.
    void nextCheckState() override {}

private:
    size_t index_;
};

// The colour well: a small framed patch of the colour.
class ColorWell : public QToolButton {
public:
    explicit ColorWell(QWidget* parent = nullptr) : QToolButton(parent) {
        setFixedSize(44, 24);
        setToolTip(QStringLiteral("배경 색"));
    }
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override {
        QToolButton::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::hairline(this), 1));
        p.setBrush(color_);
        p.drawRoundedRect(QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5), 3, 3);
    }

private:
    QColor color_;
};

QCheckBox* checkBox(const QString& text) { return new QCheckBox(text); }

QWidget* hbox(std::initializer_list<QWidget*> widgets, int spacing = -1, bool stretch = true) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0) layout->setSpacing(spacing);
    for (QWidget* w : widgets) layout->addWidget(w);
    if (stretch) layout->addStretch(1);
    return row;
}

}  // namespace

// MARK: backdrop preview

WindowBackdropPreview::Layout WindowBackdropPreview::layout(const WindowBackdrop& backdrop) {
    Layout out;
    switch (backdrop.style) {
        case Style::transparent:
            out.fill = Layout::Fill::wash;
            break;
        case Style::solid:
            out.fill = Layout::Fill::solid;
            out.start = QColor::fromRgbF(float(std::clamp(backdrop.red, 0.0, 1.0)),
                                         float(std::clamp(backdrop.green, 0.0, 1.0)),
                                         float(std::clamp(backdrop.blue, 0.0, 1.0)));
            break;
        case Style::gradient: {
            out.fill = Layout::Fill::gradient;
            const BackdropGradient& g = backdropGradient(backdrop.gradientIndex);
            out.start = qColor(g.start);
            out.end = qColor(g.end);
            break;
        }
        case Style::wallpaper: {
            // A stand-in for the desktop picture, which the sketch does not read.
            out.fill = Layout::Fill::wallpaper;
            const BackdropGradient& first = backdropGradients[0];
            out.start = qColor(first.start.withAlpha(first.start.a * 0.8));
            out.end = qColor(first.end.withAlpha(first.end.a * 0.9));
            break;
        }
    }
    if (backdrop.style == Style::transparent) {
        out.window = {92, 60};
        out.windowRadius = 6;
    } else {
        out.window = {68, 44};
        out.windowRadius = std::clamp(backdrop.cornerRadius * 0.3, 0.0, 12.0);
    }
    return out;
}

WindowBackdropPreview::WindowBackdropPreview(QWidget* parent) : QWidget(parent) { setFixedSize(112, 76); }

void WindowBackdropPreview::setBackdrop(const WindowBackdrop& backdrop) {
    if (backdrop == backdrop_) return;
    backdrop_ = backdrop;
    update();
}

void WindowBackdropPreview::paintEvent(QPaintEvent*) {
    const Layout l = layout(backdrop_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, 112, 76);
    QPainterPath clip;
    clip.addRoundedRect(frame, 8, 8);
    p.setClipPath(clip);

    switch (l.fill) {
        case Layout::Fill::wash: {
            QColor wash = Theme::primary(this);
            wash.setAlphaF(0.06);
            p.fillRect(frame, wash);
            break;
        }
        case Layout::Fill::solid:
            p.fillRect(frame, l.start);
            break;
        case Layout::Fill::gradient:
        case Layout::Fill::wallpaper: {
            QLinearGradient fill(frame.topLeft(), frame.bottomRight());
            fill.setColorAt(0, l.start);
            fill.setColorAt(1, l.end);
            p.fillRect(frame, fill);
            if (l.fill == Layout::Fill::wallpaper) {
                QColor mark(255, 255, 255, 128);
                const QRectF box(frame.center().x() - 6, frame.center().y() - 6, 12, 12);
                p.drawPixmap(box.toRect(), SymbolIcons::pixmap("photo", 12, mark, devicePixelRatioF()));
            }
            break;
        }
    }

    const QRectF window(frame.center().x() - l.window.width() / 2, frame.center().y() - l.window.height() / 2,
                        l.window.width(), l.window.height());
    // The shadow (black at 28 %, radius 5, 2 down) as a few widening translucent layers.
    for (int i = 5; i >= 1; --i) {
        QPainterPath layer;
        layer.addRoundedRect(window.translated(0, 2).adjusted(-i, -i, i, i), l.windowRadius + i, l.windowRadius + i);
        p.fillPath(layer, QColor(0, 0, 0, int(255 * 0.28 / 5 * (6 - i) / 3)));
    }
    QPainterPath body;
    body.addRoundedRect(window, l.windowRadius, l.windowRadius);
    p.fillPath(body, palette().color(QPalette::Window));
    const QColor lights[] = {QColor(255, 95, 87, 204), QColor(254, 188, 46, 204), QColor(40, 200, 64, 204)};
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(lights[i]);
        p.drawEllipse(QRectF(window.left() + 5 + i * 7, window.top() + 5, 4, 4));
    }
    p.setClipping(false);
    p.setPen(QPen(Theme::hairline(this), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// MARK: capture pane

std::optional<QString> CaptureSettingsPane::toggleKey(const QString& text) {
    const QList<uint> characters = text.toUpper().toUcs4();
    for (auto it = characters.rbegin(); it != characters.rend(); ++it)
        if (QChar::isLetterOrNumber(char32_t(*it))) return QString::fromUcs4(reinterpret_cast<const char32_t*>(&*it), 1);
    return std::nullopt;
}

QString CaptureSettingsPane::formatTitle(CaptureImageFormat format, bool current) {
    const std::vector<CaptureImageFormat> supported = CaptureImageFormat::supported();
    const bool writable = std::find(supported.begin(), supported.end(), format) != supported.end();
    return checked(utf8(format.label()) + (writable ? QString() : QStringLiteral(" (이 컴퓨터에서는 PNG로 저장)")),
                   current);
}

CaptureSettingsPane::CaptureSettingsPane(CaptureSettingsView& view) : view_(view) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    SettingsStore& store = view_.store();
    auto bind = [this, &store](SettingsCard* card, const QString& text, bool CapturePreferences::*field) {
        QCheckBox* box = checkBox(text);
        connect(box, &QCheckBox::clicked, this, [&store, field](bool on) {
            store.update([field, on](CapturePreferences& p) { p.*field = on; });
        });
        toggles_.emplace_back(box, field);
        if (card) card->addRow(box);
        return box;
    };

    auto* basic = new SettingsCard(QStringLiteral("기본 캡처"));
    format_ = menuControl(QString());
    basic->addRow(settingRow(QStringLiteral("이미지 형식"), format_));
    bind(basic, QStringLiteral("커서 포함"), &CapturePreferences::cursor);
    bind(basic, QStringLiteral("영역 선택 동안 화면 멈춤"), &CapturePreferences::freeze);
    bind(basic, QStringLiteral("전체 화면 캡처 시 화면마다 따로 저장"), &CapturePreferences::allDisplays);
    timer_ = new Stepper;
    timer_->label = [](long value) { return QStringLiteral("타이머 %1초").arg(value); };
    timer_->stepped = [&store](int steps) {
        store.update([steps](CapturePreferences& p) { p.timer = std::clamp<int64_t>(p.timer + steps, 1, 10); });
    };
    basic->addRow(hbox({timer_}));
    basic->addRow(divider());
    bind(basic, QStringLiteral("스크린샷에 브리스클릿 캡처 창 포함"), &CapturePreferences::includeOwnApp);
    bind(basic, QStringLiteral("바탕화면 아이콘 숨기기"), &CapturePreferences::hideDesktopIcons);
    bind(basic, QStringLiteral("바탕화면 위젯 숨기기"), &CapturePreferences::hideWidgets);
    // The subject is lifted with the computer's own image tools, so the choice applies here too.
    bind(basic, QStringLiteral("피사체 추출 시 피사체에 맞춰 자르기"), &CapturePreferences::cutoutAutoCrop);
    column->addWidget(basic);

    auto* overlay = new SettingsCard(QStringLiteral("선택 오버레이 및 감지"));
    bind(overlay, QStringLiteral("선택 영역 바깥 어둡게"), &CapturePreferences::showSelectionOverlay);
    QCheckBox* windows = bind(nullptr, QStringLiteral("포인터 아래 창 자동 표시"), &CapturePreferences::autoDetectWindows);
    overlay->addRow(hbox({windows, help(QStringLiteral("켜면 영역 모드에서도 창을 강조해요. 클릭하면 창, 끌면 영역을 찍어요."))}, 6));
    detectElements_ = bind(nullptr, QStringLiteral("버튼·메뉴 같은 세부 요소도 감지"), &CapturePreferences::detectElements);
    connect(detectElements_, &QCheckBox::clicked, this, [this](bool on) {
        if (on) probeAccessibility();
    });
    auto* access = new QPushButton(QStringLiteral("손쉬운 사용 허용"));
    access_ = access;
    connect(access, &QPushButton::clicked, this, [this] {
        // The same request as the permissions pane's: switch the bus on, else open the desktop's page.
        view_.permissions().requestAccessibility();
        probeAccessibility();
    });
    overlay->addRow(hbox({detectElements_, access}, 8));
    toggleKey_ = new QLineEdit;
    toggleKey_->setPlaceholderText(QStringLiteral("A"));
    toggleKey_->setFixedWidth(44);
    connect(toggleKey_, &QLineEdit::textEdited, this, [this, &store](const QString& text) {
        if (std::optional<QString> key = toggleKey(text))
            store.update([&key](CapturePreferences& p) { p.windowToggleKey = key->toStdString(); });
        // The field shows the stored key, also when the text gave none.
        const QString stored = QString::fromStdString(store.preferences().windowToggleKey);
        if (toggleKey_->text() != stored) toggleKey_->setText(stored);
    });
    overlay->addRow(hbox({new QLabel(QStringLiteral("창 선택 전환 키")), toggleKey_}));
    sizeUnit_ = new Segmented({QStringLiteral("포인트"), QStringLiteral("픽셀")});
    sizeUnit_->chosen = [&store](int index) {
        store.update([index](CapturePreferences& p) { p.sizeInPixels = index == 1; });
    };
    overlay->addRow(settingRow(QStringLiteral("크기 표시 단위"), sizeUnit_));
    column->addWidget(overlay);

    auto* magnifier = new SettingsCard(QStringLiteral("돋보기"),
                                       QStringLiteral("선택 화면에서 Ctrl + 스크롤로 켜고 배율을 바꿔요. C를 누르면 색 값을 복사해요."));
    bind(magnifier, QStringLiteral("처음부터 돋보기 표시"), &CapturePreferences::magnifierByDefault);
    bind(magnifier, QStringLiteral("확대 방향 반대로"), &CapturePreferences::magnifierInverted);
    bind(magnifier, QStringLiteral("색 패널 표시"), &CapturePreferences::magnifierColorPanel);
    magnifierSize_ = new Segmented({QStringLiteral("작게"), QStringLiteral("중간"), QStringLiteral("크게")});
    magnifierSize_->chosen = [&store](int index) {
        static constexpr int64_t sizes[] = {128, 160, 200};
        store.update([index](CapturePreferences& p) { p.magnifierSize = sizes[index]; });
    };
    magnifier->addRow(settingRow(QStringLiteral("돋보기 크기"), magnifierSize_));
    column->addWidget(magnifier);

    auto* windowCard = new SettingsCard(QStringLiteral("창 캡처 및 배경"));
    bind(windowCard, QStringLiteral("창 그림자 포함"), &CapturePreferences::shadows);
    auto* backdropRow = new QWidget;
    backdropRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);  // the sketch at the trailing edge
    auto* backdropLayout = new QHBoxLayout(backdropRow);
    backdropLayout->setContentsMargins(0, 0, 0, 0);
    backdropLayout->setSpacing(16);
    auto* controls = new QWidget;
    auto* controlColumn = new QVBoxLayout(controls);
    controlColumn->setContentsMargins(0, 0, 0, 0);
    controlColumn->setSpacing(10);
    style_ = new Segmented({QStringLiteral("투명"), QStringLiteral("단색"), QStringLiteral("그라디언트"),
                            QStringLiteral("바탕화면")});
    style_->chosen = [&store](int index) {
        store.update([index](CapturePreferences& p) { p.windowBackdrop.style = WindowBackdrop::allStyles[size_t(index)]; });
    };
    controlColumn->addWidget(settingRow(QStringLiteral("배경"), style_));
    auto* well = new ColorWell;
    color_ = well;
    connect(well, &QToolButton::clicked, this, [this] { openColorDialog(); });
    colorRow_ = hbox({new QLabel(QStringLiteral("배경 색")), well});
    controlColumn->addWidget(colorRow_);
    swatches_ = new QWidget;
    auto* grid = new QGridLayout(swatches_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(2);  // 6 points between the 24-point faces, whose rings take 2 each
    grid->setVerticalSpacing(2);
    for (size_t i = 0; i < backdropGradients.size(); ++i) {
        auto* swatch = new GradientSwatch(i, swatches_);
        connect(swatch, &QAbstractButton::clicked, this, [&store, i] {
            store.update([i](CapturePreferences& p) { p.windowBackdrop.gradientIndex = int64_t(i); });
        });
        grid->addWidget(swatch, int(i / 8), int(i % 8));
        swatchButtons_.push_back(swatch);
    }
    controlColumn->addWidget(swatches_, 0, Qt::AlignHCenter);
    padding_ = new Stepper;
    padding_->label = [](long value) { return QStringLiteral("여백 %1pt").arg(value); };
    padding_->stepped = [&store](int steps) {
        store.update([steps](CapturePreferences& p) {
            p.windowBackdrop.padding = std::clamp(p.windowBackdrop.padding + 8.0 * steps, 0.0, 160.0);
        });
    };
    corner_ = new Stepper;
    corner_->label = [](long value) { return QStringLiteral("모서리 %1pt").arg(value); };
    corner_->stepped = [&store](int steps) {
        store.update([steps](CapturePreferences& p) {
            p.windowBackdrop.cornerRadius = std::clamp(p.windowBackdrop.cornerRadius + 2.0 * steps, 0.0, 40.0);
        });
    };
    steppers_ = hbox({padding_, corner_}, 8);
    controlColumn->addWidget(steppers_);
    backdropLayout->addWidget(controls, 0, Qt::AlignTop);
    backdropLayout->addStretch(1);
    backdropLayout->addSpacing(8);
    preview_ = new WindowBackdropPreview;
    backdropLayout->addWidget(preview_, 0, Qt::AlignTop);
    windowCard->addRow(backdropRow);
    column->addWidget(windowCard);
    probeAccessibility();
}

QCheckBox* CaptureSettingsPane::toggle(const QString& text) const {
    for (const auto& [box, field] : toggles_)
        if (box->text() == text) return box;
    return nullptr;
}

void CaptureSettingsPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    probeAccessibility();
}

void CaptureSettingsPane::probeAccessibility() {
    // Only element detection needs to know, and the bus may take a moment to answer.
    if (probing_ || !view_.store().preferences().detectElements) return;
    probing_ = true;
    QPointer<CaptureSettingsPane> self(this);
    Permissions* permissions = &view_.permissions();
    auto read = [self, permissions] {
        const bool trusted = permissions->accessibilityTrusted();
        auto apply = [self, trusted] {
            if (!self) return;
            self->probing_ = false;
            self->accessibility_ = trusted;
            self->reload();
        };
        if (QCoreApplication* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, apply);
    };
    if (view_.services().background)
        view_.services().background->post(read);
    else
        read();
}

void CaptureSettingsPane::pickColor(const QColor& color) {
    if (!color.isValid()) return;
    const QColor rgb = color.toRgb();  // the sRGB form of any colour the dialog gives
    if (!rgb.isValid()) return;
    SettingsStore& store = view_.store();
    const double red = rgb.redF(), green = rgb.greenF(), blue = rgb.blueF();
    store.update([red](CapturePreferences& p) { p.windowBackdrop.red = red; });
    store.update([green](CapturePreferences& p) { p.windowBackdrop.green = green; });
    store.update([blue](CapturePreferences& p) { p.windowBackdrop.blue = blue; });
}

void CaptureSettingsPane::openColorDialog() {
    const WindowBackdrop& b = view_.store().preferences().windowBackdrop;
    auto* dialog = new QColorDialog(QColor::fromRgbF(float(std::clamp(b.red, 0.0, 1.0)), float(std::clamp(b.green, 0.0, 1.0)),
                                                     float(std::clamp(b.blue, 0.0, 1.0))),
                                    this);
    dialog->setWindowTitle(QStringLiteral("배경 색"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& color) { pickColor(color); });
    dialog->open();
}

void CaptureSettingsPane::reload() {
    const CapturePreferences& prefs = view_.store().preferences();
    const CaptureImageFormat current = CaptureImageFormat::fromRawValue(prefs.format).value_or(CaptureImageFormat::png);
    format_->setText(utf8(current.label()));
    std::vector<std::pair<QString, std::function<void()>>> items;
    for (CaptureImageFormat format : CaptureImageFormat::allCases()) {
        const std::string raw(format.rawValue());
        items.emplace_back(formatTitle(format, format == current && prefs.format == raw), [this, raw] {
            view_.store().update([&raw](CapturePreferences& p) { p.format = raw; });
        });
    }
    format_->setItems(items);

    for (const auto& [box, field] : toggles_) {
        const QSignalBlocker block(box);
        box->setChecked(prefs.*field);
    }
    timer_->showValue(long(prefs.timer), 1, 10);
    detectElements_->setEnabled(prefs.autoDetectWindows);
    access_->setVisible(prefs.detectElements && accessibility_ == false);
    const QString key = QString::fromStdString(prefs.windowToggleKey);
    if (toggleKey_->text() != key) toggleKey_->setText(key);
    sizeUnit_->setCurrent(prefs.sizeInPixels ? 1 : 0);
    magnifierSize_->setCurrent(prefs.magnifierSize == 128 ? 0 : prefs.magnifierSize == 160 ? 1 : prefs.magnifierSize == 200 ? 2 : -1);

    const WindowBackdrop& b = prefs.windowBackdrop;
    style_->setCurrent(int(b.style));
    colorRow_->setVisible(b.style == Style::solid);
    static_cast<ColorWell*>(color_)->setColor(WindowBackdropPreview::layout({Style::solid, 0, 0, b.red, b.green, b.blue, 0}).start);
    swatches_->setVisible(b.style == Style::gradient);
    for (size_t i = 0; i < swatchButtons_.size(); ++i) {
        swatchButtons_[i]->setChecked(b.gradientIndex == int64_t(i));
        swatchButtons_[i]->update();
    }
    steppers_->setVisible(b.style != Style::transparent);
    padding_->showValue(long(b.padding), 0, 160);
    corner_->showValue(long(b.cornerRadius), 0, 40);
    preview_->setBackdrop(b);
}

}  // namespace capture::app
