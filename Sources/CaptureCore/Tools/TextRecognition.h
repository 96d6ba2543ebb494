#pragma once
// CaptureCore/Tools: the tools' rules: text recognition, codes, links, colour formats, translation.
// The one text reader of captures: up to four recognition passes over an image (as it is, without
// language correction, contrast-boosted, and turned a quarter when the lines stand upright), each
// scored by its confidence weighted by the letters and digits it read; the first pass that scores
// 0.45 ends the search, otherwise the best one wins. `arrange` turns the lines into text in reading
// order. Links in that text and the barcodes of an image come from the same namespace.
//
// The engines behind it are interfaces (a line recogniser and a barcode reader) so that the rules
// here are tested exactly with fakes; the application hands in the real ones from Platform.
//
// Thread: any. Nothing is shared between calls; the engines say what they allow.
//
//   std::vector<Line> lines = TextRecognition::recognize(image, {"ko-KR", "en-US"}, engine);
//   std::string text = TextRecognition::arrange(lines);

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/Url.h"
#include "CaptureCore/Tools/TextRecognitionCode.h"

namespace capture::TextRecognition {

// One line of text; `box` is normalised to the image (0…1), origin at its top-left, y down.
struct Line {
    std::string text;
    Rect box;
    float confidence = 0;

    friend bool operator==(const Line&, const Line&) = default;
};

// Nothing meaningful was read. Engine failures (missing language data and the like) travel as
// their own exceptions and are never turned into this one.
class RecognitionError : public std::exception {
public:
    enum Code { noText };
    RecognitionError(Code code = noText) : code_(code) {}
    Code code() const { return code_; }
    const char* what() const noexcept override { return "인식한 글자가 없어요."; }
    friend bool operator==(const RecognitionError& a, const RecognitionError& b) { return a.code_ == b.code_; }

private:
    Code code_;
};

inline constexpr double kStopScore = 0.45;
inline constexpr float kMinimumTextHeight = 0.005f;
inline constexpr int kCandidatesPerLine = 3;
inline constexpr float kAccentMargin = 0.28f;
inline constexpr double kSameRow = 0.5;
inline constexpr double kParagraphGap = 1.5;
// Tried, those the engine has, when none of the caller's languages is supported.
inline const std::vector<std::string>& fallbackLanguages() {
    static const std::vector<std::string> languages{"ko-KR", "en-US", "ja-JP", "zh-Hans", "zh-Hant"};
    return languages;
}

// What one pass asks of the engine.
struct Request {
    // Language identifiers as the caller gives them ("ko-KR"), in order of preference; empty:
    // the engine's default.
    std::vector<std::string> languages;
    bool automaticallyDetectsLanguage = false;
    bool accurate = true;
    bool usesLanguageCorrection = true;
    // Lines lower than this fraction of the image height are not reported; 0: no limit.
    float minimumTextHeight = 0;

    friend bool operator==(const Request&, const Request&) = default;
};

// One reading of a line, with the engine's confidence 0…1.
struct Candidate {
    std::string text;
    float confidence = 0;
};

// One line as the engine saw it: its readings, best first (at most the number asked for), and
// its box normalised with the origin at the top-left. `glyphs` holds, for each code point of the
// first reading, the box of the glyph it belongs to (normalised like `box`; a null rectangle for
// white space and for code points the engine placed nowhere); empty when the engine gives none.
struct Observation {
    std::vector<Candidate> candidates;
    Rect box;
    std::vector<Rect> glyphs;
};

// The box of the code points [start, start + length) of an observation's first reading: the
// union of their glyphs; nothing when none of them has a box.
std::optional<Rect> rangeBox(const Observation& observation, size_t start, size_t length);

class Recognizer {
public:
    virtual ~Recognizer() = default;
    // The language identifiers this engine can read; may throw (then none are known).
    virtual std::vector<std::string> supportedLanguages() = 0;
    // One recognition of an opaque image; throws the engine's own error on failure.
    virtual std::vector<Observation> perform(const Image& image, const Request& request, int candidates) = 0;
};

class BarcodeReader {
public:
    virtual ~BarcodeReader() = default;
    // The payload texts of every code found in an opaque image, in the reader's order; throws
    // the reader's own error on failure.
    virtual std::vector<std::string> payloads(const Image& image) = 0;
};

// The lines of the best pass, in the engine's order. Throws RecognitionError::noText when nothing
// meaningful was read, and the engine's error when its first pass fails. A later pass that fails
// after an earlier one read letters or digits leaves the best lines so far as the answer.
std::vector<Line> recognize(const Image& image, const std::vector<std::string>& languages, Recognizer& engine);
// The lines in reading order: rows top to bottom joined by "\n", a blank line between paragraphs,
// the lines of one row left to right joined by " ".
std::string arrange(const std::vector<Line>& lines);

// The web links (http, https) of a text, each once, in the order of the text. Addresses are
// found by their scheme or a leading "www." (taken as http); mail addresses are never links.
std::vector<Url> links(std::string_view text);
// Every code of the image, each payload once (exact comparison), in the reader's order. A zero
// size image gives none; the reader's failure is thrown.
std::vector<Code> codes(const Image& image, BarcodeReader& reader);

// The steps, public for their tests.
// One pass: the request as the languages give it, each observation's reading chosen.
std::vector<Line> run(const Image& image, const std::vector<std::string>& languages, bool accurate,
                      bool correction, float minimumHeight, Recognizer& engine);
// An opaque sRGB copy on white; none for an image without pixels.
std::optional<Image> redraw(const Image& image);
// Grey, with the contrast raised by 1.6 around the middle; none for an image without pixels.
std::optional<Image> contrastBoosted(const Image& image);
// The image turned a quarter clockwise: width and height change places.
std::optional<Image> rotateClockwise(const Image& image);
// A box normalised to the quarter-turned image, back in the unturned image.
Rect unturnedBox(const Rect& turnedBox);
double score(const std::vector<Line>& lines);
int meaningfulCount(std::string_view text);
int meaningfulCount(const std::vector<Line>& lines);
bool hasDiacritics(std::string_view text);
bool looksVertical(const std::vector<Line>& lines);
// The reading of one observation: the top candidate, or the first accented one at most 0.28
// below it when the top one carries no accent.
std::optional<Candidate> chosenReading(const std::vector<Candidate>& candidates);

}  // namespace capture::TextRecognition
