#include "Platform/Recognition/ImageRecognition.h"

#include <QColorSpace>
#include <QImage>
#include <QImageReader>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Editor/Imaging/ContentEdges.h"
#include "CaptureCore/Editor/SensitiveTextScanner.h"
#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Platform/Qt/QtImage.h"
#include "Platform/Recognition/TesseractRecognizer.h"
#include "Platform/Recognition/ZXingBarcodeReader.h"

namespace capture::platform::ImageRecognition {

using TextRecognition::Observation;

namespace {

constexpr const char* kPreferredLanguages[] = {"ko-KR", "en-US", "ja-JP"};
// Detectors see the picture no larger than this on its longer side: faces and people of a
// screenshot stay above the detectors' smallest windows (a face of 72 pixels on a 4K screen), and
// a 5K picture costs no more than a small one.
constexpr int kDetectionSide = 1280;
// Lines of text look enough like standing figures to the people detector that a screen of text
// gives several, scored up to 0.9; figures score above 2. Windows are found at the detector's
// own threshold (a higher one leaves too few windows to group into a figure) and the grouped
// results below this score are dropped.
constexpr double kPeopleMinimumScore = 1.0;
// GrabCut's models are learnt on a small copy; its mask is brought back to full size smoothly.
constexpr int kCutoutSide = 480;
constexpr int kCutoutIterations = 5;
// Corner colours this close count as the plain background a subject stands on.
constexpr int64_t kBackgroundTolerance = 12;

Recognizer& engineOr(Recognizer* engine) {
    if (engine) return *engine;
    static std::shared_ptr<TesseractRecognizer> shared = TesseractRecognizer::shared();
    return *shared;
}

// The picture as it shows on the page: drawn on opaque white. The engines read opaque pixels, and
// a transparent one is premultiplied black, so dark text on transparency would read as nothing.
Image onWhite(const Image& image) {
    std::optional<Image> opaque = TextRecognition::redraw(image);
    return opaque ? std::move(*opaque) : image;
}

// The picture of a file to read text or codes from. The core's decoders know the formats captures
// are written in; a picture of another kind our decoders do not know by its first bytes (BMP, PNM,
// XPM…) is read by Qt's own readers, within the same limits, as the system's image reader would.
Image recognitionImage(const Url& file) {
    try {
        return CaptureFiles::readImage(file);
    } catch (const CaptureFileError& error) {
        if (error.code() != CaptureFileError::unreadable) throw;
        // A regular file within the readers' size, of no kind the core's decoders know.
        bool whole = false;
        const auto head = readFilePrefix(file.path(), 64, whole);
        const auto bytes = fileSize(file.path());
        if (!head || !bytes || *bytes > ImageDecoder::kMaxFileBytes || ImageDecoder::sniff(head->data(), head->size()))
            throw;
        QImageReader reader(QString::fromStdString(file.path()));
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        if (!size.isValid()) throw;
        if (!imageDimensionsAllowed(size.width(), size.height()))
            throw CaptureFileError(CaptureFileError::tooLarge);
        const QImage picture = reader.read();
        if (picture.isNull()) throw;
        return fromQImage(picture);
    }
}

// Every text analysis reaches the engine through here.
std::vector<Observation> perform(const Image& image, const TextRecognition::Request& request, Recognizer& engine) {
    return engine.perform(onWhite(image), request, 1);
}

// A box of the engine (normalised, top-left origin) in the detector convention (bottom-left).
Rect bottomLeft(const Rect& topLeft) {
    return Rect(topLeft.minX(), 1.0 - topLeft.maxY(), topLeft.width(), topLeft.height());
}

Rect pixelRect(const Rect& normalizedTopLeft, const Image& image) {
    return RedactGeometry::topLeftRect(bottomLeft(normalizedTopLeft), image.width(), image.height());
}

std::vector<Line> lines(const std::vector<Observation>& observations) {
    std::vector<Line> out;
    for (const Observation& o : observations) {
        if (o.candidates.empty()) continue;
        out.push_back({o.candidates.front().text, bottomLeft(o.box)});
    }
    return out;
}

// The picture as OpenCV sees it: three channels in blue, green, red order, transparent pixels
// black (the premultiplied colours as they are).
cv::Mat bgr(const Image& image) {
    cv::Mat out(image.height(), image.width(), CV_8UC3);
    for (int y = 0; y < image.height(); ++y) {
        const cv::Mat row(1, image.width(), CV_8UC4, const_cast<uint8_t*>(image.row(y)));
        cv::Mat target = out.row(y);
        cv::cvtColor(row, target, cv::COLOR_BGRA2BGR);
    }
    return out;
}

cv::Mat grey(const Image& image) {
    cv::Mat out(image.height(), image.width(), CV_8UC1);
    for (int y = 0; y < image.height(); ++y) {
        const cv::Mat row(1, image.width(), CV_8UC4, const_cast<uint8_t*>(image.row(y)));
        cv::Mat target = out.row(y);
        cv::cvtColor(row, target, cv::COLOR_BGRA2GRAY);
    }
    return out;
}

// `mat` reduced so its longer side is at most `side`; the factor from the reduced to the original.
double reduce(cv::Mat& mat, int side) {
    const int longer = std::max(mat.cols, mat.rows);
    if (longer <= side) return 1.0;
    const double f = double(side) / longer;
    cv::Mat small;
    cv::resize(mat, small, cv::Size(std::max(1, int(std::lround(mat.cols * f))), std::max(1, int(std::lround(mat.rows * f)))),
               0, 0, cv::INTER_AREA);
    const double back = double(mat.cols) / small.cols;
    mat = small;
    return back;
}

Rect scaledBack(const cv::Rect& r, double factor) {
    return Rect(r.x * factor, r.y * factor, r.width * factor, r.height * factor);
}

std::string cascadePath() { return std::string(BRISKLET_HAARCASCADES) + "/haarcascade_frontalface_default.xml"; }

// Loading the cascade reads a megabyte of XML: each thread keeps its own, since a classifier is
// not to be shared between threads that detect at once.
cv::CascadeClassifier& faceCascade() {
    thread_local cv::CascadeClassifier cascade;
    thread_local bool loaded = false;
    if (!loaded) {
        try {
            loaded = cascade.load(cascadePath());
        } catch (const cv::Exception&) {
            loaded = false;
        }
        if (!loaded) throw DataMissing("얼굴 인식 데이터를 찾을 수 없어요.");
    }
    return cascade;
}

// Code-point ranges of the maximal runs of text that are not Unicode white space.
std::vector<std::pair<size_t, size_t>> words(const std::string& text) {
    std::vector<std::pair<size_t, size_t>> out;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = int32_t(std::min<size_t>(text.size(), INT32_MAX));
    int32_t i = 0;
    size_t index = 0, start = 0;
    bool inWord = false;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        const bool space = c >= 0 && u_isUWhiteSpace(c);
        if (space && inWord) {
            out.emplace_back(start, index - start);
            inWord = false;
        } else if (!space && !inWord) {
            start = index;
            inWord = true;
        }
        ++index;
    }
    if (inWord) out.emplace_back(start, index - start);
    return out;
}

}  // namespace

