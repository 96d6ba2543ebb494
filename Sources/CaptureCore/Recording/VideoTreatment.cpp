#include "CaptureCore/Recording/VideoTreatment.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "CaptureCore/Editor/Imaging/BackdropGradients.h"
#include "CaptureCore/Shared/Imaging/BoxBlur.h"

namespace capture {

namespace {

// A string-keyed cache that drops its least recently used entries once the summed costs pass
// the limit, so a long session of many sizes and captions never grows without bound.
template <class Value>
class CostCache {
public:
    explicit CostCache(int64_t limit) : limit_(limit) {}

    std::optional<Value> find(const std::string& key) {
        std::lock_guard lock(mutex_);
        auto it = index_.find(key);
        if (it == index_.end()) return std::nullopt;
        order_.splice(order_.begin(), order_, it->second);
        ++hits_;
        return it->second->value;
    }
    void insert(const std::string& key, Value value, int64_t cost) {
        std::lock_guard lock(mutex_);
        ++builds_;
        if (auto it = index_.find(key); it != index_.end()) {
            total_ -= it->second->cost;
            order_.erase(it->second);
            index_.erase(it);
        }
        // An entry dearer than the whole limit is handed out but never kept.
        if (cost > limit_) return;
        order_.push_front(Entry{key, std::move(value), cost});
        index_[key] = order_.begin();
        total_ += cost;
        while (total_ > limit_ && !order_.empty()) {
            total_ -= order_.back().cost;
            index_.erase(order_.back().key);
            order_.pop_back();
        }
    }
    void clear() {
        std::lock_guard lock(mutex_);
        order_.clear();
        index_.clear();
        total_ = 0;
        hits_ = builds_ = 0;
    }
    std::pair<int64_t, int64_t> counts() {
        std::lock_guard lock(mutex_);
        return {hits_, builds_};
    }

private:
    struct Entry {
        std::string key;
        Value value;
        int64_t cost;
    };
    std::mutex mutex_;
    int64_t limit_;
    int64_t total_ = 0;
    int64_t hits_ = 0, builds_ = 0;
    std::list<Entry> order_;
    std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};

int64_t byteCost(const Image& image) { return image.isNull() ? 0 : int64_t(image.bytesPerRow()) * image.height(); }
int64_t byteCost(const MaskPair& pair) { return byteCost(pair.mask.bitmap) + byteCost(pair.shadow.bitmap); }

struct Caches {
    // The backdrops and masks carry their bitmaps' bytes as cost too, so their limits bound memory
    // rather than only counting entries.
    CostCache<TreatmentLayer> backdrops{VideoTreatment::kBackdropCacheLimit};
    CostCache<MaskPair> masks{VideoTreatment::kMaskCacheLimit};
    CostCache<Image> captions{VideoTreatment::kCaptionCacheLimit};
    std::mutex typesetterMutex;
    std::shared_ptr<const CaptionTypesetter> typesetter;
};

Caches& caches() {
    static Caches shared;
    return shared;
}

uint8_t channel(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// Truncated to an integer as the cache keys write sizes and radii; a value past the range of
// integers (a damaged stored radius) is held to it rather than converted undefinedly.
std::string integerText(double v) {
    if (std::isnan(v)) return "0";
    constexpr double limit = 9.2e18;
    return std::to_string(static_cast<int64_t>(std::clamp(v, -limit, limit)));
}

// "1920.0", "1080.5": a decimal number with its fraction, as the caption key writes sizes.
std::string decimalText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    std::string s = buf;
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

// Coverage of the pixel centred at (px, py) by a rounded rectangle, from its signed distance, so
// the edges are smooth without supersampling.
double roundedCoverage(double px, double py, const Rect& r, double radius) {
    const double cx = r.origin.x + r.size.width / 2, cy = r.origin.y + r.size.height / 2;
    const double hx = r.size.width / 2 - radius, hy = r.size.height / 2 - radius;
    const double qx = std::abs(px - cx) - hx, qy = std::abs(py - cy) - hy;
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    const double distance = std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0) - radius;
    return std::clamp(0.5 - distance, 0.0, 1.0);
}

// Bilinear sampling of a bitmap stretched over a destination span: for each destination column
// (or row) the two source indices and the weight of the second in 1/256.
struct Taps {
    std::vector<int> first, second;
    std::vector<int> weight;
};

// Destination pixels [0, count) whose centres map into the source span [srcStart, srcStart +
// srcLength) of a bitmap `size` long, the destination span starting at `dstStart` with `dstLength`.
Taps taps(int count, double dstStart, double dstLength, double srcStart, double srcLength, int size) {
    Taps t;
    t.first.resize(size_t(count));
    t.second.resize(size_t(count));
    t.weight.resize(size_t(count));
    const double step = srcLength / dstLength;
    for (int i = 0; i < count; ++i) {
        double s = srcStart + (i + 0.5 - dstStart) * step - 0.5;
        s = std::clamp(s, 0.0, double(size - 1));
        const int a = std::min(int(s), size - 1);
        t.first[size_t(i)] = a;
        t.second[size_t(i)] = std::min(a + 1, size - 1);
        t.weight[size_t(i)] = int(std::lround((s - a) * 256));
    }
    return t;
}

inline uint32_t lerpPixel(uint32_t a, uint32_t b, int w) {
    // Two channels at a time in 8.8 fixed point.
    const uint32_t rbA = a & 0x00FF00FFu, gaA = (a >> 8) & 0x00FF00FFu;
    const uint32_t rbB = b & 0x00FF00FFu, gaB = (b >> 8) & 0x00FF00FFu;
    const uint32_t iw = uint32_t(256 - w), uw = uint32_t(w);
    const uint32_t rb = ((rbA * iw + rbB * uw + 0x00800080u) >> 8) & 0x00FF00FFu;
    const uint32_t ga = ((gaA * iw + gaB * uw + 0x00800080u) >> 8) & 0x00FF00FFu;
    return rb | (ga << 8);
}

#if defined(__SSE2__)
// a + (b − a) × w / 128 in 16-bit lanes of 0…255 values, w in 0…128.
inline __m128i blend16(__m128i a, __m128i b, __m128i w) {
    return _mm_add_epi16(a, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(b, a), w), 7));
}
#endif

