// The options of one annotation kind, built from PropertyBar::controls: each control reads the
// style the bar shows and writes through the model, so it edits the selected items (one undo step
// per key) and, as the preferences say, the tool's own style.
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "BriskletCapture/Editor/EditorPanels/ColorControl.h"
#include "BriskletCapture/Editor/EditorPanels/EditorPropertyBar.h"
#include "BriskletCapture/Editor/EditorPanels/PanelWidgets.h"
#include "BriskletCapture/Editor/EditorPanels/StampPicker.h"
#include "BriskletCapture/Editor/EditorPanels/StepSlider.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Editor/PanelBindings.h"

namespace capture::app {

namespace PB = PropertyBar;
using PanelWidgets::Item;

namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedHeight(18);
    // A plain line draws in the text colour: a separator is a hairline.
    Theme::tint(line, QPalette::WindowText, [](const QPalette& p) { return Theme::hairline(p); });
    return line;
}

// A preset dot of the width control: a pill whose dot grows with the preset.
class WidthDot : public HoverPillButton {
public:
    WidthDot(int index, double preset, QWidget* parent) : HoverPillButton({}, {}, parent), index_(index) {
        setCornerRadius(5);
        setPadding(QMargins(0, 0, 0, 0));
        setFixedSize(18, 18);
        setToolTip(QStringLiteral("굵기 %1pt").arg(qlonglong(std::llround(preset))));
        setAccessibleName(toolTip());
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        HoverPillButton::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = isActive() ? Theme::accent() : Theme::primary(this);
        if (!isActive()) c.setAlphaF(0.45f);
        const double d = 4 + 3 * index_;
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(width() / 2.0 - d / 2, height() / 2.0 - d / 2, d, d));
    }

private:
    int index_;
};

template <class E>
int indexOf(E value) {
    return int(value);
}

}  // namespace