TextRecognition::Request textRequest(Recognizer& engine) {
    const std::vector<std::string> supported = engine.supportedLanguages();
    TextRecognition::Request request;
    for (const char* language : kPreferredLanguages)
        if (std::find(supported.begin(), supported.end(), language) != supported.end())
            request.languages.emplace_back(language);
    request.accurate = true;
    request.usesLanguageCorrection = true;
    return request;
}

std::vector<Line> text(const Url& file, Recognizer* engine) {
    Recognizer& e = engineOr(engine);
    const TextRecognition::Request request = textRequest(e);
    return lines(perform(recognitionImage(file), request, e));
}

std::vector<Line> text(const Image& image, Recognizer* engine) {
    Recognizer& e = engineOr(engine);
    const TextRecognition::Request request = textRequest(e);
    return lines(perform(sRGB(image), request, e));
}

std::vector<std::string> codes(const Url& file) {
    ZXingBarcodeReader reader(ZXingBarcodeReader::Codes::qrOnly);
    return reader.payloads(onWhite(recognitionImage(file)));
}

std::vector<WordBox> wordBoxes(const Image& image, Recognizer* engine) {
    Recognizer& e = engineOr(engine);
    TextRecognition::Request request = textRequest(e);
    request.usesLanguageCorrection = false;
    const std::vector<Observation> observations = perform(sRGB(image), request, e);
    std::vector<WordBox> out;
    for (size_t i = 0; i < observations.size(); ++i) {
        const Observation& o = observations[i];
        if (o.candidates.empty()) continue;
        for (const auto& [start, length] : words(o.candidates.front().text))
            if (std::optional<Rect> box = TextRecognition::rangeBox(o, start, length))
                out.push_back({pixelRect(*box, image), int(i)});
    }
    return out;
}