// A row sampler: the two source rows blended once per source column into a scratch row, then
// each destination column blends its two neighbours there. Blending the rows first costs one
// blend per source column instead of two per destination column.
class RowSampler {
public:
    // One pixel more than the source row: a column's two neighbours are always read as one pair,
    // and the last column's pair (weight 0) reaches past the row.
    RowSampler(const Image& source, const Taps& cols)
        : source_(source), cols_(cols), mixed_(size_t(source.width()) + 1, 0) {
#if defined(__SSE2__)
        // Each column's weight in 1/128, in the four 16-bit lanes of its pixel, made once.
        lanes_.resize(cols.weight.size() * 4);
        for (size_t i = 0; i < cols.weight.size(); ++i)
            for (size_t k = 0; k < 4; ++k) lanes_[i * 4 + k] = int16_t((cols.weight[i] + 1) >> 1);
#endif
    }

    // Prepares source rows (ya, yb, weight wy) for destination columns [x0, x1).
    void prepare(int ya, int yb, int wy, int x0, int x1) {
        if (x1 <= x0) return;
        const int lo = cols_.first[size_t(x0)], hi = cols_.second[size_t(x1 - 1)];
        const auto* ra = reinterpret_cast<const uint32_t*>(source_.row(ya));
        const auto* rb = reinterpret_cast<const uint32_t*>(source_.row(yb));
        if (wy == 0 || ya == yb) {
            std::memcpy(mixed_.data() + lo, ra + lo, size_t(hi - lo + 1) * 4);
            return;
        }
        int c = lo;
#if defined(__SSE2__)
        // Four pixels at a time in 16-bit lanes, with the weight in 1/128 so products stay in range.
        const __m128i zero = _mm_setzero_si128(), weight = _mm_set1_epi16(short((wy + 1) >> 1));
        for (; c + 4 <= hi + 1; c += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ra + c));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rb + c));
            const __m128i lo16 = blend16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), weight);
            const __m128i hi16 = blend16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), weight);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(mixed_.data() + c), _mm_packus_epi16(lo16, hi16));
        }
