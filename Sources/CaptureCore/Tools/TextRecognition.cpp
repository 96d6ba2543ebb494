#include "CaptureCore/Tools/TextRecognition.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>

#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Tools/LinkScanner.h"

namespace capture::TextRecognition {

namespace {

// Calls `each` with every scalar of a UTF-8 text; malformed bytes come as U+FFFD.
template <class F>
void forEachScalar(std::string_view text, F each) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) c = 0xFFFD;
        if (!each(c)) return;
    }
}

bool isCombiningMark(UChar32 c) { return c >= 0x0300 && c <= 0x036F; }

int graphemeCount(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    const icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (U_FAILURE(status)) return u.countChar32();
    it->setText(u);
    int count = 0;
    for (int32_t at = it->next(); at != icu::BreakIterator::DONE; at = it->next()) ++count;
    return count;
}

uint8_t clampedByte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<uint8_t>(std::lround(v));
}

}  // namespace

// MARK: scores

int meaningfulCount(std::string_view text) {
    int count = 0;
    forEachScalar(text, [&](UChar32 c) {
        if (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) ++count;
        return true;
    });
    return count;
}

int meaningfulCount(const std::vector<Line>& lines) {
    int count = 0;
    for (const Line& line : lines) count += meaningfulCount(line.text);
    return count;
}

double score(const std::vector<Line>& lines) {
    double weighted = 0;
    double counted = 0;
    for (const Line& line : lines) {
        const int n = meaningfulCount(line.text);
        weighted += static_cast<double>(line.confidence) * n;
        counted += n;
    }
    return counted == 0 ? 0 : weighted / counted;
}

bool hasDiacritics(std::string_view text) {
    bool found = false;
    forEachScalar(text, [&](UChar32 c) {
        found = isCombiningMark(c);
        return !found;
    });
    if (found) return true;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return false;
    const icu::UnicodeString decomposed = nfd->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
    if (U_FAILURE(status)) return false;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (isCombiningMark(c)) return true;
        i += U16_LENGTH(c);
    }
    return false;
}

bool looksVertical(const std::vector<Line>& lines) {
    if (lines.empty()) return false;
    size_t tall = 0;
    for (const Line& line : lines)
        if (line.box.height() > 2 * line.box.width() && graphemeCount(line.text) > 1) ++tall;
    return 2 * tall > lines.size();
}

std::optional<Candidate> chosenReading(const std::vector<Candidate>& candidates) {
    if (candidates.empty()) return std::nullopt;
    const Candidate& top = candidates.front();
    if (hasDiacritics(top.text)) return top;
    for (size_t i = 1; i < candidates.size(); ++i) {
        const Candidate& other = candidates[i];
        if (hasDiacritics(other.text) && top.confidence - other.confidence <= kAccentMargin) return other;
    }
    return top;
}

// MARK: images

std::optional<Image> contrastBoosted(const Image& image) {
    if (image.isNull()) return std::nullopt;
    constexpr double contrast = 1.6;
    ImageBuffer out(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* from = image.row(y);
        uint8_t* to = out.row(y);
        for (int x = 0; x < image.width(); ++x, from += 4, to += 4) {
            const uint8_t a = from[3];
            const double b = unpremultiply(from[0], a), g = unpremultiply(from[1], a), r = unpremultiply(from[2], a);
            // Saturation 0 is the luma of the colour; brightness 0 adds nothing.
            const double grey = 0.2125 * r + 0.7154 * g + 0.0721 * b;
            const uint8_t v = premultiply(clampedByte((grey - 127.5) * contrast + 127.5), a);
            to[0] = to[1] = to[2] = v;
            to[3] = a;
        }
    }
    return Image(std::move(out), ColorSpace::sRGB(), image.scale());
}

std::optional<Image> rotateClockwise(const Image& image) {
    if (image.isNull()) return std::nullopt;
    const int w = image.width(), h = image.height();
    ImageBuffer out(h, w);
    // The source's pixel (x, y) lands at (h - 1 - y, x).
    for (int y = 0; y < h; ++y) {
        const uint8_t* from = image.row(y);
        const int column = h - 1 - y;
        for (int x = 0; x < w; ++x, from += 4) std::copy(from, from + 4, out.row(x) + static_cast<size_t>(column) * 4);
    }
    return Image(std::move(out), image.colorSpace(), image.scale());
}

Rect unturnedBox(const Rect& turned) {
    const Rect t = turned.standardized();
    return Rect(t.minY(), 1 - t.maxX(), t.height(), t.width());
}

// MARK: passes

std::vector<Line> run(const Image& image, const std::vector<std::string>& languages, bool accurate,
                      bool correction, float minimumHeight, Recognizer& engine) {
    Request request;
    request.accurate = accurate;
    request.usesLanguageCorrection = correction;
    if (minimumHeight > 0) request.minimumTextHeight = minimumHeight;

    std::vector<std::string> supported;
    try {
        supported = engine.supportedLanguages();
    } catch (...) {
        supported.clear();
    }
    auto isSupported = [&](const std::string& language) {
        return std::find(supported.begin(), supported.end(), language) != supported.end();
    };
    std::vector<std::string> chosen;
    for (const std::string& language : languages)
        if (isSupported(language)) chosen.push_back(language);
    if (chosen.empty()) {
        request.automaticallyDetectsLanguage = true;
        for (const std::string& language : fallbackLanguages())
            if (isSupported(language)) chosen.push_back(language);
    }
    request.languages = std::move(chosen);

    std::vector<Line> lines;
    for (const Observation& observation : engine.perform(image, request, kCandidatesPerLine)) {
        std::optional<Candidate> reading = chosenReading(observation.candidates);
        if (!reading) continue;
        lines.push_back(Line{std::move(reading->text), observation.box, reading->confidence});
    }
    return lines;
}

