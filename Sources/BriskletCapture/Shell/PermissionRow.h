#pragma once
// One permission as a row: a status symbol (a filled check in the accent colour when granted, an
// empty circle otherwise), the title (" (필수)" added when required) over a detail that wraps
// (a folder path instead stays on one line, cut in the middle when long), then at the trailing edge the
// status text and, only while not granted, the row's buttons. Shown by the first-run guide and the settings'
// permission pane.
//
//   auto* row = new PermissionRow(QStringLiteral("마이크"), QStringLiteral("녹화에 목소리 넣기"), false);
//   row->setState(QStringLiteral("허용 필요"), false);
//   row->setActions({{QStringLiteral("허용 요청"), [] { ... }}});

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QLabel;

namespace capture::app {

class PermissionRow : public QWidget {
public:
    struct Action {
        QString title;
        std::function<void()> run;
    };

    PermissionRow(const QString& title, const QString& detail, bool required, QWidget* parent = nullptr);

    void setDetail(const QString& detail);
    // A folder path as the detail: one line, cut in the middle when the row is narrow.
    void setPath(const QString& path);
    void setState(const QString& state, bool granted);
    // The buttons shown while the row is not granted, in order. Buttons whose titles are unchanged
    // are kept (only their actions are replaced), so a refresh never rebuilds a button under the
    // pointer.
    void setActions(std::vector<Action> actions);

    QString title() const;  // as shown, with " (필수)" when required
    QString detail() const;
    QString state() const;
    bool granted() const { return granted_; }
    bool required() const { return required_; }
    // The buttons on screen now: none while granted.
    std::vector<QAbstractButton*> visibleButtons() const;
    QAbstractButton* button(const QString& title) const;

private:
    class Detail;
    void updateSymbol();

    bool required_;
    bool granted_ = false;
    QLabel* symbol_;
    QLabel* title_;
    Detail* detail_;
    QLabel* state_;
    QWidget* buttonBox_;
    QHBoxLayout* buttonLayout_;
    std::vector<QAbstractButton*> buttons_;
    std::vector<Action> actions_;
};

}  // namespace capture::app