#endif
        for (; c <= hi; ++c) mixed_[size_t(c)] = lerpPixel(ra[c], rb[c], wy);
    }
    uint32_t at(int x) const {
        const size_t i = size_t(x);
        return lerpPixel(mixed_[size_t(cols_.first[i])], mixed_[size_t(cols_.second[i])], cols_.weight[i]);
    }
    // Whether every pixel written is opaque.
    bool fill(int x0, int x1, uint32_t* out) const {
        int x = x0;
        uint32_t all = 0xff000000u;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        __m128i allFour = _mm_set1_epi32(-1);
        // A column's second tap is its first plus one, or (the last column, weight 0) the same:
        // both neighbours come in one load of two pixels.
        const auto pair = [&](size_t i) {
            return _mm_unpacklo_epi8(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mixed_.data() + cols_.first[i])), zero);
        };
        const auto weights = [&](size_t i) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes_.data() + i * 4));
        };
        for (; x + 4 <= x1; x += 4) {
            const size_t i = size_t(x);
            const __m128i p0 = pair(i), p1 = pair(i + 1), p2 = pair(i + 2), p3 = pair(i + 3);
            const __m128i r0 = blend16(_mm_unpacklo_epi64(p0, p1), _mm_unpackhi_epi64(p0, p1), weights(i));
            const __m128i r1 = blend16(_mm_unpacklo_epi64(p2, p3), _mm_unpackhi_epi64(p2, p3), weights(i + 2));
            const __m128i four = _mm_packus_epi16(r0, r1);
            allFour = _mm_and_si128(allFour, four);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), four);
        }
        // Two more as before, so that only an odd last pixel takes the 1/256 blend below.
        if (x + 2 <= x1) {
            const size_t i = size_t(x);
            const __m128i p0 = pair(i), p1 = pair(i + 1);
            const __m128i r = blend16(_mm_unpacklo_epi64(p0, p1), _mm_unpackhi_epi64(p0, p1), weights(i));
            const __m128i two = _mm_packus_epi16(r, r);
            allFour = _mm_and_si128(allFour, two);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), two);
            x += 2;
        }
        allFour = _mm_and_si128(allFour, _mm_srli_si128(allFour, 8));
        allFour = _mm_and_si128(allFour, _mm_srli_si128(allFour, 4));
        all &= uint32_t(_mm_cvtsi128_si32(allFour));
#endif
        for (; x < x1; ++x) {
            out[x] = at(x);
            all &= out[x];
        }
        return (all >> 24) == 255;
    }

private:
    const Image& source_;
    const Taps& cols_;
    std::vector<uint32_t> mixed_;
    std::vector<int16_t> lanes_;
};

// The alpha channel alone at one destination column, for the mask and the shadow.
inline uint8_t alphaAt(const uint8_t* ra, const uint8_t* rb, const Taps& cols, int wy, int x) {
    const size_t i = size_t(x);
    const int c0 = cols.first[i] * 4 + 3, c1 = cols.second[i] * 4 + 3, wx = cols.weight[i];
    const int top = ra[c0] * (256 - wx) + ra[c1] * wx;
    const int bottom = rb[c0] * (256 - wx) + rb[c1] * wx;
    return uint8_t((top * (256 - wy) + bottom * wy + (1 << 15)) >> 16);
}

inline uint32_t scalePixel(uint32_t p, uint32_t s) {  // s in 0…256
    const uint32_t rb = (((p & 0x00FF00FFu) * s + 0x00800080u) >> 8) & 0x00FF00FFu;
    const uint32_t ga = ((((p >> 8) & 0x00FF00FFu) * s + 0x00800080u) >> 8) & 0x00FF00FFu;
    return rb | (ga << 8);
}

// Source-over of premultiplied pixels.
inline uint32_t over(uint32_t top, uint32_t bottom) {
    const uint32_t alpha = top >> 24;
    return top + scalePixel(bottom, 256 - (alpha + (alpha >> 7)));
}

struct RowTaps {
    int first, second, weight;
};
RowTaps rowTap(const Taps& t, int y) { return {t.first[size_t(y)], t.second[size_t(y)], t.weight[size_t(y)]}; }