QWidget* EditorPropertyBar::buildControls() {
    auto* box = new QWidget(section_);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    EditorModel* m = model_.get();
    const SettingsBox<EditorPreferences> prefs = m->preferencesBox();
    auto add = [&](const PanelWidgets::Built& built) {
        row->addWidget(built.widget);
        addRefresh(built.refresh);
    };
    auto styleCheck = [&](const QString& title, bool AnnotationStyle::*field, const std::string& key) {
        auto binding = styleBinding(*m, field, key);
        return PanelWidgets::checkBox(title, [binding] { return binding.get(); }, [binding](bool v) { binding.set(v); },
                                      box);
    };
    auto styleSlider = [&](const PB::ControlSpec& c, double AnnotationStyle::*field) {
        auto binding = styleBinding(*m, field, c.key);
        auto* s = new StepSlider(QString::fromStdString(c.title), [binding] { return binding.get(); },
                                 [binding](double v) { binding.set(v); }, c.lo, c.hi, int(c.width), c.format, *m, box);
        row->addWidget(s);
        addRefresh([s] { s->refresh(); });
    };
    auto colour = [&](const QString& title, std::function<RGBA()> get, std::function<void(RGBA)> set, bool inlined) {
        auto* control = new ColorControl(title, std::move(get), std::move(set), inlined, prefs, box);
        row->addWidget(control);
        addRefresh([control] { control->refresh(); });
    };
    // A picker of an enumeration field of the style.
    auto enumPicker = [&]<class E>(const PB::ControlSpec& c, E AnnotationStyle::*field, const std::vector<Item>& items,
                                   bool segmentedStyle, bool hideTitle, const QString& accessible) {
        auto binding = styleBinding(*m, field, c.key);
        auto get = [binding] { return indexOf(binding.get()); };
        auto set = [binding](int i) { binding.set(E(i)); };
        add(segmentedStyle ? PanelWidgets::segmented(accessible, items, get, set, box)
                           : PanelWidgets::menu(QString::fromStdString(c.title), hideTitle, items, get, set, box));
    };

    for (const PB::ControlSpec& c : specs_) {
        const QString title = QString::fromStdString(c.title);
        switch (c.control) {
        case PB::Control::color:
            colour(title, [m] { return m->currentStyle().color; },
                   [m](RGBA v) { m->editStyle("color", [v](AnnotationStyle& s) { s.color = v; }); }, true);
            break;
        case PB::Control::width: {
            auto* group = new QWidget(box);
            auto* dots = new QHBoxLayout(group);
            dots->setContentsMargins(0, 0, 0, 0);
            dots->setSpacing(3);
            for (int i = 0; i < 3; ++i) {
                const double preset = PB::kWidthPresets[i];
                auto* dot = new WidthDot(i, preset, group);
                connect(dot, &QAbstractButton::clicked, dot,
                        [m, preset] { m->editStyle("width", [preset](AnnotationStyle& s) { s.width = preset; }); });
                dots->addWidget(dot);
                addRefresh([dot, m, preset] { dot->setActive(PB::widthPresetSelected(m->currentStyle().width, preset)); });
            }
            row->addWidget(group);
            styleSlider(c, &AnnotationStyle::width);
            break;
        }
        case PB::Control::dashed:
            add(styleCheck(title, &AnnotationStyle::dashed, c.key));
            break;
        case PB::Control::hasFill:
            add(PanelWidgets::checkBox(title, [m] { return PB::hasFill(*m); },
                                       [this, m](bool on) { PB::setHasFill(*m, savedFill_, on); }, box));
            break;
        case PB::Control::fillColor:
            colour(title, [this, m] { return PB::fillColor(*m, savedFill_); },
                   [this, m](RGBA v) { PB::setFillColor(*m, savedFill_, v); }, false);
            break;
        case PB::Control::filledColor:
            colour(title,
                   [m] {
                       const AnnotationStyle s = m->currentStyle();
                       return s.fill ? *s.fill : s.color;
                   },
                   [m](RGBA v) {
                       m->editStyle("fill", [v](AnnotationStyle& s) {
                           s.fill = v;
                           s.width = 0;
                       });
                   },
                   true);
            break;
        case PB::Control::cornerRadius:
            styleSlider(c, &AnnotationStyle::cornerRadius);
            break;
        case PB::Control::arrowShape:
            add(PanelWidgets::segmented(
                QStringLiteral("화살표 모양"),
                {{{}, "arrow.up.right", QStringLiteral("직선")},
                 {{}, "arrow.turn.up.right", QStringLiteral("오른쪽 곡선")},
                 {{}, "arrow.turn.up.left", QStringLiteral("왼쪽 곡선")}},
                [m] { return indexOf(PB::arrowShape(*m)); }, [m](int i) { PB::setArrowShape(*m, ArrowShape(i)); }, box));
            break;
        case PB::Control::arrowStyle:
            enumPicker(c, &AnnotationStyle::arrowStyle,
                       {{QStringLiteral("기본")}, {QStringLiteral("가늘어지는")}, {QStringLiteral("외곽선")}}, false, false,
                       title);
            break;
        case PB::Control::doubleHead:
            add(styleCheck(title, &AnnotationStyle::doubleHead, c.key));
            break;
        case PB::Control::highlighterSize:
            styleSlider(c, &AnnotationStyle::width);
            break;
        case PB::Control::textFit:
            add(PanelWidgets::checkBox(
                title, [m] { return m->prefs().highlighterTextFit; },
                [m](bool on) {
                    m->updatePreferences([on](EditorPreferences& p) { p.highlighterTextFit = on; });
                    if (on) m->prepareTextWords();
                },
                box));
            break;
        case PB::Control::textStyle:
            enumPicker(c, &AnnotationStyle::textStyle,
                       {{QStringLiteral("글자")}, {QStringLiteral("라벨")}, {QStringLiteral("말풍선")}}, true, true, title);
            break;
        case PB::Control::font:
            enumPicker(c, &AnnotationStyle::fontDesign,
                       {{QStringLiteral("기본")}, {QStringLiteral("둥근")}, {QStringLiteral("명조")}, {QStringLiteral("고정폭")}},
                       false, true, title);
            break;
        case PB::Control::fontSize:
            styleSlider(c, &AnnotationStyle::fontSize);
            break;
        case PB::Control::bold:
            add(styleCheck(title, &AnnotationStyle::bold, c.key));
            break;
        case PB::Control::textBackground:
            colour(title,
                   [m] {
                       const AnnotationStyle s = m->currentStyle();
                       return s.fill ? *s.fill : RGBA::white;
                   },
                   [m](RGBA v) { m->editStyle("fill", [v](AnnotationStyle& s) { s.fill = v; }); }, false);
            break;
        case PB::Control::align:
            enumPicker(c, &AnnotationStyle::align,
                       {{{}, "text.alignleft", QStringLiteral("왼쪽")},
                        {{}, "text.aligncenter", QStringLiteral("가운데")},
                        {{}, "text.alignright", QStringLiteral("오른쪽")}},
                       true, true, QStringLiteral("정렬"));
            break;
        case PB::Control::nextNumber:
            row->addWidget(PanelWidgets::secondaryLabel(title, box));
            break;
        case PB::Control::blurStyle:
            enumPicker(c, &AnnotationStyle::blurStyle,
                       {{QStringLiteral("픽셀화")}, {QStringLiteral("흐림")}, {QString::fromUtf8(PB::kHexagonLabel)},
                        {QStringLiteral("결정")}, {QStringLiteral("점묘")}, {QStringLiteral("망점")},
                        {QStringLiteral("검게 칠하기")}},
                       false, false, title);
            break;
        case PB::Control::strength:
            styleSlider(c, &AnnotationStyle::strength);
            break;
        case PB::Control::redaction: {
            row->addWidget(divider(box));
            row->addWidget(PanelWidgets::secondaryLabel(title, box));
            const std::pair<const char*, EditorModel::RedactTarget> targets[] = {
                {"개인 정보", EditorModel::RedactTarget::text},
                {"얼굴", EditorModel::RedactTarget::faces},
                {"사람", EditorModel::RedactTarget::people},
            };
            for (const auto& [label, target] : targets) {
                auto* b = new QPushButton(QString::fromUtf8(label), box);
                if (target == EditorModel::RedactTarget::text)
                    b->setToolTip(QStringLiteral("이메일·전화·카드·비밀번호·토큰을 찾아 가려요"));
                connect(b, &QPushButton::clicked, b, [m, target = target] { m->redact({target}); });
                row->addWidget(b);
            }
            break;
        }
        case PB::Control::spotlightDim: {
            auto binding = docBinding(*m, &AnnotationDocument::spotlightDim, c.key);
            auto* s = new StepSlider(title, [binding] { return binding.get(); }, [binding](double v) { binding.set(v); },
                                     c.lo, c.hi, int(c.width), c.format, *m, box);
            row->addWidget(s);
            addRefresh([s] { s->refresh(); });
            break;
        }
        case PB::Control::spotShape:
            enumPicker(c, &AnnotationStyle::spotShape,
                       {{{}, "rectangle", QStringLiteral("사각형")}, {{}, "circle", QStringLiteral("원")}}, true, true,
                       QStringLiteral("모양"));
            break;
        case PB::Control::border:
            add(styleCheck(title, &AnnotationStyle::border, c.key));
            break;
        case PB::Control::stampButton: {
            auto* b = new QToolButton(box);
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            SymbolIcons::setIcon(b, "seal", 14, [](const QPalette& p) { return Theme::primary(p); });
            b->setText(title);
            // An emoji title in colour, like its tile.
            QFont font = b->font();
            font.setFamilies({font.family(), QStringLiteral("Noto Color Emoji")});
            b->setFont(font);
            b->setObjectName(QStringLiteral("stampButton"));
            connect(b, &QToolButton::clicked, this, [this] { setShowingStamps(!showingStamps()); });
            stampButton_ = b;
            row->addWidget(b);
            break;
        }
        case PB::Control::sticker: {
            auto built = styleCheck(title, &AnnotationStyle::sticker, c.key);
            built.widget->setToolTip(QStringLiteral("흰 테두리와 그림자"));
            add(built);
            break;
        }
        case PB::Control::opacity:
            styleSlider(c, &AnnotationStyle::opacity);
            break;
        }
    }
    return box;
}

}  // namespace capture::app
