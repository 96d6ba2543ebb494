#include "BriskletCapture/Editor/EditorAnalysisServices.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "CaptureCore/Tools/TextRecognition.h"
#include "Platform/Recognition/ImageRecognition.h"
#include "Platform/Recognition/TesseractRecognizer.h"

namespace capture::app {

namespace ImageRecognition = platform::ImageRecognition;

void addAnalysisServices(EditorModel::Services& services, AppBus* bus) {
    services.sensitiveTextRegions = [](const Image& picture) { return ImageRecognition::sensitiveTextRegions(picture); };
    services.faceRegions = [](const Image& picture) { return ImageRecognition::faceRegions(picture); };
    services.peopleRegions = [](const Image& picture) { return ImageRecognition::peopleRegions(picture); };
    services.cutout = [](const Image& picture) { return ImageRecognition::cutout(picture, false); };
    services.textLines = [](const Image& picture) {
        std::vector<std::string> lines;
        for (const ImageRecognition::Line& line : ImageRecognition::text(picture)) lines.push_back(line.text);
        return lines;
    };
    if (!services.wordBoxes)
        services.wordBoxes = [](const Image& picture) {
            std::vector<TextWordBox> boxes;
            for (const ImageRecognition::WordBox& w : ImageRecognition::wordBoxes(picture))
                boxes.push_back(TextWordBox{w.rect, w.line});
            return boxes;
        };
    services.copyText = [](const std::string& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            auto* content = new QMimeData;
            content->setText(QString::fromStdString(text));
            clipboard->setMimeData(content, QClipboard::Clipboard);
        }
    };
    if (bus)
        services.notify = [bus](const std::string& title, const std::optional<std::string>& detail) {
            if (bus->notify) bus->notify(title, detail);
        };
}

}  // namespace capture::app