// The frame's part `source` (top-left pixels) stretched over the whole output, a row at a time.
class StretchedRows {
public:
    StretchedRows(const Image& frame, const Rect& source)
        : cols_(taps(frame.width(), 0, frame.width(), source.origin.x, source.size.width, frame.width())),
          rows_(taps(frame.height(), 0, frame.height(), source.origin.y, source.size.height, frame.height())),
          sampler_(frame, cols_),
          width_(frame.width()) {}
    StretchedRows(const StretchedRows&) = delete;  // the sampler refers to the taps

    void draw(int y, uint32_t* dst) {
        const RowTaps r = rowTap(rows_, y);
        sampler_.prepare(r.first, r.second, r.weight, 0, width_);
        sampler_.fill(0, width_, dst);
    }

private:
    const Taps cols_, rows_;
    RowSampler sampler_;
    const int width_;
};

// Per bitmap row, the first and last column whose alpha is at least `least` (first > last when
// none): 255 for where the mask is solid, 1 for where a layer shows at all.
std::vector<std::pair<int, int>> alphaRuns(const Image& mask, uint8_t least) {
    std::vector<std::pair<int, int>> runs(size_t(mask.height()), {1, 0});
    for (int y = 0; y < mask.height(); ++y) {
        const uint8_t* row = mask.row(y);
        // From either end inwards: a row's run is most of it.
        int first = 0, last = mask.width() - 1;
        while (first <= last && row[first * 4 + 3] < least) ++first;
        while (last >= first && row[last * 4 + 3] < least) --last;
        if (first <= last) runs[size_t(y)] = {first, last};
    }
    return runs;
}

// The framed picture, a row at a time: the backdrop stretched over the frame, the shadow over it,
// and the frame's part `source` scaled into `inner` through the mask. Where the mask is wholly
// opaque, the picture is written straight and the layers beneath are never sampled.
class FramedRows {
public:
    FramedRows(const Image& frame, const Rect& source, const Rect& inner, TreatmentLayer backdrop,
               std::optional<MaskPair> masks)
        : w_(frame.width()),
          h_(frame.height()),
          backdrop_(std::move(backdrop)),
          masks_(std::move(masks)),
          bgCols_(taps(w_, 0, w_, 0, backdrop_.bitmap.width(), backdrop_.bitmap.width())),
          bgRows_(taps(h_, 0, h_, 0, backdrop_.bitmap.height(), backdrop_.bitmap.height())),
          ix0_(std::clamp(int(std::ceil(inner.minX() - 0.5)), 0, w_)),
          ix1_(std::clamp(int(std::ceil(inner.maxX() - 0.5)), ix0_, w_)),
          iy0_(std::clamp(int(std::ceil(inner.minY() - 0.5)), 0, h_)),
          iy1_(std::clamp(int(std::ceil(inner.maxY() - 0.5)), iy0_, h_)),
          frameCols_(taps(w_, inner.minX(), inner.size.width, source.origin.x, source.size.width, frame.width())),
          frameRows_(taps(h_, inner.minY(), inner.size.height, source.origin.y, source.size.height, frame.height())),
          picture_(frame, frameCols_),
          background_(backdrop_.bitmap, bgCols_) {
        if (masks_) {
            const Image& m = masks_->mask.bitmap;
            maskCols_ = taps(w_, masks_->mask.rect.origin.x, masks_->mask.rect.size.width, 0, m.width(), m.width());
            maskRows_ = taps(h_, masks_->mask.rect.origin.y, masks_->mask.rect.size.height, 0, m.height(), m.height());
            runs_ = alphaRuns(m, 255);
            // The shadow covers the mask (its alpha is the mask's and more): beyond it, both are 0.
            shaded_ = alphaRuns(masks_->shadow.bitmap, 1);
        }
    }
    FramedRows(const FramedRows&) = delete;  // the samplers refer to the taps and the layers

