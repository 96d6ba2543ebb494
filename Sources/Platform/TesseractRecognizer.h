#pragma once
// The line recogniser of text recognition on Linux: Tesseract 5 (LSTM) with the installed
// language data. One recognition finds the text lines of the image once (layout analysis), then
// reads the lines in parallel on a few worker threads; every thread keeps its initialised engines
// per language set and correction setting, because loading Korean costs hundreds of milliseconds.
//
// Each line gives one reading, with Tesseract's line confidence divided by 100. Language
// identifiers are those of the recognition preferences ("ko-KR", "en-US", "ja-JP", "zh-Hans",
// "zh-Hant", …) mapped onto Tesseract's data files ("kor", "eng", …); only identifiers whose file
// is installed are supported. "Language correction" off is an engine started without its word
// dictionaries. A language set that cannot be loaded is a TextEngineError naming it, never an
// empty reading.
//
// Thread: any; calls may overlap (they share the workers).
//
//   auto engine = platform::TesseractRecognizer::shared();
//   auto lines = TextRecognition::recognize(image, {"ko-KR", "en-US"}, *engine);

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/Tools/TextRecognition.h"

namespace capture::platform {

// The engine could not run: its language data is missing or unreadable, or it failed to start.
// The description is the Korean text the user sees.
class TextEngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TesseractRecognizer : public TextRecognition::Recognizer {
public:
    struct Options {
        // The folder of the ".traineddata" files; empty: $TESSDATA_PREFIX, else the system's.
        std::string dataPath;
        // Threads reading lines; 0: up to four, as the machine has cores.
        int workers = 0;
    };

    TesseractRecognizer();
    explicit TesseractRecognizer(Options options);
    ~TesseractRecognizer() override;
    TesseractRecognizer(const TesseractRecognizer&) = delete;
    TesseractRecognizer& operator=(const TesseractRecognizer&) = delete;

    // The one the application uses, made on first use.
    static std::shared_ptr<TesseractRecognizer> shared();

    std::vector<std::string> supportedLanguages() override;
    std::vector<TextRecognition::Observation> perform(const Image& image, const TextRecognition::Request& request,
                                                      int candidates) override;

    // Tesseract's data name of a language identifier ("ko-KR" → "kor"); none for an unknown one.
    static std::optional<std::string> dataName(std::string_view identifier);
    const std::string& dataPath() const { return dataPath_; }

private:
    struct Pool;
    std::string dataPath_;
    std::unique_ptr<Pool> pool_;
};

}  // namespace capture::platform