std::vector<Rect> sensitiveTextRegions(const Image& image, Recognizer* engine) {
    Recognizer& e = engineOr(engine);
    const std::vector<Observation> all = perform(sRGB(image), textRequest(e), e);
    std::vector<const Observation*> kept;
    std::vector<std::string> texts;
    for (const Observation& o : all) {
        if (o.candidates.empty()) continue;
        kept.push_back(&o);
        texts.push_back(o.candidates.front().text);
    }
    const std::vector<std::vector<SensitiveMatch>> found = SensitiveTextScanner::scan(texts);
    std::vector<Rect> out;
    for (size_t i = 0; i < found.size() && i < kept.size(); ++i) {
        for (const SensitiveMatch& match : found[i]) {
            if (match.range.end <= match.range.start) continue;
            std::optional<Rect> box = TextRecognition::rangeBox(*kept[i], match.range.start,
                                                                match.range.end - match.range.start);
            if (!box) continue;
            const Rect r = pixelRect(*box, image);
            out.push_back(RedactGeometry::pad(r, std::max(0.12 * r.height(), 2.0)));
        }
    }
    return out;
}

std::vector<Rect> faceRegions(const Image& image) {
    if (image.isNull()) return {};
    cv::CascadeClassifier& cascade = faceCascade();
    cv::Mat g = grey(sRGB(image));
    // No histogram equalisation: on a screen that is mostly white it raises the noise of the
    // background until faces no longer stand out.
    const double back = reduce(g, kDetectionSide);
    std::vector<cv::Rect> faces;
    cascade.detectMultiScale(g, faces, 1.1, 4, 0, cv::Size(24, 24));
    std::vector<Rect> out;
    for (const cv::Rect& f : faces) out.push_back(scaledBack(f, back));
    return out;
}

std::vector<Rect> peopleRegions(const Image& image) {
    if (image.isNull()) return {};
    cv::Mat picture = bgr(sRGB(image));
    const double back = reduce(picture, kDetectionSide);
    // The people detector's window is 64 × 128: a smaller picture holds no one it can find.
    if (picture.cols < 64 || picture.rows < 128) return {};
    cv::HOGDescriptor hog;
    hog.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
    std::vector<cv::Rect> found;
    std::vector<double> scores;
    hog.detectMultiScale(picture, found, scores, 0, cv::Size(8, 8), cv::Size(), 1.05, 2.0);
    std::vector<Rect> out;
    for (size_t i = 0; i < found.size(); ++i)
        if (i < scores.size() && scores[i] >= kPeopleMinimumScore)
            out.push_back(RedactGeometry::pad(scaledBack(found[i], back), 4));
    return out;
}

