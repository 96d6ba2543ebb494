// A window with one push button and a line of text, for tests that read another application's
// accessibility tree. Once the window is shown and placed it prints one line to standard output:
//   ready <window x y w h> <button x y w h> <field x y w h>
// in Qt's global coordinates (top-left origin, device-independent pixels), then runs until killed.
// Accessibility must be switched on in its environment (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1).
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>

namespace {

void print(const QRect& r) {
    std::printf(" %d %d %d %d", r.x(), r.y(), r.width(), r.height());
}

QRect global(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("accessible-button");
    window.setFixedSize(400, 300);
    auto* button = new QPushButton("Press", &window);
    button->setGeometry(40, 50, 160, 40);
    auto* field = new QLineEdit(&window);
    field->setGeometry(40, 150, 300, 30);
    window.move(120, 140);
    window.show();

    // The window manager places and frames the window after it is first shown: report once the
    // window is exposed and its place has held still for a few polls.
    QTimer poll;
    QRect last;
    int steady = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QRect now = global(&window);
        bool exposed = window.windowHandle() && window.windowHandle()->isExposed();
        steady = (exposed && now == last) ? steady + 1 : 0;
        last = now;
        if (steady < 4) return;
        poll.stop();
        std::printf("ready");
        print(now);
        print(global(button));
        print(global(field));
        std::printf("\n");
        std::fflush(stdout);
    });
    poll.start(50);
    return app.exec();
}
