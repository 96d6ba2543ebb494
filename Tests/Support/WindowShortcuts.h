#pragma once
// Every key binding of a window: the shortcuts of its actions (those of its widgets and of the
// menus of its menu bars, shared menus included) and its QShortcut objects. Qt finds two enabled
// bindings of one key in one window ambiguous and fires neither, so a key bound twice is silent.

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QWidget>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace capture::test {

// Key text → who binds it ("action 실행 취소", "shortcut in VideoPlayBar").
inline std::map<QString, std::vector<QString>> windowBindings(QWidget* window) {
    std::map<QString, std::vector<QString>> keys;
    std::set<const QObject*> seen;
    auto addAction = [&](QAction* a, auto& self) -> void {
        if (!a || !seen.insert(a).second) return;
        for (const QKeySequence& k : a->shortcuts())
            if (!k.isEmpty() && a->shortcutContext() != Qt::WidgetShortcut)
                keys[k.toString(QKeySequence::PortableText)].push_back("action " + a->text().section('\t', 0, 0));
        if (QMenu* m = a->menu())
            for (QAction* inner : m->actions()) self(inner, self);
    };
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        // A popup menu is a window of its own, shown only while open; its actions are reached
        // through the menu bar that owns it.
        if (qobject_cast<QMenu*>(w) && w != window) continue;
        for (QAction* a : w->actions()) addAction(a, addAction);
    }
    for (QAction* a : window->findChildren<QAction*>()) {
        if (auto* owner = qobject_cast<QMenu*>(a->parent()); owner && !seen.count(a)) continue;  // a closed popup's
        addAction(a, addAction);
    }
    for (QShortcut* s : window->findChildren<QShortcut*>())
        for (const QKeySequence& k : s->keys())
            if (!k.isEmpty() && s->context() != Qt::WidgetShortcut)
                keys[k.toString(QKeySequence::PortableText)].push_back(
                    QStringLiteral("shortcut in ") + (s->parent() ? s->parent()->metaObject()->className() : "?"));
    return keys;
}

// The keys bound more than once, each with its bindings, as one readable line per key.
inline std::vector<std::string> duplicateBindings(QWidget* window) {
    std::vector<std::string> lines;
    for (const auto& [key, who] : windowBindings(window)) {
        if (who.size() < 2) continue;
        QString line = key + ":";
        for (const QString& w : who) line += " [" + w + "]";
        lines.push_back(line.toStdString());
    }
    return lines;
}

}  // namespace capture::test
