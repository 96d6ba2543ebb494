#include "BriskletCapture/Services/LegibilityCensus.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTextEdit>

#ifdef BRISKLET_TEST_HOOKS
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QScrollBar>
#include <QTimer>
#endif

#include "BriskletCapture/Editor/EditorPanels/ColorControl.h"
#include "BriskletCapture/Widgets/StyledButtons.h"

namespace capture::app::LegibilityCensus {

namespace {

// Where `w` shows in `window`, or nothing when part of it is scrolled or covered: a text half
// scrolled away may show only its padding.
QRect shown(QWidget* w, QWidget* window) {
    const QRegion visible = w->visibleRegion();
    if (visible.isEmpty() || visible.boundingRect() != w->rect() || visible.rectCount() != 1) return {};
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size()).intersected(window->rect());
}

// A control with something to show: a button with a text or an icon, a menu, a slider, a field
// with a text or a hint. An empty field or a bare check box is rightly one colour inside.
bool showsSomething(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return !b->text().isEmpty() || !b->icon().isNull();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return !e->text().isEmpty() || !e->placeholderText().isEmpty();
    return qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QAbstractSpinBox*>(w);
}

std::string describe(QWidget* w, const QString& text) {
    return std::string(w->metaObject()->className()) + " \"" + text.left(40).toStdString() + "\"";
}

QString shownText(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->pixmap().isNull() ? label->text() : QString();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    return {};
}

}  // namespace

bool colourSwatch(QWidget* w) {
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!button || !button->text().isEmpty()) return false;
    for (QWidget* at = w->parentWidget(); at; at = at->parentWidget())
        if (qobject_cast<ColorControl*>(at)) return true;
    return false;
}

bool keyboardControl(QWidget* w, QWidget* window) {
    if (qobject_cast<QScrollBar*>(w)) return false;
    // Worked only by dragging (a file dragged out to another application): its keys are the
    // window's copy and save commands.
    if (w->property("pointerOnly").toBool()) return false;
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        if (((b->group() && b->group()->exclusive()) || b->autoExclusive()) && b->isCheckable() &&
            !b->isChecked())
            return false;
    const bool kind = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                      qobject_cast<QAbstractSlider*>(w) || qobject_cast<QLineEdit*>(w) ||
                      qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTextEdit*>(w) ||
                      qobject_cast<QPlainTextEdit*>(w);
    if (!kind) return false;
    for (QWidget* at = w->parentWidget(); at && at != window; at = at->parentWidget())
        if (qobject_cast<QAbstractSpinBox*>(at) || qobject_cast<QComboBox*>(at) ||
            qobject_cast<QTabBar*>(at) || qobject_cast<QAbstractItemView*>(at))
            return false;
    return true;
}

std::string describe(QWidget* w) {
    std::string name = w->metaObject()->className();
    QString label = w->accessibleName();
    if (label.isEmpty())
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            label = b->text().isEmpty() ? b->toolTip() : b->text();
    if (label.isEmpty()) label = w->objectName();
    return name + " \"" + label.toStdString() + "\"";
}

std::vector<Entry> take(QWidget* window, const std::function<bool(QWidget*)>& exempt) {
    std::vector<Entry> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisibleTo(window) || colourSwatch(w) || (exempt && exempt(w))) continue;
        const QRect visible = shown(w, window);
        // The whole control, or nothing when the window cuts part of it away.
        const QRect whole = visible.size() == w->size() ? visible : QRect();
        const QString text = shownText(w);
        auto* painted = dynamic_cast<StyledButton*>(w);
        if (w->isEnabled() && !text.trimmed().isEmpty() && !(painted ? whole : visible).isEmpty()) {
            QRect area = visible;
            if (painted) {
                // Its label is measured inside its padding, on its own fill rather than on the
                // window around its rounded corners.
                area = whole.marginsRemoved(painted->padding());
            } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
                QStyleOptionButton option;
                option.initFrom(box);
                option.text = box->text();
                const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
                area = QRect(w->mapTo(window, contents.topLeft()), contents.size()).intersected(window->rect());
            } else if (qobject_cast<QAbstractButton*>(w) && !qobject_cast<QRadioButton*>(w) && !whole.isEmpty()) {
                // Inside its frame: the outline of a default button would pass for its ground.
                area = whole.adjusted(3, 3, -3, -3);
            }
            if (area.width() >= 4 && area.height() >= 4)
                out.push_back({Entry::Kind::text, describe(w, text), area, whole});
        }
        if (!showsSomething(w) || whole.width() < 12 || whole.height() < 12) continue;
        out.push_back({Entry::Kind::block, describe(w, w->accessibleName().isEmpty() ? text : w->accessibleName()),
                       whole.adjusted(3, 3, -3, -3), whole});
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && w->isEnabled() && !combo->currentText().isEmpty()) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            const QRect field =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            out.push_back({Entry::Kind::text, describe(w, combo->currentText()),
                           QRect(whole.topLeft() + field.topLeft(), field.size()), whole});
        }
    }
    return out;
}

