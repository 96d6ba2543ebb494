#include "BriskletCapture/Services/QtAlertPresenter.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace capture::app {

size_t QtAlertPresenter::runModal(const Alert& alert) {
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("브리스클릿 캡처"));
    box.setText(QString::fromStdString(alert.message));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    box.setIcon(QMessageBox::NoIcon);
    std::vector<QAbstractButton*> buttons;
    for (size_t i = 0; i < alert.buttons.size(); ++i) {
        auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        buttons.push_back(box.addButton(QString::fromStdString(alert.buttons[i]), role));
    }
    if (buttons.empty()) buttons.push_back(box.addButton(QMessageBox::Ok));
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    const size_t escape = alert.escapeButton && *alert.escapeButton < buttons.size() ? *alert.escapeButton : buttons.size() - 1;
    box.setEscapeButton(buttons[escape]);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return i;
    return escape;
}

}  // namespace capture::app
