#include "BriskletCapture/Editor/EditorWindowServices.h"

#include <QApplication>
#include <QFileDialog>

#include "BriskletCapture/Editor/EditorAnalysisServices.h"
#include "BriskletCapture/Editor/EditorClipboard.h"
#include "BriskletCapture/Editor/EditorTemporaryExports.h"
#include "BriskletCapture/Editor/Rendering/EditorAnnotationDrawing.h"
#include "CaptureCore/Editor/Storage/EditorExport.h"
#include "Platform/Qt/QtScheduler.h"

namespace capture::app {

QString imageFileFilter() {
    return QStringLiteral("이미지 (*.png *.PNG *.jpg *.JPG *.jpeg *.JPEG *.heic *.HEIC *.heif *.avif *.webp *.WEBP "
                          "*.tif *.tiff *.TIF *.TIFF *.gif *.GIF *.bmp *.BMP)");
}

std::optional<Url> choosePictureFile(const std::string& message) {
    const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), QString::fromStdString(message),
                                                      QString(), imageFileFilter());
    if (path.isEmpty()) return std::nullopt;
    return Url::fileURL(path.toStdString());
}

EditorModel::Services editorWindowServices(AppBus* bus) {
    // One clipboard reader for every editor: it keeps nothing of its own.
    static EditorClipboard clipboard;
    EditorModel::Services services;
    services.scheduler = std::make_shared<platform::QtScheduler>();
    services.pasteboard = &clipboard;
    services.measure = EditorAnnotationDrawing::measure;
    services.scaleOf = EditorFiles::scaleOf;
    services.formatFor = EditorFiles::formatFor;
    services.choosePicture = choosePictureFile;
    services.pruneTemporary = [] { EditorTemporaryExports::pruneLater(); };
    addAnalysisServices(services, bus);
    return services;
}

}  // namespace capture::app