    void draw(int y, uint32_t* dst) {
        const int w = w_;
        const auto& masks = masks_;
        const auto& maskCols = maskCols_;
        const int ix0 = ix0_, ix1 = ix1_;
        const bool pictureRow = y >= iy0_ && y < iy1_;
        // The picture's columns where the mask is certainly 255: both mask rows opaque under
        // both taps of every column.
        int solid0 = ix0, solid1 = pictureRow ? ix1 : ix0;
        RowTaps mr{0, 0, 0};
        if (masks) {
            mr = rowTap(maskRows_, y);
            const int lo = std::max(runs_[size_t(mr.first)].first, runs_[size_t(mr.second)].first);
            const int hi = std::min(runs_[size_t(mr.first)].second, runs_[size_t(mr.second)].second);
            if (!pictureRow || lo > hi) {
                solid1 = solid0;
            } else {
                solid0 = int(std::lower_bound(maskCols.first.begin(), maskCols.first.end(), lo) - maskCols.first.begin());
                solid1 = int(std::upper_bound(maskCols.second.begin(), maskCols.second.end(), hi) - maskCols.second.begin());
                solid0 = std::clamp(solid0, ix0, ix1);
                solid1 = std::clamp(solid1, solid0, ix1);
            }
        }
        if (pictureRow) {
            const RowTaps fr = rowTap(frameRows_, y);
            picture_.prepare(fr.first, fr.second, fr.weight, ix0, ix1);
        }
        const RowTaps br = rowTap(bgRows_, y);
        // Beneath the solid picture the backdrop is never seen; a frame pixel that is not opaque
        // prepares its own column below.
        background_.prepare(br.first, br.second, br.weight, 0, solid1 > solid0 ? solid0 : w);
        if (solid1 > solid0) background_.prepare(br.first, br.second, br.weight, solid1, w);
        const uint8_t* maskA = masks ? masks->mask.bitmap.row(mr.first) : nullptr;
        const uint8_t* maskB = masks ? masks->mask.bitmap.row(mr.second) : nullptr;
        const uint8_t* shadowA = masks ? masks->shadow.bitmap.row(mr.first) : nullptr;
        const uint8_t* shadowB = masks ? masks->shadow.bitmap.row(mr.second) : nullptr;
        auto shadowed = [&](int x, uint32_t bg) {
            return masks ? over(alphaAt(shadowA, shadowB, maskCols, mr.weight, x) << 24, bg) : bg;
        };
        // The columns the shadow (and so the mask) may reach: those with a tap inside either mask
        // row's covered run. Elsewhere on this row only the backdrop shows.
        int shade0 = 0, shade1 = masks ? 0 : w;
        if (masks) {
            const auto& ra = shaded_[size_t(mr.first)];
            const auto& rb = shaded_[size_t(mr.second)];
            const int lo = std::min(ra.first > ra.second ? INT_MAX : ra.first, rb.first > rb.second ? INT_MAX : rb.first);
            const int hi = std::max(ra.first > ra.second ? -1 : ra.second, rb.first > rb.second ? -1 : rb.second);
            if (lo <= hi) {
                // Taps rise with x: the first column whose second tap reaches lo, up to the last
                // whose first tap is within hi.
                shade0 = int(std::lower_bound(maskCols.second.begin(), maskCols.second.end(), lo) - maskCols.second.begin());
                shade1 = int(std::upper_bound(maskCols.first.begin(), maskCols.first.end(), hi) - maskCols.first.begin());
            }
        }
        // Everything but the solid span: the backdrop first (two pixels at a time), then the shadow
        // and the picture's masked edge over it where they reach.
        const bool solid = solid1 > solid0;
        auto layers = [&](int x0, int x1) {
            background_.fill(x0, x1, dst);
            x0 = std::max(x0, shade0);
            x1 = std::min(x1, shade1);
            for (int x = x0; x < x1; ++x) {
                uint32_t top = 0;
                if (pictureRow && x >= ix0 && x < ix1) {
                    const uint32_t m = masks ? alphaAt(maskA, maskB, maskCols, mr.weight, x) : 255;
                    top = scalePixel(picture_.at(x), m + (m >> 7));
                }
                dst[x] = over(top, shadowed(x, dst[x]));
            }
        };
        layers(0, solid ? solid0 : w);
        if (!solid) return;
        layers(solid1, w);
        // An opaque frame (every decoded movie) leaves nothing beneath to show.
        if (picture_.fill(solid0, solid1, dst)) return;
        for (int x = solid0; x < solid1; ++x) {
            if ((dst[x] >> 24) == 255) continue;
            background_.prepare(br.first, br.second, br.weight, x, x + 1);
            dst[x] = over(dst[x], shadowed(x, background_.at(x)));
        }
    }

private:
    const int w_, h_;
    const TreatmentLayer backdrop_;
    const std::optional<MaskPair> masks_;
    const Taps bgCols_, bgRows_;
    Taps maskCols_, maskRows_;
    std::vector<std::pair<int, int>> runs_, shaded_;
    // Columns and rows whose centres fall inside the inner rectangle carry the picture.
    const int ix0_, ix1_, iy0_, iy1_;
    const Taps frameCols_, frameRows_;
    RowSampler picture_, background_;
};

}  // namespace