Image cutout(const Image& image, bool tight) {
    if (image.isNull()) throw CaptureFileError(CaptureFileError::unreadable);
    cv::Mat small = bgr(image);
    const double back = reduce(small, kCutoutSide);
    const int w = small.cols, h = small.rows;
    if (w < 8 || h < 8) throw CaptureFileError(CaptureFileError::unreadable);

    // The seed: what differs from the background the corners agree on, grown a little so that
    // GrabCut learns the background from a ring around it; else the middle of the picture.
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = small.ptr<uint8_t>(y);
        uint8_t* d = rgba.data() + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x, s += 3, d += 4) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = 255;
        }
    }
    cv::Rect seed(w / 8, h / 8, w - 2 * (w / 8), h - 2 * (h / 8));
    if (std::optional<Rect> content = ContentEdges::trim(rgba, w, h, kBackgroundTolerance)) {
        const int grow = std::max(2, int(std::min(content->width(), content->height()) * 0.04));
        const int x0 = std::max(1, int(content->minX()) - grow), y0 = std::max(1, int(content->minY()) - grow);
        const int x1 = std::min(w - 1, int(std::ceil(content->maxX())) + grow);
        const int y1 = std::min(h - 1, int(std::ceil(content->maxY())) + grow);
        if (x1 - x0 >= 2 && y1 - y0 >= 2) seed = cv::Rect(x0, y0, x1 - x0, y1 - y0);
    }

    // Outside the seed is only probably background, and only the picture's outermost pixels are
    // certainly so: a seed rectangle taken as the certain edge of the subject cut off whatever of
    // the subject lay outside it (a window near the screen's edge lost its side).
    cv::Mat mask(h, w, CV_8UC1, cv::Scalar(cv::GC_PR_BGD));
    mask(seed).setTo(cv::Scalar(cv::GC_PR_FGD));
    cv::rectangle(mask, cv::Rect(0, 0, w, h), cv::Scalar(cv::GC_BGD), 1);
    cv::Mat bgdModel, fgdModel;
    try {
        cv::grabCut(small, mask, seed, bgdModel, fgdModel, kCutoutIterations, cv::GC_INIT_WITH_MASK);
    } catch (const cv::Exception&) {
        throw CaptureFileError(CaptureFileError::unreadable);
    }
    cv::Mat subject = (mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD);
    const int found = cv::countNonZero(subject);
    // Nothing, or next to nothing, stands apart from the background.
    if (found < std::max(4, w * h / 1000)) throw CaptureFileError(CaptureFileError::unreadable);

    cv::Mat alpha;
    if (back != 1.0)
        cv::resize(subject, alpha, cv::Size(image.width(), image.height()), 0, 0, cv::INTER_LINEAR);
    else
        alpha = subject;

    ImageBuffer buffer(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* s = image.row(y);
        const uint8_t* m = alpha.ptr<uint8_t>(y);
        uint8_t* d = buffer.row(y);
        for (int x = 0; x < image.width(); ++x, s += 4, d += 4) {
            const unsigned a = m[x];
            for (int c = 0; c < 4; ++c) d[c] = uint8_t((s[c] * a + 127) / 255);
        }
    }
    Image result(std::move(buffer), image.colorSpace(), image.scale());
    if (!tight) return result;
    std::vector<uint8_t> opacity(size_t(image.width()) * size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* r = result.row(y);
        for (int x = 0; x < image.width(); ++x) opacity[size_t(y) * size_t(image.width()) + size_t(x)] = r[4 * x + 3];
    }
    std::optional<Rect> bounds = ContentEdges::opaqueBounds(opacity, image.width(), image.height(), 8);
    if (!bounds) throw CaptureFileError(CaptureFileError::unreadable);
    Image cropped = result.cropped(*bounds);
    if (cropped.isNull()) throw CaptureFileError(CaptureFileError::encodingFailed);
    return Image(cropped.copyPixels(), cropped.colorSpace(), cropped.scale());
}

Image sRGB(const Image& image) {
    if (image.isNull()) return image;
    const ColorSpace::Kind kind = image.colorSpace().kind;
    if (kind == ColorSpace::Kind::sRGB || kind == ColorSpace::Kind::gray) return image;
    if (image.width() > 32768 || image.height() > 32768 ||
        int64_t(image.width()) * image.height() > 160'000'000)
        return image;
    QImage q = toQImage(image);
    if (kind == ColorSpace::Kind::icc) {
        const auto& icc = image.colorSpace().iccProfile;
        QColorSpace space = QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char*>(icc.data()), qsizetype(icc.size())));
        if (!space.isValid()) return image;
        q.setColorSpace(space);
    }
    if (!q.colorSpace().isValid()) return image;
    QImage converted = q.convertedToColorSpace(QColorSpace::SRgb);
    if (converted.isNull()) return image;
    converted.setColorSpace(QColorSpace::SRgb);
    Image out = fromQImage(converted);
    return out.isNull() ? image : out.withScale(image.scale()).withColorSpace(ColorSpace::sRGB());
}

}  // namespace capture::platform::ImageRecognition
