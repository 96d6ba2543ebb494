#pragma once
// Pixels from an X11 screen into premultiplied BGRA images, through MIT-SHM when the server shares
// memory with us. Windows to be left out are removed by repainting the area they cover from the
// other windows' own pixmaps (XComposite) over the desktop background, on the server; when that is
// not possible the windows are made shapeless for the moment of the grab instead.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Image.h"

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
        // Windows unmapped a moment ago, which a fading compositing manager may still show.
        std::vector<uint32_t> leaving;
        bool cursor = false;
        Exclusion exclusion = Exclusion::automatic;
    };

    explicit X11Grabber(X11Display& display);
    ~X11Grabber();
    X11Grabber(const X11Grabber&) = delete;
    X11Grabber& operator=(const X11Grabber&) = delete;

    // An area of the root window (pixels, top-left origin), clipped to the root. Opaque.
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

private:
    struct Segment;
    struct TopLevel;
    std::vector<TopLevel> stacking();
    // Reads a drawable's area into a new image; depth 24 gets opaque alpha.
    Image read(unsigned long drawable, int depth, void* visual, const Rect& area);
    // `pooled`: in the pool's memory, when there is one.
    ImageBuffer readBuffer(unsigned long drawable, int depth, void* visual, const Rect& area, bool pooled = false);
    Image frame(ImageBuffer&& buffer);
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
};

}  // namespace capture::platform
