#pragma once
// The line recogniser of text recognition on Linux: Tesseract 5 (LSTM) with the installed
// language data. One recognition finds the text lines of the image once (layout analysis), then
// reads the lines in parallel on at most two worker threads.
//
// Initialised engines are kept by the recogniser, not by a thread: loading Korean costs hundreds
// of milliseconds, so a second capture must find them ready, but each engine holds tens to
// hundreds of megabytes, and the tray process lives for weeks. An engine serves one line reader
// at a time and goes back to the recogniser's keeping after each recognition, where at most
// `kIdleEngines` wait; once no recognition has used one for `kIdleSeconds`, all idle engines are
// released (on the injected clock and scheduler) and their memory is handed back to the system.
//
// Each line gives one reading, with Tesseract's line confidence divided by 100. A request that
// asks for automatic detection among several languages reads each line with the models of its own
// script rather than with all of them at once (slow, and a set with Hangul in it reads a hex id as
// Hangul): first the Latin model; a sure Latin reading is read once more with Korean beside it (a
// Korean word in an English line), which wins only with Hangul in it and surer; any other line is
// read with Korean, with Korean and Latin together when both scripts show, then, for a line without
// Hangul, Japanese and Chinese; a line is in the script its letters are mostly in as that script's
// model reads them. Each language is then an engine of its own (`kIdleEngines`
// holds a few of each kind for the passes with and without language correction). Language
// identifiers are those of the recognition preferences ("ko-KR", "en-US", "ja-JP", "zh-Hans",
// "zh-Hant", …) mapped onto Tesseract's data files ("kor", "eng", …); only identifiers whose file
// is installed are supported. "Language correction" off is an engine started without its word
// dictionaries. A language set that cannot be loaded is a TextEngineError naming it, never an
// empty reading.
//
// Thread: any; calls may overlap (they share the workers and the engines).
//
//   auto engine = platform::TesseractRecognizer::shared();
//   auto lines = TextRecognition::recognize(image, {"ko-KR", "en-US"}, *engine);

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/Shared/Concurrency.h"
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
        // Threads reading lines; 0: two, or one on a single core. Never more than two.
        int workers = 0;
        // When idle engines are let go. Null: the application's main-thread timers and the
        // system clock.
        std::shared_ptr<Scheduler> scheduler;
        std::shared_ptr<Clock> clock;
    };

    static constexpr int kMaxWorkers = 2;
    static constexpr size_t kIdleEngines = 8;
    static constexpr double kIdleSeconds = 60;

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

    // For tests and diagnostics: engines waiting to be used again, engines started so far, and
    // the threads that read lines.
    size_t idleEngines() const;
    size_t enginesStarted() const;
    int workers() const;

private:
    struct State;
    void scheduleRelease();
    std::string dataPath_;
    std::shared_ptr<State> state_;
};

}  // namespace capture::platform
