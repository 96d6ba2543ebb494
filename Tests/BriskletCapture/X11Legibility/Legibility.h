#pragma once
// What a window of the real application shows on the screen, judged control by control: each text
// stands out from the background right around it by at least 4.5 : 1 (the contrast ratio of the
// web's accessibility guidelines), and no control is a block of one colour. Where each control
// and text stands comes from the application's census of its windows (LegibilityCensus), taken
// either of the same window laid out in this process at the real one's size or by the running
// application itself.
// Header-only; Qt before Xlib.
#include <QImage>
#include <QSysInfo>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BriskletCapture/Services/LegibilityCensus.h"
#include "Support/AppearanceProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace capture::test::Legibility {

constexpr double kMinimumContrast = 4.5;

// The screen's pixels over `area` (root coordinates), as they show, composited or not.
inline QImage grabScreen(::Display* d, const QRect& area) {
    XImage* x = XGetImage(d, DefaultRootWindow(d), area.x(), area.y(), unsigned(area.width()),
                          unsigned(area.height()), AllPlanes, ZPixmap);
    QImage out(area.size(), QImage::Format_RGB32);
    out.fill(Qt::magenta);
    if (!x) return out;
    // The common screen (32 bits a pixel, in this machine's order) row by row; any other pixel by pixel.
    const bool direct = x->bits_per_pixel == 32 && x->byte_order == LSBFirst && x->red_mask == 0xff0000 &&
                        QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    for (int y = 0; y < area.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        if (direct) {
            const auto* from = reinterpret_cast<const uint32_t*>(x->data + size_t(y) * size_t(x->bytes_per_line));
            for (int xx = 0; xx < area.width(); ++xx) row[xx] = from[xx] | 0xff000000u;
        } else {
            for (int xx = 0; xx < area.width(); ++xx) row[xx] = QRgb(XGetPixel(x, xx, y)) | 0xff000000u;
        }
    }
    XDestroyImage(x);
    return out;
}

// Where `w` shows whole in `window` coordinates, or nothing when part of it is scrolled or cut away.
inline QRect shownWhole(QWidget* w, QWidget* window) {
    const QRegion visible = w->visibleRegion();
    if (visible.isEmpty() || visible.boundingRect() != w->rect() || visible.rectCount() != 1) return {};
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    return r.intersected(window->rect()) == r ? r : QRect();
}

// The share of the commonest colour among the pixels of `area`.
inline double commonestShare(const QImage& frame, const QRect& area) {
    std::map<QRgb, int> counts;
    int most = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            most = std::max(most, ++counts[frame.pixel(x, y)]);
            ++all;
        }
    return all ? double(most) / all : 0;
}

// One line per fault of the controls `entries` lists as `frame` (the window's pixels on the
// screen) shows them: a text below the minimum contrast, or a control of one colour.
inline std::string faults(const std::vector<app::LegibilityCensus::Entry>& entries, const QImage& frame) {
    using Entry = app::LegibilityCensus::Entry;
    std::string out;
    for (const Entry& e : entries) {
        const QRect area = e.area.intersected(frame.rect());
        if (area.isEmpty()) continue;
        if (e.kind == Entry::Kind::text) {
            const AppearanceProbe::Measure m = AppearanceProbe::measure(frame, area);
            if (m.ratio < kMinimumContrast)
                out += e.what + ": " + m.text.name().toStdString() + " on " + m.background.name().toStdString() +
                       " (" + std::to_string(m.ratio).substr(0, 4) + ")\n";
        } else if (commonestShare(frame, area) > 0.985) {
            // Inside its frame, a control with anything on it is never one colour.
            out += e.what + " at " + std::to_string(e.whole.x()) + "," + std::to_string(e.whole.y()) +
                   " is one colour (" + QColor(frame.pixel(area.center())).name().toStdString() + ")\n";
        }
    }
    return out;
}

// The faults of `window` (the layout) as `frame` (the real window's pixels, the same size) shows
// it; `exempt` leaves out controls whose look is their own.
inline std::string faults(QWidget* window, const QImage& frame, const std::function<bool(QWidget*)>& exempt = {}) {
    return faults(app::LegibilityCensus::take(window, exempt), frame);
}

}  // namespace capture::test::Legibility
