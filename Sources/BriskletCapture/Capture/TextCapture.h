#pragma once
// What the text capture does with the captured image: it reads the image's codes and text off the
// main thread, puts the text (or, without text, the codes' payloads) on the clipboard as plain
// text, and then either opens the text result panel (when it found links or codes) or says that
// the text was copied, as a desktop notification or, when none can be posted, a notice. Finding
// nothing plays the failure sound with "인식한 글자가 없어요"; an engine failure (missing language
// data, say) shows its own description instead, and is logged. Recognised text never goes to the
// log.
//
// Main thread only; recognition runs on the background executor, and the closures it posts back
// hold the object weakly, so it lives in a shared_ptr.
//
//   auto text = TextCapture::create(TextCapture::standardServices(bus, background));
//   capture.recognize = [text](const Image& image) { text->recognize(image); };

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Services/AppBus.h"
#include "BriskletCapture/Services/AppSound.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Tools/TextRecognition.h"

namespace capture::platform {
class Pasteboard;
}

namespace capture::app {

class TextCapture : public std::enable_shared_from_this<TextCapture> {
public:
    static constexpr const char* kNoText = "인식한 글자가 없어요";
    static constexpr const char* kFailed = "글자를 인식하지 못했어요";
    static constexpr const char* kCopied = "글자를 복사했어요";
    static constexpr int kPreviewCharacters = 80;

    struct Services {
        // The bus of notices and of the text result panel; required.
        AppBus* bus = nullptr;
        // Where recognition runs; required.
        std::shared_ptr<Executor> background;
        // The capture preferences (languages, links, notification); null: the standard store.
        UserDefaults* defaults = nullptr;
        // Thread: any. The lines of an image for the languages; throws RecognitionError::noText
        // when nothing was read and the engine's own error when it fails. Required.
        std::function<std::vector<TextRecognition::Line>(const Image&, const std::vector<std::string>& languages)>
            recognizeLines;
        // Thread: any. The codes of an image; throws when the reader fails. Null: no codes.
        std::function<std::vector<TextRecognition::Code>(const Image&)> readCodes;
        // The clipboard; null: the system's.
        platform::Pasteboard* pasteboard = nullptr;
        // Posts a desktop notification and answers whether one was posted. Null: none is posted.
        std::function<void(const std::string& title, const std::string& body, std::function<void(bool)> done)>
            postNotification;
        // Null: AppSound::play.
        std::function<void(AppSound::Case)> play;
        // Null: the shared diagnostic log.
        std::function<void(Diagnostics::Level, const std::string& category, const std::string& message)> log;
    };

    // The services of the running application: Tesseract and zxing-cpp, the system clipboard and
    // the desktop's notifications.
    static Services standardServices(AppBus& bus, std::shared_ptr<Executor> background);
    // The shell's recognition of an image file: the text in reading order; throws as the lines do,
    // and CaptureFileError for a file that cannot be read. Thread: any.
    static std::string recognizeFile(const Url& file, const std::vector<std::string>& languages);

    static std::shared_ptr<TextCapture> create(Services services);

    // Thread: main. Starts the recognition of a captured image.
    void recognize(const Image& image);

    // The first `kPreviewCharacters` characters (grapheme clusters) of a text.
    static std::string preview(const std::string& text);

private:
    explicit TextCapture(Services services) : services_(std::move(services)) {}

    struct Result {
        std::string text;
        std::vector<TextRecognition::Code> codes;
    };
    void finish(const Result& result, bool detectLinks, bool notifyCopied);
    void fail(std::exception_ptr error);
    void log(Diagnostics::Level level, const std::string& message) const;
    void play(AppSound::Case sound) const;

    Services services_;
};

}  // namespace capture::app
