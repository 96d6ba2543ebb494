#pragma once
// Platform/Recognition: text, codes, faces and subjects, languages and translation.
// What the editor and the cut-out capture ask of one picture: its text lines, its QR codes, the
// boxes of its words and of its sensitive text, its faces and people, and its subject lifted off
// the background. Text comes from the Tesseract recogniser of text recognition, QR codes from
// zxing-cpp, faces from OpenCV's frontal-face Haar cascade, people from OpenCV's HOG people
// detector, and the subject from OpenCV's GrabCut seeded with the box of what differs from the
// background (or a centred box when the background cannot be told).
//
// Every function blocks and throws the engine's own error; call them off the main thread. Each
// call owns what it makes, so calls may overlap. Nothing recognised is ever logged.
//
// Rectangles are in pixels of the picture passed in, origin top-left, y down — except
// `Line::bounds`, which is normalised (0…1) with its origin at the bottom-left, as the editor's
// geometry expects of a detector's boxes.
//
//   auto faces = platform::ImageRecognition::faceRegions(picture);

#include <stdexcept>
#include <string>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/Url.h"
#include "CaptureCore/Tools/TextRecognition.h"

namespace capture::platform::ImageRecognition {

struct Line {
    std::string text;
    Rect bounds;
    friend bool operator==(const Line&, const Line&) = default;
};

// A word's box, and the index of the line it belongs to among every line the engine reported.
struct WordBox {
    Rect rect;
    int line = 0;
    friend bool operator==(const WordBox&, const WordBox&) = default;
};

// A detector's data is not installed (the description is the Korean text the user sees).
class DataMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text engine the text functions use: the shared Tesseract recogniser unless one is given
// (the tests give fakes).
using TextRecognition::Recognizer;

// The languages tried, those of "ko-KR", "en-US", "ja-JP" the engine has, in that order; the
// engine's default when it has none of them.
TextRecognition::Request textRequest(Recognizer& engine);

std::vector<Line> text(const Url& file, Recognizer* engine = nullptr);
std::vector<Line> text(const Image& image, Recognizer* engine = nullptr);
// The payloads of the QR codes of an image file; other kinds of code are never reported.
std::vector<std::string> codes(const Url& file);
// The subject on a transparent background: at the picture's size, or cropped to the subject when
// `tight`. Throws CaptureFileError::unreadable when no subject is found.
Image cutout(const Image& image, bool tight);
std::vector<WordBox> wordBoxes(const Image& image, Recognizer* engine = nullptr);
// Boxes of e-mail addresses, phone numbers, links, card data, credentials and tokens, each grown by
// 12 % of its height and at least 2 pixels on every side.
std::vector<Rect> sensitiveTextRegions(const Image& image, Recognizer* engine = nullptr);
std::vector<Rect> faceRegions(const Image& image);
// Whole bodies, each grown by 4 pixels on every side.
std::vector<Rect> peopleRegions(const Image& image);
// The picture in sRGB; the picture itself when it is sRGB already, beyond 32768 pixels a side or
// 160,000,000 pixels, or when it cannot be converted.
Image sRGB(const Image& image);

}  // namespace capture::platform::ImageRecognition
