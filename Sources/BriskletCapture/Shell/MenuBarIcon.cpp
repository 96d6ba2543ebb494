#include "BriskletCapture/Shell/MenuBarIcon.h"

#include <QApplication>
#include <QFileDialog>
#include <QImageReader>
#include <algorithm>

#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"

namespace capture::app {

namespace {

// The limits of every image the application reads.
constexpr int kMaxSide = 16384;
constexpr qint64 kMaxPixels = 256LL * 1024 * 1024;

std::string folderOrDefault(const std::string& supportFolder) {
    return supportFolder.empty() ? AppFolders::support().path() : supportFolder;
}

std::optional<QImage> readImage(const std::string& file) {
    QImageReader reader(QString::fromStdString(file));
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide ||
                           static_cast<qint64>(size.width()) * size.height() > kMaxPixels))
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull() || image.width() > kMaxSide || image.height() > kMaxSide) return std::nullopt;
    return image;
}

// The image without its fully transparent border; the whole image when nothing is left.
QImage trimmed(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return image;
    return image.copy(left, top, right - left + 1, bottom - top + 1);
}

}  // namespace

std::string MenuBarIcon::path(const std::string& supportFolder) {
    return appendingPathComponent(folderOrDefault(supportFolder), fileName);
}

Size MenuBarIcon::displaySize(int pixelWidth, int pixelHeight) {
    const double h = std::max(pixelHeight, 1);
    const double width = std::min(std::max(pixelWidth, 0) * height / h, maxWidth);
    return Size{width, height};
}

std::optional<MenuBarIcon::Picture> MenuBarIcon::custom(const std::string& supportFolder) {
    std::optional<QImage> image = readImage(path(supportFolder));
    if (!image) return std::nullopt;
    QImage shape = trimmed(*image);
    const Size points = displaySize(shape.width(), shape.height());
    return Picture{std::move(shape), points};
}

bool MenuBarIcon::install(const std::string& chosenFile, const std::string& supportFolder) {
    if (!readImage(chosenFile)) return false;
    std::optional<std::vector<uint8_t>> bytes = readFileBytes(chosenFile);
    if (!bytes) return false;
    const std::string folder = folderOrDefault(supportFolder);
    createPrivateDirectory(folder);  // a failure shows in the write below
    if (std::error_code error = writeFileAtomically(path(folder), *bytes, 0600)) {
        logEvent("app", "menu bar image not stored: " + error.message(), Diagnostics::Level::warning);
        return false;
    }
    return true;
}

bool MenuBarIcon::choose(QWidget* parent) {
    if (parent) parent->activateWindow();
    const QString file =
        QFileDialog::getOpenFileName(parent, QString(), QString(), QStringLiteral("PNG (*.png *.PNG)"));
    if (file.isEmpty()) return false;
    return install(file.toStdString());
}

}  // namespace capture::app
