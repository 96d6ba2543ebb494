#pragma once
// How far a recognised text is from the text drawn, for the recognition benchmarks: the edit
// distance between their code points over the true text's length, with white space left out of
// both (spaces, line breaks, tabs, the form feed the tesseract tool ends its page with, the
// ideographic space), since only the letters are read. Header-only.
//
//   double rate = bench::characterErrorRate(read, "오늘은 날씨가 정말 좋습니다.\n");

#include <algorithm>
#include <string>
#include <vector>

namespace capture::bench {

// The code points of UTF-8 text, white space left out.
inline std::u32string printedCodePoints(const std::string& text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
        i += n;
        if (cp != U' ' && cp != U'\n' && cp != U'\t' && cp != U'\r' && cp != U'\f' && cp != U'\u3000')
            out.push_back(cp);
    }
    return out;
}

inline double characterErrorRate(const std::string& read, const std::string& truth) {
    const std::u32string a = printedCodePoints(read), b = printedCodePoints(truth);
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return b.empty() ? 0 : double(row[b.size()]) / double(b.size());
}

}  // namespace capture::bench