std::vector<Line> recognize(const Image& image, const std::vector<std::string>& languages, Recognizer& engine) {
    const std::optional<Image> redrawn = redraw(image);
    if (!redrawn) throw RecognitionError(RecognitionError::noText);

    std::vector<Line> best;
    double bestScore = 0;
    auto consider = [&](std::vector<Line> lines) {
        const double s = score(lines);
        const bool enough = s >= kStopScore && meaningfulCount(lines) > 0;
        if (s > bestScore) {
            bestScore = s;
            best = std::move(lines);
        }
        return enough;
    };
    auto answer = [&] {
        if (meaningfulCount(best) < 1) throw RecognitionError(RecognitionError::noText);
        return best;
    };
    // Readable text from an earlier pass outweighs the failure of a later, optional one.
    auto later = [&](int pass, auto body) -> bool {
        try {
            return body();
        } catch (const std::exception& error) {
            if (meaningfulCount(best) < 1) throw;
            logEvent("ocr", "pass " + std::to_string(pass) + " failed, keeping the earlier reading: " + error.what(),
                     Diagnostics::Level::warning);
            return true;
        }
    };

    if (consider(run(*redrawn, languages, true, true, 0, engine))) return answer();
    if (later(2, [&] { return consider(run(*redrawn, languages, true, false, kMinimumTextHeight, engine)); }))
        return answer();
    if (later(3, [&] {
            const std::optional<Image> boosted = contrastBoosted(*redrawn);
            return boosted && consider(run(*boosted, languages, true, false, 0, engine));
        }))
        return answer();
    later(4, [&] {
        if (!looksVertical(best)) return false;
        const std::optional<Image> turned = rotateClockwise(*redrawn);
        if (!turned) return false;
        std::vector<Line> lines = run(*turned, languages, true, false, 0, engine);
        for (Line& line : lines) line.box = unturnedBox(line.box);
        consider(std::move(lines));
        return false;
    });
    return answer();
}

// MARK: reading order

std::string arrange(const std::vector<Line>& input) {
    std::vector<const Line*> lines;
    for (const Line& line : input)
        if (!line.text.empty()) lines.push_back(&line);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line* a, const Line* b) { return a->box.midY() < b->box.midY(); });

    std::vector<std::vector<const Line*>> rows;
    for (const Line* line : lines) {
        if (!rows.empty()) {
            const Line* last = rows.back().back();
            const double limit = kSameRow * std::max(line->box.height(), last->box.height());
            if (std::fabs(line->box.midY() - last->box.midY()) < limit) {
                rows.back().push_back(line);
                continue;
            }
        }
        rows.push_back({line});
    }

    std::vector<std::string> output;
    double previousBottom = 0, previousHeight = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<const Line*>& row = rows[r];
        std::stable_sort(row.begin(), row.end(),
                         [](const Line* a, const Line* b) { return a->box.minX() < b->box.minX(); });
        double top = row.front()->box.minY(), bottom = row.front()->box.maxY(), height = row.front()->box.height();
        for (const Line* line : row) {
            top = std::min(top, line->box.minY());
            bottom = std::max(bottom, line->box.maxY());
            height = std::max(height, line->box.height());
        }
        if (r > 0 && top - previousBottom > kParagraphGap * std::max(height, previousHeight)) output.emplace_back();
        std::string text;
        for (const Line* line : row) {
            if (line != row.front()) text += ' ';
            text += line->text;
        }
        output.push_back(std::move(text));
        previousBottom = bottom;
        previousHeight = height;
    }
    std::string joined;
    for (size_t i = 0; i < output.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += output[i];
    }
    return joined;
}

// MARK: links and codes

std::vector<Url> links(std::string_view text) {
    std::vector<Url> kept;
    std::unordered_set<std::string> seen;
    for (const std::string& match : LinkScanner::scan(text)) {
        std::optional<Url> url = Url::parse(match);
        if (!url) continue;
        const std::string scheme = url->scheme();
        if (scheme != "http" && scheme != "https") continue;
        if (!seen.insert(url->absoluteString()).second) continue;
        kept.push_back(std::move(*url));
    }
    return kept;
}

std::vector<Code> codes(const Image& image, BarcodeReader& reader) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
    const std::optional<Image> redrawn = redraw(image);
    if (!redrawn) return {};
    std::vector<Code> found;
    std::unordered_set<std::string> seen;
    for (std::string& payload : reader.payloads(*redrawn))
        if (seen.insert(payload).second) found.emplace_back(std::move(payload));
    return found;
}

std::optional<Rect> rangeBox(const Observation& observation, size_t start, size_t length) {
    const size_t count = observation.glyphs.size();
    if (start >= count) return std::nullopt;
    const size_t end = start + std::min(length, count - start);
    Rect box = Rect::null();
    for (size_t i = start; i < end; ++i)
        if (!observation.glyphs[i].isNull()) box = box.unionWith(observation.glyphs[i]);
    if (box.isNull()) return std::nullopt;
    return box;
}

}  // namespace capture::TextRecognition
