// The modal alert's answers when the user does not press a button: Escape and closing the alert
// answer the button the alert names for it (a confirmation whose escape must keep, not destroy).
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QAbstractButton>
#include <QTimer>
#include <functional>
#include <optional>

#include "BriskletCapture/Services/QtAlertPresenter.h"

using namespace capture::app;

namespace {

// Runs the alert and, once it shows, does `act` to it.
size_t answer(const Alert& alert, const std::function<void(QMessageBox*)>& act) {
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                poll.stop();
                act(box);
                return;
            }
    });
    poll.start();
    return QtAlertPresenter().runModal(alert);
}

void pressEscape(QMessageBox* box) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
}

}  // namespace

TEST(QtAlertPresenter, EscapeAndClosingAnswerTheNamedButtonOrElseTheLast) {
    struct Case {
        std::optional<size_t> escape;
        size_t expected;
    };
    for (const Case c : {Case{0, 0}, Case{std::nullopt, 1}}) {
        Alert alert{"녹화를 삭제할까요?", "지금까지 녹화한 내용이 저장되지 않아요.", {"유지", "삭제"}};
        alert.escapeButton = c.escape;
        EXPECT_EQ(answer(alert, pressEscape), c.expected);
        EXPECT_EQ(answer(alert, [](QMessageBox* box) { box->close(); }), c.expected);
    }
    Alert alert{"녹화를 다시 시작할까요?", "", {"유지", "다시 시작"}};
    alert.escapeButton = 0;
    const auto clickRestart = [](QMessageBox* box) {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "다시 시작") b->click();
    };
    EXPECT_EQ(answer(alert, clickRestart), 1u) << "the destructive button still confirms";
}
