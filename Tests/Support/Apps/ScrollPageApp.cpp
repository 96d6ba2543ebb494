// Another application for the scrolling-capture tests: a window showing a long page of numbered
// rows, 40 pixels each, that the wheel scrolls by 80 pixels a notch. Every pixel row of the page
// names itself in its colours: in the left third red is 20 + 3 × the row's number and green
// 230 − 3 × it, and blue is 60 + 2 × the pixel row within the row. The other thirds carry the same
// values in other channels, so rows differ across their width too.
//
//   scroll-page-app            (prints "ready" once the window is on the screen)
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRows = 60, kRowHeight = 40, kNotch = 80;

class Page : public QWidget {
public:
    Page() {
        setWindowTitle(QStringLiteral("Scroll Page"));
        setFixedSize(400, 500);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int third = width() / 3;
        for (int y = 0; y < height(); ++y) {
            const int pageRow = offset_ + y;
            const int row = pageRow / kRowHeight, inner = pageRow % kRowHeight;
            const int r = 20 + 3 * row, g = 230 - 3 * row, b = 60 + 2 * inner;
            p.fillRect(0, y, third, 1, QColor(r, g, b));
            p.fillRect(third, y, third, 1, QColor(g, b, r));
            p.fillRect(2 * third, y, width() - 2 * third, 1, QColor(b, r, g));
        }
    }
    void wheelEvent(QWheelEvent* event) override {
        const int notches = event->angleDelta().y() / 120;
        offset_ = std::clamp(offset_ - notches * kNotch, 0, kRows * kRowHeight - height());
        update();
        event->accept();
    }

private:
    int offset_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Page page;
    page.move(120, 140);
    page.show();
    QTimer::singleShot(300, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return app.exec();
}
