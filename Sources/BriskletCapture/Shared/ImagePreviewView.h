#pragma once
// An image shown whole, scaled down to fit the view (never enlarged past its size in points) and
// centred on a neutral canvas. The image editor window shows it while the editor itself is not
// part of the build.

#include <QImage>
#include <QRectF>
#include <QWidget>

#include "CaptureCore/Shared/Image.h"

namespace capture::app {

class ImagePreviewView : public QWidget {
public:
    explicit ImagePreviewView(Image image, QWidget* parent = nullptr);

    // Where an image of `imageSize` points is drawn in `bounds`: as large as fits without
    // enlarging it, keeping its proportions, centred. Empty for an empty image or bounds.
    static QRectF fitRect(QSizeF imageSize, QRectF bounds);

    const Image& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Image image_;
    // The pixels for drawing: the image's own storage when it is sRGB, an sRGB copy otherwise.
    QImage pixels_;
};

}  // namespace capture::app
