#pragma once
// The look the video editor lays over every frame of a movie: a zoom towards a focus point with
// eased ramps, the picture framed at 88 % on a gradient backdrop with rounded corners and a
// shadow, and a caption box near the bottom. A treatment is a plain value; the preview, GIF making
// and the movie export call apply() frame by frame.
//
// The images every frame shares (backdrop, frame mask with its shadow, caption) are built once
// per size and text and kept in three process-wide caches with cost limits, so a movie's frames
// reuse one of each. Caption text needs a font engine, which the core does not have: the
// application installs a CaptionTypesetter at start-up; without one, captions are left out.
//
// Geometry follows the treatment's own convention: focusY and the effect's vertical placements
// are measured from the bottom edge (y grows upwards); images keep their top-left pixel origin.
//
// Thread: any. apply() runs on the export's and the preview's worker threads; the caches and the
// installed typesetter are guarded, and a treatment value is never changed while it renders.
// Usage: Image out = treatment.apply(frame, seconds);

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"

namespace capture {

// Lays out and draws a caption box (steps of the caption look: font, wrapping, box, scale to fit,
// rounded grey fill, centred white lines) for a frame of `width` × `height` pixels. A null image
// when nothing can be drawn.
// Thread: any; called from render threads, possibly several at once.
class CaptionTypesetter {
public:
    virtual ~CaptionTypesetter() = default;
    virtual Image typeset(const std::string& caption, double width, double height) const = 0;
};

// A bitmap stretched over `rect` (frame pixels, top-left origin) when it is composited; the
// backdrop and the masks are made smaller than the frame and scaled up this way.
struct TreatmentLayer {
    Image bitmap;
    Rect rect;
};

// The frame mask (opaque white inside the rounded inner rectangle) and its shadow image.
struct MaskPair {
    TreatmentLayer mask;
    TreatmentLayer shadow;
};

// Lookups and builds of the three caches since the process started (benchmarks and tests read
// them to prove that a movie's frames share one backdrop, mask pair and caption).
struct TreatmentCacheCounts {
    int64_t backdropHits = 0, backdropBuilds = 0;
    int64_t maskHits = 0, maskBuilds = 0;
    int64_t captionHits = 0, captionBuilds = 0;
};

struct VideoTreatment {
    double zoom = 1;
    double focusX = 0.5;
    double focusY = 0.5;  // from the bottom edge
    double start = 0;
    double end = 0;
    double speed = 1;
    bool backdrop = false;
    int64_t backdropStyle = 0;
    double cornerRadius = 16;
    std::string caption;

    // Style 0…5 → entry of the shared gradient table.
    static constexpr std::array<int, 6> backdropIndices{0, 6, 2, 4, 3, 7};
    static constexpr int64_t kBackdropCacheLimit = 25'165'824;
    static constexpr int64_t kMaskCacheLimit = 16'777'216;
    static constexpr int64_t kCaptionCacheLimit = 25'165'824;

    // Zoom above 1, a backdrop or a caption (spaces count): otherwise frames pass unchanged and
    // renderers need no per-frame treatment at all.
    bool hasEffect() const;
    bool isActive(double t) const { return start <= t && t <= end; }
    // The eased magnification at `t`: 1 outside the range or without zoom.
    double currentZoom(double t) const;
    // The part of a `width` × `height` frame that fills it at `t`, in y-up frame coordinates,
    // kept inside the frame.
    Rect zoomCrop(double width, double height, double t) const;

    // The treated frame, with the frame's size, colour space and scale. A renderer that treats a
    // whole movie passes a pool of its own, so each new frame reuses the memory of one it has let
    // go instead of fresh pages; the pool (and what it keeps) goes when the renderer drops it.
    Image apply(const Image& frame, double t) const { return apply(frame, t, nullptr); }
    Image apply(const Image& frame, double t, const std::shared_ptr<ImageBufferPool>& pool) const;

    // The backdrop gradient for `style` (clamped to 0…5), rendered at most 1920 × 1080 and laid
    // over the whole `size` (drawing into memory cannot fail here, so there is no solid fallback).
    static TreatmentLayer backdropImage(int64_t style, Size size);
    // The mask and shadow of the rounded `rect` inside `bounds` (frame pixels), rendered at most
    // 960 px on the longer side; none when the bounds are under 4 px either way.
    static std::optional<MaskPair> roundedFrameMask(const Rect& rect, const Rect& bounds, double radius);
    // The caption box for a `width` × `height` frame at its final size; null without a caption,
    // a size or a typesetter.
    static Image captionImage(const std::string& caption, double width, double height);

    // The typesetter captions are drawn with, for the life of the process (null removes it).
    static void setCaptionTypesetter(std::shared_ptr<const CaptionTypesetter> typesetter);
    static TreatmentCacheCounts cacheCounts();
    // Empties the three caches (tests that count builds start from nothing).
    static void clearCaches();

    friend bool operator==(const VideoTreatment&, const VideoTreatment&) = default;
};

// One frame's treatment at its time, drawn a row at a time: a renderer that converts each band of
// rows as soon as it is drawn holds no whole treated frame, and reads the band back while it is
// still in the processor's cache. The setup (the crop's taps, the layers from the caches, the
// mask's runs) is made once per frame. `frame` must outlive it.
// Thread: one at a time (the rows share scratch space); apply() is built on it.
class TreatedRows {
public:
    TreatedRows(const VideoTreatment& treatment, const Image& frame, double t);
    ~TreatedRows();
    TreatedRows(const TreatedRows&) = delete;
    TreatedRows& operator=(const TreatedRows&) = delete;
    // False where the frame shows unchanged at its time (draw must not be called then).
    bool changes() const { return bool(s_); }
    // Row `y` of the treated frame: the frame's width in premultiplied BGRA pixels.
    void draw(int y, uint32_t* row);

private:
    struct State;
    std::unique_ptr<State> s_;
};

void to_json(Json& j, const VideoTreatment& t);
// Lenient key by key (missing, null or mistyped → default, nothing clamped); only a value that is
// not an object throws DecodingError.
void from_json(const Json& j, VideoTreatment& t);

}  // namespace capture
