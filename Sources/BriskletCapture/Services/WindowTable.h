#pragma once
// The application's own windows by id ("settings", "onboarding", "whatsnew", "shortcuts",
// "image:<path>", …): at most one window per id, brought to the front through one focusing call.
// The application counts as a regular one (with its windows in the task switcher) from the first
// focus until the last window of the table closes. A window leaves the table when it closes and
// is then destroyed. Main thread only.

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QScreen;

namespace capture::app {

class WindowTable : public QObject {
    Q_OBJECT
public:
    explicit WindowTable(QObject* parent = nullptr);
    ~WindowTable() override;

    // A top-level window of `size` titled `title` around `content`, centred on the primary screen.
    static QWidget* standardWindow(QWidget* content, QSize size, const QString& title);
    // Holds the top-level `window`'s size, and its minimum size, to the available area of
    // `screen` (the primary screen when null), less the window manager's frame, and centres it
    // there with its title bar on the screen: on a small or highly scaled screen every window of
    // ours opens whole and can be shrunk to the screen, its scroll areas taking what is left out.
    static void fitToScreen(QWidget* window, QScreen* screen = nullptr);

    // Enters the window under the id (a window already there is closed first) and takes it over.
    void enter(const std::string& id, QWidget* window);
    QWidget* window(const std::string& id) const;
    bool contains(const std::string& id) const { return window(id) != nullptr; }
    std::vector<std::string> ids() const;
    // Shows, raises and activates the window of the id; false when there is none.
    bool focus(const std::string& id);
    // Closes the window of the id; its entry leaves the table at once.
    void close(const std::string& id);
    bool hasVisibleWindows() const;

    // The activation policy: regular while the user works with one of our windows.
    bool regularPolicy() const { return regular_; }

    // Runs after a window has left the table, with its id.
    std::function<void(const std::string& id)> onClose;

signals:
    // Every window leaving the table, for each of the services sharing it.
    void windowClosed(const std::string& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void removeEntry(const std::string& id);

    std::map<std::string, QPointer<QWidget>> windows_;
    bool regular_ = false;
};

}  // namespace capture::app