// What one frame's treatment draws at its time, set up once: the framed or stretched picture
// (or the frame's own rows) and the caption box over them.
struct TreatedRows::State {
    const Image& frame;
    std::optional<FramedRows> framed;
    std::optional<StretchedRows> stretched;
    Image caption;
    int captionLeft = 0, captionTop = 0;
    explicit State(const Image& f) : frame(f) {}
};

TreatedRows::TreatedRows(const VideoTreatment& treatment, const Image& frame, double t) {
    if (!treatment.hasEffect() || frame.isNull()) return;
    const int w = frame.width(), h = frame.height();
    const double z = treatment.currentZoom(t);
    const bool withCaption = treatment.isActive(t) && !treatment.caption.empty();
    if (z <= 1 && !treatment.backdrop && !withCaption) return;
    s_ = std::make_unique<State>(frame);
    State& s = *s_;

    // The crop in y-up coordinates becomes rows counted from the top.
    Rect source{0, 0, double(w), double(h)};
    if (z > 1) {
        const Rect up = treatment.zoomCrop(w, h, t);
        source = Rect{up.origin.x, h - up.maxY(), up.size.width, up.size.height};
    }
    if (treatment.backdrop) {
        const Rect bounds{0, 0, double(w), double(h)};
        // Symmetric margins, so the inner rectangle reads the same from the top as from the bottom.
        const Rect inner{0.06 * w, 0.06 * h, 0.88 * w, 0.88 * h};
        s.framed.emplace(frame, source, inner,
                         VideoTreatment::backdropImage(treatment.backdropStyle, Size{double(w), double(h)}),
                         VideoTreatment::roundedFrameMask(inner, bounds, treatment.cornerRadius));
    } else if (z > 1) {
        s.stretched.emplace(frame, source);
    }
    if (withCaption) {
        s.caption = VideoTreatment::captionImage(treatment.caption, w, h);
        if (!s.caption.isNull()) {
            s.captionLeft = int(std::floor(w / 2.0 - s.caption.width() / 2.0));
            s.captionTop = int(std::lround(h - 0.08 * h - s.caption.height()));
        }
    }
}

TreatedRows::~TreatedRows() = default;

void TreatedRows::draw(int y, uint32_t* row) {
    State& s = *s_;
    if (s.framed) s.framed->draw(y, row);
    else if (s.stretched) s.stretched->draw(y, row);
    else std::memcpy(row, s.frame.row(y), size_t(s.frame.width()) * 4);
    const Image& box = s.caption;
    const int cy = y - s.captionTop;
    if (box.isNull() || cy < 0 || cy >= box.height()) return;
    const auto* src = reinterpret_cast<const uint32_t*>(box.row(cy));
    const int x0 = std::max(0, -s.captionLeft), x1 = std::min(box.width(), s.frame.width() - s.captionLeft);
    for (int x = x0; x < x1; ++x) row[s.captionLeft + x] = over(src[x], row[s.captionLeft + x]);
}

bool VideoTreatment::hasEffect() const { return zoom > 1 || backdrop || !caption.empty(); }

double VideoTreatment::currentZoom(double t) const {
    if (!isActive(t) || !(zoom > 1)) return 1;
    const double ramp = std::min((end - start) * 0.5, std::max(speed, 0.25) * 0.32);
    double e = 1;
    if (ramp > 0) {
        const double a = (t - start) / ramp, b = (end - t) / ramp;
        if (a < 1) e = std::max(std::min(a, b), 0.0);
        else if (b < 1) e = std::max(b, 0.0);
    }
    return (zoom - 1) * e * e * (3 - 2 * e) + 1;
}