#ifdef BRISKLET_TEST_HOOKS

namespace {

QJsonArray rect(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

// What the keyboard reaches in `window`: each control shown whole that the user may work now,
// whether Tab stops at it, and the widget that holds the focus.
QJsonObject keyboard(QWidget* window) {
    QJsonArray controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isEnabled() || !w->isVisibleTo(window) ||
            !keyboardControl(w, window))
            continue;
        const QRect whole = shown(w, window);
        if (whole.size() != w->size()) continue;
        const QWidget* stop = w->focusProxy() ? w->focusProxy() : w;
        controls.append(QJsonObject{{"what", QString::fromStdString(LegibilityCensus::describe(w))},
                                    {"whole", rect(whole)},
                                    {"stop", bool(stop->focusPolicy() & Qt::TabFocus)}});
    }
    QJsonObject out{{"controls", controls}};
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() == window)
        out.insert("focus",
                   QJsonObject{{"what", QString::fromStdString(LegibilityCensus::describe(focus))},
                               {"whole", rect(QRect(focus->mapTo(window, QPoint(0, 0)), focus->size()))},
                               {"active", window->isActiveWindow()}});
    return out;
}

// Where the keyboard's focus is in `window`: which widget (an id that stays the same while it
// lives), what it is, where it stands in the window and whether it shows whole there, and how far
// each scroll view of the window is scrolled (a ring tells from a scroll only at the same offsets).
QJsonValue focusOf(QWidget* window) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != window) return QJsonValue();
    QJsonArray scrolled;
    for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>())
        if (area->isVisible())
            scrolled.append(QJsonArray{area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()});
    QString text = shownText(focus);
    if (text.isEmpty()) text = focus->accessibleName().isEmpty() ? focus->toolTip() : focus->accessibleName();
    return QJsonObject{{"id", QString::number(quintptr(focus), 16)},
                       {"what", QString::fromStdString(describe(focus, text))},
                       {"area", rect(QRect(focus->mapTo(window, QPoint(0, 0)), focus->size()))},
                       {"whole", shown(focus, window).size() == focus->size()},
                       {"scrolled", scrolled}};
}

QByteArray census() {
    QJsonArray windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowType() == Qt::ToolTip) continue;
        QJsonArray entries;
        for (const Entry& e : take(window))
            entries.append(QJsonObject{{"kind", e.kind == Entry::Kind::text ? "text" : "block"},
                                       {"what", QString::fromStdString(e.what)},
                                       {"area", rect(e.area)},
                                       {"whole", rect(e.whole)}});
        windows.append(QJsonObject{{"class", window->metaObject()->className()},
                                   {"name", window->objectName()},
                                   {"title", window->windowTitle()},
                                   {"frame", rect(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()))},
                                   {"entries", entries},
                                   {"keyboard", keyboard(window)},
                                   {"focus", focusOf(window)}});
    }
    return QJsonDocument(QJsonObject{{"windows", windows}}).toJson(QJsonDocument::Compact);
}

}  // namespace

void installHook(QObject* parent) {
    const QString path = qEnvironmentVariable("BRISKLET_TEST_CENSUS");
    if (path.isEmpty()) return;
    auto* timer = new QTimer(parent);
    QObject::connect(timer, &QTimer::timeout, timer, [path] {
        if (!QFile::exists(path + ".want")) return;
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(census());
            file.commit();
        }
        QFile::remove(path + ".want");
    });
    timer->start(25);
}

#endif

}  // namespace capture::app::LegibilityCensus
