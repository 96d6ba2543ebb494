#pragma once
// Pixels from an X11 screen into premultiplied BGRA images, through MIT-SHM when the server shares
// memory with us. Windows to be left out are removed by repainting the area they cover from the
// other windows' own pixmaps (XComposite) over the desktop background, on the server; when that is
// not possible the windows are made shapeless for the moment of the grab instead.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::platform {

class X11Display;

class X11Grabber {
public:
    enum class Exclusion {
        automatic,  // compose when possible, else hide
        compose,    // compose only; throws when it cannot
        hide,       // hide the windows for the grab
    };
    enum class Path { plain, composed, hidden };

    struct Options {
        std::vector<uint32_t> excluded;  // window ids or their top-levels
        // Top-level windows left out too, asked once the windows on the screen are listed.
        std::function<std::vector<uint32_t>()> ownWindows;
        // Unmanaged top-levels whose ids (id & ~mask == base) one client made are left out too.
        std::optional<std::pair<uint32_t, uint32_t>> ownClient;  // base, mask
        // Windows unmapped a moment ago, which a fading compositing manager may still show.
        std::vector<uint32_t> leaving;
        bool cursor = false;
        Exclusion exclusion = Exclusion::automatic;
    };

    explicit X11Grabber(X11Display& display);
    ~X11Grabber();
    X11Grabber(const X11Grabber&) = delete;
    X11Grabber& operator=(const X11Grabber&) = delete;

    // An area of the root window (pixels, top-left origin), clipped to the root. Opaque (a frame
    // lent from a depth-24 screen says its fourth byte is padding: Image::alphaIsPadding).
    // Throws CaptureFileError::noAvailableContent.
    Image grabArea(const Rect& pixels, const Options& options);
    // The whole top-level holding `window`, from its own pixmap: its content also where other
    // windows cover it. Throws CaptureFileError::noAvailableContent.
    Image grabWindow(uint32_t window, bool cursor);

    // How the last grabArea reached its pixels.
    Path lastPath() const { return lastPath_; }
    // A stream grabs many times a second: its shared segment keeps its pages between grabs
    // instead of handing them back after each one.
    void setKeepsSegmentResident(bool keep) { keepsResident_ = keep; }
    // Frames (of an area or a window) are made in this pool's memory from now on.
    void setPool(std::shared_ptr<ImageBufferPool> pool) { pool_ = std::move(pool); }
    // Frames of a stream are handed on in the shared segment the server wrote them into, one of a
    // ring of at most `count`: a segment is written again only once every frame made in it is gone,
    // and while all of them are held a frame is copied out (into the pool) instead. 0: never lent.
    void setLendsSegments(size_t count) { ringSize_ = count; }
    // How many of the ring's segments frames hold now.
    size_t lentSegments() const;

private:
    struct Segment;
    struct RingSegment;
    struct TopLevel;
    std::vector<TopLevel> stacking();
    // The screen's Visual of a visual id (Visual*), null when it has none.
    void* visualOf(uint32_t id);
    // Reads a drawable's area into a new image; depth 24 gets opaque alpha.
    Image read(unsigned long drawable, int depth, void* visual, const Rect& area);
    // `pooled`: in the pool's memory, when there is one.
    ImageBuffer readBuffer(unsigned long drawable, int depth, void* visual, const Rect& area, bool pooled = false);
    Image frame(ImageBuffer&& buffer);
    // A frame lent in its segment, read from a drawable of `depth`.
    Image lentFrame(ImageBuffer&& buffer, int depth);
    // The area read into a free segment of the ring and lent as the frame's pixels; nothing when
    // lending is off, every segment is held or the pixels are not stored as frames are.
    std::optional<ImageBuffer> readLent(unsigned long drawable, int depth, void* visual, const Rect& area);
    std::shared_ptr<RingSegment> freeSegment(size_t bytes);
    std::optional<Image> composed(const Rect& area, const std::vector<TopLevel>& windows,
                                  const std::vector<bool>& excluded, const std::vector<Rect>& damage);
    Image hidden(const Rect& area, const std::vector<TopLevel>& windows, const std::vector<bool>& excluded);
    std::optional<unsigned long> backgroundPixmap();
    void drawCursor(ImageBuffer& buffer, const Rect& area);

    X11Display& display_;
    std::unique_ptr<Segment> segment_;
    Path lastPath_ = Path::plain;
    bool keepsResident_ = false;
    std::shared_ptr<ImageBufferPool> pool_;
    size_t ringSize_ = 0;
    std::vector<std::shared_ptr<RingSegment>> ring_;
};

}  // namespace capture::platform