Rect VideoTreatment::zoomCrop(double width, double height, double t) const {
    const double z = currentZoom(t);
    const double cw = width / z, ch = height / z;
    const double x = std::clamp(width * focusX - cw / 2, 0.0, std::max(width - cw, 0.0));
    const double y = std::clamp(height * focusY - ch / 2, 0.0, std::max(height - ch, 0.0));
    return {x, y, cw, ch};
}

Image VideoTreatment::apply(const Image& frame, double t, const std::shared_ptr<ImageBufferPool>& pool) const {
    TreatedRows rows(*this, frame, t);
    if (!rows.changes()) return frame;
    const int w = frame.width(), h = frame.height();
    // Every byte of the output is written below, so a reused buffer needs no clearing.
    ImageBuffer out = pool ? pool->take(w, h) : ImageBuffer::uninitialised(w, h);
    for (int y = 0; y < h; ++y) rows.draw(y, reinterpret_cast<uint32_t*>(out.row(y)));
    if (pool) return pool->image(std::move(out)).withColorSpace(frame.colorSpace()).withScale(frame.scale());
    return Image(std::move(out), frame.colorSpace(), frame.scale());
}

TreatmentLayer VideoTreatment::backdropImage(int64_t style, Size size) {
    const int index = backdropIndices[size_t(std::clamp<int64_t>(style, 0, 5))];
    const BackdropGradient& gradient = backdropGradient(index);
    const Rect whole{0, 0, size.width, size.height};
    const std::string key = std::to_string(index) + ":" + integerText(size.width) + "x" + integerText(size.height);
    if (auto hit = caches().backdrops.find(key)) return *hit;

    const int width = std::max(int(std::min(size.width, 1920.0)), 2);
    const int height = std::max(int(std::min(size.height, 1080.0)), 2);
    ImageBuffer buffer = ImageBuffer::uninitialised(width, height);
    // From the top-left corner to the bottom-right: every pixel projects inside the ends.
    const double dx = width, dy = height, length = dx * dx + dy * dy;
    for (int y = 0; y < height; ++y) {
        auto* row = buffer.row(y);
        for (int x = 0; x < width; ++x) {
            const double f = std::clamp(((x + 0.5) * dx + (y + 0.5) * dy) / length, 0.0, 1.0);
            row[x * 4 + 0] = channel(gradient.start.b + (gradient.end.b - gradient.start.b) * f);
            row[x * 4 + 1] = channel(gradient.start.g + (gradient.end.g - gradient.start.g) * f);
            row[x * 4 + 2] = channel(gradient.start.r + (gradient.end.r - gradient.start.r) * f);
            row[x * 4 + 3] = 255;
        }
    }
    TreatmentLayer layer{Image(std::move(buffer)), whole};
    caches().backdrops.insert(key, layer, byteCost(layer.bitmap));
    return layer;
}

std::optional<MaskPair> VideoTreatment::roundedFrameMask(const Rect& rect, const Rect& bounds, double radius) {
    if (bounds.size.width < 4 || bounds.size.height < 4) return std::nullopt;
    const std::string key = integerText(bounds.size.width) + "x" + integerText(bounds.size.height) + ":" + integerText(radius);
    if (auto hit = caches().masks.find(key)) return *hit;

    const double s = std::min(960.0 / std::max(bounds.size.width, bounds.size.height), 1.0);
    const int bw = std::max(int(std::lround(bounds.size.width * s)), 4);
    const int bh = std::max(int(std::lround(bounds.size.height * s)), 4);
    const Rect innerRect{(rect.origin.x - bounds.origin.x) * s, (rect.origin.y - bounds.origin.y) * s,
                         rect.size.width * s, rect.size.height * s};
    const double r = std::max(std::min(std::min(innerRect.size.width, innerRect.size.height) / 2, radius * s), 0.0);

    std::vector<float> fill(size_t(bw) * size_t(bh)), cast(size_t(bw) * size_t(bh));
    // The shadow falls 6 px (scaled) downwards: in top-left rows, a larger y.
    const Rect castRect = innerRect.offsetBy(0, 6 * s);
    for (int y = 0; y < bh; ++y) {
        for (int x = 0; x < bw; ++x) {
            fill[size_t(y) * bw + x] = float(roundedCoverage(x + 0.5, y + 0.5, innerRect, r));
            cast[size_t(y) * bw + x] = float(roundedCoverage(x + 0.5, y + 0.5, castRect, r));
        }
    }
    // A shadow blur of 20 spreads like a Gaussian of half that deviation.
    BoxBlur::blurPlane1(cast, bw, bh, 10 * s, false);
    ImageBuffer mask = ImageBuffer::uninitialised(bw, bh), shadow = ImageBuffer::uninitialised(bw, bh);
    for (int y = 0; y < bh; ++y) {
        uint8_t* mr = mask.row(y);
        uint8_t* sr = shadow.row(y);
        for (int x = 0; x < bw; ++x) {
            const float f = fill[size_t(y) * bw + x];
            const float c = std::clamp(cast[size_t(y) * bw + x], 0.0f, 1.0f) * 0.45f;
            const uint8_t a = channel(f);
            mr[x * 4 + 0] = mr[x * 4 + 1] = mr[x * 4 + 2] = a;  // white, premultiplied
            mr[x * 4 + 3] = a;
            sr[x * 4 + 0] = sr[x * 4 + 1] = sr[x * 4 + 2] = 0;  // black
            sr[x * 4 + 3] = channel(f + c * (1 - f));
        }
    }
    MaskPair pair{{Image(std::move(mask)), bounds}, {Image(std::move(shadow)), bounds}};
    caches().masks.insert(key, pair, byteCost(pair));
    return pair;
}

