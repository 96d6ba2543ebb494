#pragma once
// Light and dark, checked on what a window paints: each text it shows is measured against the
// background right around it (the contrast ratio of the web's accessibility guidelines), and a
// window built in one look and switched to the other must paint as one built in the other, so
// nothing keeps a colour of the old look.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BriskletCapture/Widgets/Appearance.h"

namespace capture::test::AppearanceProbe {

inline double luminance(QColor c) {
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
inline double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The window as it paints now, one pixel a point.
inline QImage render(QWidget* window) {
    // No focus ring or text cursor: which window holds the focus is no part of its look.
    if (QWidget* focused = window->focusWidget()) focused->clearFocus();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (image.size() != window->size()) image = image.scaled(window->size());
    image.setDevicePixelRatio(1);
    return image;
}

// The part of `w`, in `window` coordinates, that shows its text.
inline QRect textArea(QWidget* w, QWidget* window) {
    QRect area = w->rect();
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        area = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    }
    // Only what shows whole: a text half scrolled away may show only its padding.
    const QRegion visible = w->visibleRegion();
    if (visible.isEmpty() || visible.boundingRect() != w->rect() || visible.rectCount() != 1) return {};
    return QRect(w->mapTo(window, area.topLeft()), area.size()).intersected(window->rect());
}

struct Measure {
    std::string what;
    QColor background, text;
    double ratio = 21;
};

// The commonest colour of the area is its background; its text is the pixel that stands out most.
inline Measure measure(const QImage& frame, const QRect& area) {
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[frame.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (const auto& [rgb, n] : counts)
        if (n > most) most = n, background = rgb;
    Measure m;
    m.background = QColor::fromRgb(background);
    m.text = m.background;
    m.ratio = 1;
    for (const auto& [rgb, n] : counts) {
        const double r = contrast(QColor::fromRgb(rgb), m.background);
        if (r > m.ratio) m.ratio = r, m.text = QColor::fromRgb(rgb);
    }
    return m;
}

inline std::string describe(QWidget* w, const QString& text) {
    return std::string(w->metaObject()->className()) + " \"" + text.left(40).toStdString() + "\"";
}

// Every enabled text of `window` that is on screen: labels, buttons, check boxes and line edits
// (their text or their placeholder), measured in `frame`, a render of `window`.
// `exempt` leaves out texts whose low contrast is the design's own.
inline std::vector<Measure> texts(QWidget* window, const QImage& frame,
                                  const std::function<bool(QWidget*)>& exempt = nullptr) {
    std::vector<Measure> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisibleTo(window) || !w->isEnabled()) continue;
        if (exempt && exempt(w)) continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w))
            text = label->pixmap().isNull() ? label->text() : QString();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
        if (text.trimmed().isEmpty()) continue;
        const QRect area = textArea(w, window);
        if (area.width() < 4 || area.height() < 4) continue;
        Measure m = measure(frame, area);
        m.what = describe(w, text);
        out.push_back(m);
    }
    return out;
}

// The texts below `minimum`, one line each, for a failure message.
inline std::string faint(QWidget* window, const QImage& frame, double minimum,
                         const std::function<bool(QWidget*)>& exempt = nullptr) {
    std::string out;
    for (const Measure& m : texts(window, frame, exempt))
        if (m.ratio < minimum)
            out += m.what + ": " + m.text.name().toStdString() + " on " + m.background.name().toStdString() + " (" +
                   std::to_string(m.ratio).substr(0, 4) + ")\n";
    return out;
}

// Where each shown label of `window` is and what it says, in construction order: two windows
// built alike list their labels alike.
inline std::vector<std::pair<QRect, QString>> labels(QWidget* window) {
    std::vector<std::pair<QRect, QString>> out;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->window() == window && label->isVisibleTo(window))
            out.emplace_back(QRect(label->mapTo(window, QPoint(0, 0)), label->size()), label->text());
    return out;
}

// How many pixels differ between two renders of one size by more than `tolerance` in a channel,
// and where the first one is. Labels whose texts differ between the two (a clock's seconds) are
// left out.
struct Difference {
    int pixels = 0;
    QPoint first{-1, -1};
};
inline Difference difference(const QImage& a, const QImage& b,
                             const std::vector<std::pair<QRect, QString>>& labelsA = {},
                             const std::vector<std::pair<QRect, QString>>& labelsB = {}, int tolerance = 8) {
    Difference d;
    if (a.size() != b.size()) return {a.width() * a.height(), {0, 0}};
    QRegion ignored;
    if (labelsA.size() == labelsB.size())
        for (size_t i = 0; i < labelsA.size(); ++i)
            if (labelsA[i].second != labelsB[i].second) ignored += labelsA[i].first.united(labelsB[i].first);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (!ignored.isEmpty() && ignored.contains(QPoint(x, y))) continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance) {
                if (d.pixels++ == 0) d.first = {x, y};
            }
        }
    return d;
}

// The innermost visible widget of `window` under `p`, named, for a failure message.
inline std::string widgetAt(QWidget* window, QPoint p) {
    QWidget* w = window->childAt(p);
    if (!w) return "the window itself";
    std::string path;
    for (QWidget* at = w; at && at != window; at = at->parentWidget())
        path = std::string(at->metaObject()->className()) +
               (at->objectName().isEmpty() ? "" : "#" + at->objectName().toStdString()) +
               (path.empty() ? "" : " > " + path);
    return path;
}

}  // namespace capture::test::AppearanceProbe
