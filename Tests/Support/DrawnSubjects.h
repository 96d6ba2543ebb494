#pragma once
// Pictures the face and people detectors find, drawn with QPainter: a face with hair, brows, eyes,
// nose and mouth in a photo's proportions, and a standing figure. Needs a QGuiApplication (the
// offscreen platform will do). Header-only.

#include <QImage>
#include <QPainter>

#include "CaptureCore/Shared/Imaging/Image.h"
#include "Platform/Qt/QtImage.h"

namespace capture::test {

// A plain drawn face: hair, skin, brows, eyes, nose and mouth in the proportions of a photo.
inline QImage drawnFaceImage() {
    QImage img(400, 400, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(235, 235, 235));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 40, 30));
    p.drawEllipse(QRectF(110, 60, 180, 150));
    p.setBrush(QColor(225, 180, 150));
    p.drawEllipse(QRectF(120, 90, 160, 210));
    p.setBrush(QColor(70, 50, 40));
    p.drawRect(QRectF(145, 160, 40, 8));
    p.drawRect(QRectF(215, 160, 40, 8));
    p.setBrush(QColor(40, 30, 30));
    p.drawEllipse(QRectF(150, 178, 30, 16));
    p.drawEllipse(QRectF(220, 178, 30, 16));
    p.setBrush(QColor(200, 150, 120));
    p.drawRect(QRectF(192, 190, 16, 50));
    p.setBrush(QColor(150, 70, 70));
    p.drawEllipse(QRectF(170, 252, 60, 18));
    p.end();
    return img;
}

// A standing figure, dark on a grey wall.
inline QImage drawnFigureImage() {
    QImage img(320, 480, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(200, 205, 210));
    QPainter q(&img);
    q.setRenderHint(QPainter::Antialiasing);
    q.setPen(Qt::NoPen);
    q.setBrush(QColor(40, 40, 50));
    q.drawEllipse(QRectF(140, 60, 40, 48));
    q.drawRoundedRect(QRectF(125, 110, 70, 130), 20, 20);
    q.drawRoundedRect(QRectF(108, 115, 20, 110), 10, 10);
    q.drawRoundedRect(QRectF(192, 115, 20, 110), 10, 10);
    q.drawRoundedRect(QRectF(130, 230, 27, 150), 10, 10);
    q.drawRoundedRect(QRectF(163, 230, 27, 150), 10, 10);
    q.end();
    return img;
}

inline Image drawnFace() { return platform::fromQImage(drawnFaceImage()); }
inline Image drawnFigure() { return platform::fromQImage(drawnFigureImage()); }

}  // namespace capture::test