Image VideoTreatment::captionImage(const std::string& text, double width, double height) {
    if (width < 1 || height < 1 || text.empty()) return {};
    const std::string key = decimalText(width) + "x" + decimalText(height) + ":" + text;
    if (auto hit = caches().captions.find(key)) return *hit;
    std::shared_ptr<const CaptionTypesetter> typesetter;
    {
        std::lock_guard lock(caches().typesetterMutex);
        typesetter = caches().typesetter;
    }
    if (!typesetter) return {};
    Image box = typesetter->typeset(text, width, height);
    if (box.isNull()) return {};
    caches().captions.insert(key, box, byteCost(box));
    return box;
}

void VideoTreatment::setCaptionTypesetter(std::shared_ptr<const CaptionTypesetter> typesetter) {
    std::lock_guard lock(caches().typesetterMutex);
    caches().typesetter = std::move(typesetter);
}

TreatmentCacheCounts VideoTreatment::cacheCounts() {
    TreatmentCacheCounts c;
    std::tie(c.backdropHits, c.backdropBuilds) = caches().backdrops.counts();
    std::tie(c.maskHits, c.maskBuilds) = caches().masks.counts();
    std::tie(c.captionHits, c.captionBuilds) = caches().captions.counts();
    return c;
}

void VideoTreatment::clearCaches() {
    caches().backdrops.clear();
    caches().masks.clear();
    caches().captions.clear();
}

void to_json(Json& j, const VideoTreatment& t) {
    j = Json::object();
    j["zoom"] = coding::encodeDouble(t.zoom);
    j["focusX"] = coding::encodeDouble(t.focusX);
    j["focusY"] = coding::encodeDouble(t.focusY);
    j["start"] = coding::encodeDouble(t.start);
    j["end"] = coding::encodeDouble(t.end);
    j["speed"] = coding::encodeDouble(t.speed);
    j["backdrop"] = t.backdrop;
    j["backdropStyle"] = t.backdropStyle;
    j["cornerRadius"] = coding::encodeDouble(t.cornerRadius);
    j["caption"] = t.caption;
}

void from_json(const Json& j, VideoTreatment& t) {
    coding::requireObject(j);
    const VideoTreatment d;
    t.zoom = coding::lenient(j, "zoom", d.zoom);
    t.focusX = coding::lenient(j, "focusX", d.focusX);
    t.focusY = coding::lenient(j, "focusY", d.focusY);
    t.start = coding::lenient(j, "start", d.start);
    t.end = coding::lenient(j, "end", d.end);
    t.speed = coding::lenient(j, "speed", d.speed);
    t.backdrop = coding::lenient(j, "backdrop", d.backdrop);
    t.backdropStyle = coding::lenient(j, "backdropStyle", d.backdropStyle);
    t.cornerRadius = coding::lenient(j, "cornerRadius", d.cornerRadius);
    t.caption = coding::lenient(j, "caption", d.caption);
}

}  // namespace capture
