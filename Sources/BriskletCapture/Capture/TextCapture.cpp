#include "BriskletCapture/Capture/TextCapture.h"

#include <QMimeData>
#include <QString>
#include <QTextBoundaryFinder>

#include "BriskletCapture/Services/SystemNotifier.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "Platform/Qt/Pasteboard.h"
#include "Platform/Recognition/TesseractRecognizer.h"
#include "Platform/Recognition/ZXingBarcodeReader.h"

namespace capture::app {

TextCapture::Services TextCapture::standardServices(AppBus& bus, std::shared_ptr<Executor> background) {
    Services services;
    services.bus = &bus;
    services.background = std::move(background);
    services.recognizeLines = [](const Image& image, const std::vector<std::string>& languages) {
        return TextRecognition::recognize(image, languages, *platform::TesseractRecognizer::shared());
    };
    services.readCodes = [](const Image& image) {
        platform::ZXingBarcodeReader reader;
        return TextRecognition::codes(image, reader);
    };
    services.postNotification = [](const std::string& title, const std::string& body,
                                   std::function<void(bool)> done) {
        SystemNotifier::shared().post(title, body, std::move(done));
    };
    return services;
}

std::string TextCapture::recognizeFile(const Url& file, const std::vector<std::string>& languages) {
    const Image image = CaptureFiles::readImage(file);
    return TextRecognition::arrange(
        TextRecognition::recognize(image, languages, *platform::TesseractRecognizer::shared()));
}

std::shared_ptr<TextCapture> TextCapture::create(Services services) {
    return std::shared_ptr<TextCapture>(new TextCapture(std::move(services)));
}

std::string TextCapture::preview(const std::string& text) {
    const QString whole = QString::fromStdString(text);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, whole);
    qsizetype end = 0;
    for (int n = 0; n < kPreviewCharacters; ++n) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0) {
            end = whole.size();
            break;
        }
        end = next;
    }
    return whole.left(end).toStdString();
}

void TextCapture::log(Diagnostics::Level level, const std::string& message) const {
    if (services_.log)
        services_.log(level, "ocr", message);
    else
        logEvent("ocr", message, level);
}

void TextCapture::play(AppSound::Case sound) const {
    if (services_.play)
        services_.play(sound);
    else
        AppSound::play(sound);
}

void TextCapture::recognize(const Image& image) {
    const CapturePreferences prefs =
        services_.defaults ? CapturePreferences::box(*services_.defaults).load() : CapturePreferences::box().load();
    std::weak_ptr<TextCapture> weak = weak_from_this();
    auto lines = services_.recognizeLines;
    auto readCodes = services_.readCodes;
    auto logLine = [weak](Diagnostics::Level level, std::string message) {
        MainActor::post([weak, level, message = std::move(message)] {
            if (auto self = weak.lock()) self->log(level, message);
        });
    };
    services_.background->post([weak, image, lines, readCodes, logLine, languages = prefs.ocrLanguages,
                                detectLinks = prefs.ocrDetectLinks, notifyCopied = prefs.ocrNotify] {
        Result result;
        std::exception_ptr failure;
        try {
            if (readCodes) {
                try {
                    result.codes = readCodes(image);
                } catch (const std::exception& error) {
                    logLine(Diagnostics::Level::warning, std::string("codes unreadable: ") + error.what());
                }
            }
            try {
                result.text = TextRecognition::arrange(lines(image, languages));
            } catch (const TextRecognition::RecognitionError&) {
                if (result.codes.empty()) throw;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        MainActor::post([weak, result = std::move(result), failure, detectLinks, notifyCopied] {
            auto self = weak.lock();
            if (!self) return;
            if (failure)
                self->fail(failure);
            else
                self->finish(result, detectLinks, notifyCopied);
        });
    });
}

void TextCapture::fail(std::exception_ptr error) {
    play(AppSound::failure);
    try {
        std::rethrow_exception(error);
    } catch (const TextRecognition::RecognitionError&) {
        if (services_.bus->notify) services_.bus->notify(kNoText, std::nullopt);
        return;
    } catch (const std::exception& e) {
        log(Diagnostics::Level::error, std::string("recognition failed: ") + e.what());
        if (services_.bus->notify) services_.bus->notify(kFailed, std::string(e.what()));
    } catch (...) {
        log(Diagnostics::Level::error, "recognition failed");
        if (services_.bus->notify) services_.bus->notify(kFailed, std::nullopt);
    }
}

void TextCapture::finish(const Result& result, bool detectLinks, bool notifyCopied) {
    std::string copied = result.text;
    if (copied.empty()) {
        for (const TextRecognition::Code& code : result.codes) {
            if (!copied.empty()) copied += '\n';
            copied += code.payload;
        }
    }
    auto content = std::make_unique<QMimeData>();
    content->setText(QString::fromStdString(copied));
    platform::Pasteboard& pasteboard =
        services_.pasteboard ? *services_.pasteboard : platform::SystemPasteboard::general();
    pasteboard.setContent(std::move(content));

    const std::vector<Url> links = detectLinks ? TextRecognition::links(result.text) : std::vector<Url>{};
    log(Diagnostics::Level::info, "copied " + std::to_string(QString::fromStdString(copied).size()) +
                                      " characters, " + std::to_string(links.size()) + " links, " +
                                      std::to_string(result.codes.size()) + " codes");
    if (!links.empty() || !result.codes.empty()) {
        if (services_.bus->showTextResult) services_.bus->showTextResult(copied, links, result.codes);
        return;
    }
    if (!notifyCopied) return;
    const std::string shown = preview(copied);
    auto fallBack = [weak = weak_from_this(), shown](bool posted) {
        auto self = weak.lock();
        if (!posted && self && self->services_.bus->notify) self->services_.bus->notify(kCopied, shown);
    };
    if (services_.postNotification)
        services_.postNotification(kCopied, shown, fallBack);
    else
        fallBack(false);
}

}  // namespace capture::app
