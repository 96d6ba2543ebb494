#include "Platform/X11/X11Grabber.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrender.h>
#include <X11/extensions/shape.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <unordered_set>

#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/ParallelSplit.h"
#include "Platform/X11/X11Display.h"
#include "Platform/X11/X11Windows.h"

namespace capture::platform {

namespace {

// Other clients repaint what a hidden window uncovered on their own time unless the server holds
// their pixmaps; this is how long we give them.
constexpr auto kRepaintSettle = std::chrono::milliseconds(40);

struct RegionHandle {
    Region region = XCreateRegion();
    ~RegionHandle() { XDestroyRegion(region); }
    RegionHandle() = default;
    RegionHandle(const RegionHandle&) = delete;
    RegionHandle& operator=(const RegionHandle&) = delete;
    void add(const Rect& r) {
        XRectangle x{short(r.minX()), short(r.minY()), (unsigned short)(r.width()), (unsigned short)(r.height())};
        XUnionRectWithRegion(&x, region, region);
    }
    void subtract(const Rect& r) {
        RegionHandle other;
        other.add(r);
        XSubtractRegion(region, other.region, region);
    }
    bool empty() const { return XEmptyRegion(region); }
};

Rect clippedTo(const Rect& r, const Rect& bounds) {
    Rect i = r.intersection(bounds);
    if (i.isNull() || i.isEmpty()) return Rect::null();
    return i;
}

}  // namespace

struct X11Grabber::Segment {
    XShmSegmentInfo info{};
    size_t capacity = 0;
    bool attached = false;
};

// One segment of the lending ring. Frames made in it hold it, so its memory stays mapped for them
// even after the grabber (and the server's side of it) is gone.
struct X11Grabber::RingSegment {
    XShmSegmentInfo info{};
    size_t capacity = 0;
    // Set by the grabber's thread when a frame is made in it, cleared by whichever thread lets the
    // frame's last copy go.
    std::atomic<bool> lent{false};
    RingSegment() = default;
    RingSegment(const RingSegment&) = delete;
    RingSegment& operator=(const RingSegment&) = delete;
    ~RingSegment() {
        if (info.shmaddr) shmdt(info.shmaddr);
    }
};

struct X11Grabber::TopLevel {
    Window id = 0;
    Rect outer;
    int borderWidth = 0;
    int depth = 0;
    Visual* visual = nullptr;
    bool viewable = false;
    bool inputOnly = false;
    bool overrideRedirect = false;
};

namespace {
// A grab segment at least this large does not keep its pages between grabs.
constexpr size_t kResidentSegmentBytes = size_t(4) << 20;
// Below this a grab is copied on the calling thread alone: waking helpers would cost more.
constexpr int64_t kParallelCopyBytes = int64_t(8) << 20;
}  // namespace

X11Grabber::X11Grabber(X11Display& display) : display_(display) {}

X11Grabber::~X11Grabber() {
    if (segment_ && segment_->attached) {
        XShmDetach(display_.handle(), &segment_->info);
        XSync(display_.handle(), False);
        shmdt(segment_->info.shmaddr);
    }
    // The server lets go of every ring segment now; frames still holding one keep our mapping.
    for (const auto& segment : ring_) XShmDetach(display_.handle(), &segment->info);
    if (!ring_.empty()) XSync(display_.handle(), False);
}

size_t X11Grabber::lentSegments() const {
    size_t n = 0;
    for (const auto& segment : ring_) n += segment->lent.load(std::memory_order_acquire) ? 1 : 0;
    return n;
}

std::shared_ptr<X11Grabber::RingSegment> X11Grabber::freeSegment(size_t bytes) {
    for (const auto& segment : ring_)
        if (segment->capacity >= bytes && !segment->lent.load(std::memory_order_acquire)) {
            segment->lent.store(true, std::memory_order_relaxed);
            return segment;
        }
    // None large enough is free: an idle one too small (the window grew) makes way for a new one.
    Display* dpy = display_.handle();
    auto idle = std::find_if(ring_.begin(), ring_.end(),
                             [](const auto& s) { return !s->lent.load(std::memory_order_acquire); });
    if (idle != ring_.end()) {
        XShmDetach(dpy, &(*idle)->info);
        XSync(dpy, False);
        ring_.erase(idle);
    } else if (ring_.size() >= ringSize_) {
        return nullptr;
    }
    auto segment = std::make_shared<RingSegment>();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return nullptr;
    void* address = shmat(id, nullptr, 0);
    bool attached = false;
    if (address != reinterpret_cast<void*>(-1)) {
        segment->info.shmid = id;
        segment->info.shmaddr = static_cast<char*>(address);
        segment->info.readOnly = False;
        X11Display::ErrorTrap trap(display_);
        XShmAttach(dpy, &segment->info);
        attached = !trap.failed();
    }
    // Marked for removal now: it goes away with the last detach, even after a crash.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) return nullptr;  // the destructor unmaps it
    segment->capacity = bytes;
    segment->lent.store(true, std::memory_order_relaxed);
    ring_.push_back(segment);
    return segment;
}

std::optional<ImageBuffer> X11Grabber::readLent(unsigned long drawable, int depth, void* visualPointer,
                                                const Rect& area) {
    auto* visual = static_cast<Visual*>(visualPointer);
    if (ringSize_ == 0 || !display_.hasShm() || !visual || visual->red_mask != 0xff0000 ||
        visual->green_mask != 0xff00 || visual->blue_mask != 0xff)
        return std::nullopt;
    Display* dpy = display_.handle();
    const int w = int(area.width()), h = int(area.height());
    XImage* image = XShmCreateImage(dpy, visual, unsigned(depth), ZPixmap, nullptr, nullptr, unsigned(w), unsigned(h));
    if (!image) return std::nullopt;
    // Only rows stored exactly as a frame's can be lent as one.
    if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst || image->bytes_per_line != w * 4) {
        XDestroyImage(image);
        return std::nullopt;
    }
    const size_t bytes = size_t(w) * size_t(h) * 4;
    std::shared_ptr<RingSegment> segment = freeSegment(bytes);
    if (!segment) {
        XDestroyImage(image);
        return std::nullopt;
    }
    image->obdata = reinterpret_cast<char*>(&segment->info);
    image->data = segment->info.shmaddr;
    bool read = false;
    {
        X11Display::ErrorTrap trap(display_);
        read = XShmGetImage(dpy, drawable, image, int(area.minX()), int(area.minY()), AllPlanes) && !trap.failed();
    }
    image->data = nullptr;
    XDestroyImage(image);
    if (!read) {
        segment->lent.store(false, std::memory_order_release);
        return std::nullopt;
    }
    // The pad byte of a depth-24 pixel is left as the server stored it: see lentFrame.
    auto* pixels = reinterpret_cast<uint8_t*>(segment->info.shmaddr);
    return ImageBuffer::lent(w, h, pixels, [segment] { segment->lent.store(false, std::memory_order_release); });
}

std::vector<X11Grabber::TopLevel> X11Grabber::stacking() {
    Display* dpy = display_.handle();
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<TopLevel> out;
    if (!XQueryTree(dpy, display_.root(), &rootReturn, &parent, &children, &count))
        throw CaptureFileError(CaptureFileError::noAvailableContent);
    // A stream asks this for every frame with an own window over it: Xlib's XGetWindowAttributes
    // waits for two replies a window, a dozen windows two dozen round trips. Every request goes out
    // first and the replies are collected after, one round trip in all.
    xcb_connection_t* connection = XGetXCBConnection(dpy);
    std::vector<xcb_get_window_attributes_cookie_t> attributes(count);
    std::vector<xcb_get_geometry_cookie_t> geometry(count);
    for (unsigned int i = 0; i < count; ++i) {
        attributes[i] = xcb_get_window_attributes(connection, xcb_window_t(children[i]));
        geometry[i] = xcb_get_geometry(connection, xcb_window_t(children[i]));
    }
    out.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
        // A window destroyed since the tree was read answers with an error: it is left out.
        xcb_generic_error_t* error = nullptr;
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(connection, attributes[i], &error);
        free(error);
        error = nullptr;
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(connection, geometry[i], &error);
        free(error);
        if (a && g) {
            TopLevel t;
            t.id = children[i];
            t.borderWidth = g->border_width;
            t.outer = Rect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
            t.depth = g->depth;
            t.visual = static_cast<Visual*>(visualOf(a->visual));
            t.viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
            t.inputOnly = a->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
            t.overrideRedirect = a->override_redirect != 0;
            out.push_back(t);
        }
        free(a);
        free(g);
    }
    if (children) XFree(children);
    return out;
}

void* X11Grabber::visualOf(uint32_t id) {
    Screen* screen = ScreenOfDisplay(display_.handle(), display_.screen());
    for (int d = 0; d < screen->ndepths; ++d)
        for (int v = 0; v < screen->depths[d].nvisuals; ++v)
            if (screen->depths[d].visuals[v].visualid == id) return &screen->depths[d].visuals[v];
    return nullptr;
}

Image X11Grabber::read(unsigned long drawable, int depth, void* visualPointer, const Rect& area) {
    return Image(readBuffer(drawable, depth, visualPointer, area));
}

Image X11Grabber::frame(ImageBuffer&& buffer) {
    return pool_ ? pool_->image(std::move(buffer)) : Image(std::move(buffer));
}

Image X11Grabber::lentFrame(ImageBuffer&& buffer, int depth) {
    // Below depth 32 the fourth byte is whatever the server left there (zero on most): writing 255
    // into it would be a pass over the whole frame, the largest cost of a stream's frame, for a
    // byte the encoder never reads. The frame says it is padding instead.
    Image image(std::move(buffer));
    return depth == 32 ? image : image.withPaddingAlpha();
}

ImageBuffer X11Grabber::readBuffer(unsigned long drawable, int depth, void* visualPointer, const Rect& area,
                                   bool pooled) {
    Display* dpy = display_.handle();
    auto* visual = static_cast<Visual*>(visualPointer);
    const int w = int(area.width()), h = int(area.height());
    const int x = int(area.minX()), y = int(area.minY());
    XImage* image = nullptr;
    bool viaShm = false;
    X11Display::ErrorTrap trap(display_);

    if (display_.hasShm()) {
        image = XShmCreateImage(dpy, visual, unsigned(depth), ZPixmap, nullptr, nullptr, unsigned(w), unsigned(h));
        if (image) {
            size_t bytes = size_t(image->bytes_per_line) * size_t(h);
            if (!segment_ || segment_->capacity < bytes) {
                if (segment_ && segment_->attached) {
                    XShmDetach(dpy, &segment_->info);
                    XSync(dpy, False);
                    shmdt(segment_->info.shmaddr);
                }
                segment_ = std::make_unique<Segment>();
                int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
                if (id >= 0) {
                    void* address = shmat(id, nullptr, 0);
                    if (address != reinterpret_cast<void*>(-1)) {
                        segment_->info.shmid = id;
                        segment_->info.shmaddr = static_cast<char*>(address);
                        segment_->info.readOnly = False;
                        X11Display::ErrorTrap attachTrap(display_);
                        XShmAttach(dpy, &segment_->info);
                        if (!attachTrap.failed()) {
                            segment_->attached = true;
                            segment_->capacity = bytes;
                        } else {
                            shmdt(address);
                        }
                    }
                    // Marked for removal now: it goes away with the last detach, even after a crash.
                    shmctl(id, IPC_RMID, nullptr);
                }
            }
            if (segment_->attached) {
                image->obdata = reinterpret_cast<char*>(&segment_->info);
                image->data = segment_->info.shmaddr;
                viaShm = XShmGetImage(dpy, drawable, image, x, y, AllPlanes) && !trap.failed();
            }
            if (!viaShm) {
                image->data = nullptr;
                XDestroyImage(image);
                image = nullptr;
            }
        }
    }
    if (!viaShm) image = XGetImage(dpy, drawable, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image || trap.failed()) {
        if (image) {
            if (viaShm) image->data = nullptr;
            XDestroyImage(image);
        }
        throw CaptureFileError(CaptureFileError::noAvailableContent);
    }

    // Every pixel is written below.
    ImageBuffer out = pooled && pool_ ? pool_->take(w, h) : ImageBuffer::uninitialised(w, h);
    // Shared-memory images leave the channel masks empty: they are the drawable's visual's.
    if (visual) {
        image->red_mask = visual->red_mask;
        image->green_mask = visual->green_mask;
        image->blue_mask = visual->blue_mask;
    }
    const bool keepAlpha = depth == 32;
    if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
        image->green_mask == 0xff00 && image->blue_mask == 0xff) {
        // A whole display is mostly page faults, of the segment the server just wrote and of the
        // buffer it goes into (both fresh between captures): taken on several cores at once.
        parallelSplit(h, int64_t(h) * image->bytes_per_line, [&](int from, int to) {
            for (int row = from; row < to; ++row) {
                const auto* src =
                    reinterpret_cast<const uint32_t*>(image->data + size_t(row) * size_t(image->bytes_per_line));
                auto* dst = reinterpret_cast<uint32_t*>(out.row(row));
                if (keepAlpha) {
                    std::memcpy(dst, src, size_t(w) * 4);
                } else {
                    for (int i = 0; i < w; ++i) dst[i] = src[i] | 0xff000000u;
                }
            }
        }, kParallelCopyBytes);
    } else {
        // Any other layout (16-bit, 30-bit, other byte order): slow but exact.
        auto channel = [](unsigned long pixel, unsigned long mask) -> uint8_t {
            if (!mask) return 0;
            int shift = 0;
            while (!((mask >> shift) & 1)) ++shift;
            unsigned long max = mask >> shift;
            return uint8_t(((pixel & mask) >> shift) * 255 / max);
        };
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                unsigned long p = XGetPixel(image, col, row);
                uint8_t a = keepAlpha ? uint8_t(p >> 24) : 255;
                out.setPixel(col, row,
                             PixelBGRA{channel(p, image->blue_mask), channel(p, image->green_mask),
                                       channel(p, image->red_mask), a});
            }
    }
    if (viaShm) {
        image->data = nullptr;
        // The segment stays attached for the next grab, but its pages are given back: a 4K grab
        // would keep 32 MB resident between captures, which come minutes apart. The next grab
        // faults them in again, a few milliseconds.
        if (!keepsResident_ && segment_->capacity >= kResidentSegmentBytes)
            madvise(segment_->info.shmaddr, segment_->capacity, MADV_REMOVE);
    }
    XDestroyImage(image);
    return out;
}

std::optional<unsigned long> X11Grabber::backgroundPixmap() {
    Display* dpy = display_.handle();
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, display_.root(), display_.atom(name), 0, 1, False, XA_PIXMAP, &type, &format,
                               &count, &after, &data) != Success)
            continue;
        Pixmap pixmap = 0;
        if (data && type == XA_PIXMAP && format == 32 && count == 1) pixmap = Pixmap(*reinterpret_cast<long*>(data));
        if (data) XFree(data);
        if (!pixmap) continue;
        X11Display::ErrorTrap trap(display_);
        Window root = 0;
        int x = 0, y = 0;
        unsigned int w = 0, h = 0, border = 0, depth = 0;
        bool ok = XGetGeometry(dpy, pixmap, &root, &x, &y, &w, &h, &border, &depth);
        if (!trap.failed() && ok && int(depth) == display_.rootDepth() && w > 0 && h > 0) return pixmap;
    }
    return std::nullopt;
}

std::optional<Image> X11Grabber::composed(const Rect& area, const std::vector<TopLevel>& windows,
                                          const std::vector<bool>& excluded, const std::vector<Rect>& damage) {
    if (!display_.hasComposite() || !display_.hasRender() || !display_.hasFixes()) return std::nullopt;
    if (!display_.ensureWindowPixmaps()) return std::nullopt;
    Display* dpy = display_.handle();

    Rect box = Rect::null();
    for (const Rect& d : damage) box = box.unionWith(d);
    box = box.integral();

    // The desktop background shows wherever no remaining window covers the damage; without a
    // published background pixmap we cannot paint it.
    std::optional<unsigned long> background = backgroundPixmap();
    if (!background) {
        RegionHandle uncovered;
        for (const Rect& d : damage) uncovered.add(d);
        for (size_t i = 0; i < windows.size() && !uncovered.empty(); ++i) {
            const TopLevel& t = windows[i];
            if (excluded[i] || !t.viewable || t.inputOnly || t.depth == 32) continue;
            int boundingShaped = 0, clipShaped = 0, xb = 0, yb = 0, xc = 0, yc = 0;
            unsigned wb = 0, hb = 0, wc = 0, hc = 0;
            if (display_.hasShape() &&
                XShapeQueryExtents(dpy, t.id, &boundingShaped, &xb, &yb, &wb, &hb, &clipShaped, &xc, &yc, &wc, &hc) &&
                boundingShaped)
                continue;  // holes in a shaped window would show the background
            uncovered.subtract(t.outer);
        }
        if (!uncovered.empty()) return std::nullopt;
    }

    X11Display::ErrorTrap trap(display_);
    Visual* rootVisual = DefaultVisual(dpy, display_.screen());
    XRenderPictFormat* rootFormat = XRenderFindVisualFormat(dpy, rootVisual);
    if (!rootFormat) return std::nullopt;
    const int bw = int(box.width()), bh = int(box.height()), bx = int(box.minX()), by = int(box.minY());
    Pixmap target = XCreatePixmap(dpy, display_.root(), unsigned(bw), unsigned(bh), unsigned(display_.rootDepth()));
    Picture canvas = XRenderCreatePicture(dpy, target, rootFormat, 0, nullptr);

    if (background) {
        XRenderPictureAttributes repeat{};
        repeat.repeat = RepeatNormal;
        Picture bg = XRenderCreatePicture(dpy, *background, rootFormat, CPRepeat, &repeat);
        XRenderComposite(dpy, PictOpSrc, bg, 0, canvas, bx, by, 0, 0, 0, 0, unsigned(bw), unsigned(bh));
        XRenderFreePicture(dpy, bg);
    } else {
        XRenderColor black{0, 0, 0, 0xffff};
        XRenderFillRectangle(dpy, PictOpSrc, canvas, &black, 0, 0, unsigned(bw), unsigned(bh));
    }

    for (size_t i = 0; i < windows.size(); ++i) {
        const TopLevel& t = windows[i];
        if (excluded[i] || !t.viewable || t.inputOnly || !t.outer.intersects(box)) continue;
        XRenderPictFormat* format = t.visual ? XRenderFindVisualFormat(dpy, t.visual) : nullptr;
        if (!format) continue;
        Pixmap pixmap = XCompositeNameWindowPixmap(dpy, t.id);
        Picture source = XRenderCreatePicture(dpy, pixmap, format, 0, nullptr);
        XserverRegion shape = XFixesCreateRegionFromWindow(dpy, t.id, WindowRegionBounding);
        XFixesTranslateRegion(dpy, shape, int(t.outer.minX()) + t.borderWidth - bx,
                              int(t.outer.minY()) + t.borderWidth - by);
        XFixesSetPictureClipRegion(dpy, canvas, 0, 0, shape);
        int op = format->type == PictTypeDirect && format->direct.alphaMask ? PictOpOver : PictOpSrc;
        XRenderComposite(dpy, op, source, 0, canvas, 0, 0, 0, 0, int(t.outer.minX()) - bx, int(t.outer.minY()) - by,
                         unsigned(t.outer.width()), unsigned(t.outer.height()));
        XFixesSetPictureClipRegion(dpy, canvas, 0, 0, 0);
        XFixesDestroyRegion(dpy, shape);
        XRenderFreePicture(dpy, source);
        XFreePixmap(dpy, pixmap);
    }
    XRenderFreePicture(dpy, canvas);
    if (trap.failed()) {
        XFreePixmap(dpy, target);
        return std::nullopt;
    }
    Image patch;
    try {
        patch = read(target, display_.rootDepth(), rootVisual, Rect(0, 0, bw, bh));
    } catch (const CaptureFileError&) {
        XFreePixmap(dpy, target);
        return std::nullopt;
    }
    XFreePixmap(dpy, target);

    RegionHandle rest;
    rest.add(area);
    for (const Rect& d : damage) rest.subtract(d);
    if (rest.empty() && box == area) return patch;

    // Only the damaged rectangles come from the composition; the rest is the screen as it is,
    // read as a plain grab reads it: into a lent segment when the ring has one free (no copy of
    // the whole frame), else into a buffer of our own. The patch goes in before it is frozen.
    std::optional<ImageBuffer> lent = readLent(display_.root(), display_.rootDepth(), rootVisual, area);
    ImageBuffer base = lent ? std::move(*lent) : readBuffer(display_.root(), display_.rootDepth(), rootVisual, area, true);
    for (const Rect& d : damage) {
        int dx = int(d.minX() - area.minX()), dy = int(d.minY() - area.minY());
        int px = int(d.minX() - box.minX()), py = int(d.minY() - box.minY());
        for (int row = 0; row < int(d.height()); ++row)
            std::memcpy(base.row(dy + row) + size_t(dx) * 4, patch.row(py + row) + size_t(px) * 4,
                        size_t(d.width()) * 4);
    }
    return lent ? lentFrame(std::move(base), display_.rootDepth()) : frame(std::move(base));
}

Image X11Grabber::hidden(const Rect& area, const std::vector<TopLevel>& windows, const std::vector<bool>& excluded) {
    Display* dpy = display_.handle();
    Visual* rootVisual = DefaultVisual(dpy, display_.screen());
    if (!display_.hasShape()) {
        logEvent("capture", "cannot hide own windows: no shape extension", Diagnostics::Level::warning);
        return read(display_.root(), display_.rootDepth(), rootVisual, area);
    }
    struct Saved {
        Window id;
        std::vector<XRectangle> rects;
        bool shaped;
    };
    std::vector<Saved> saved;
    {
        X11Display::ErrorTrap trap(display_);
        for (size_t i = 0; i < windows.size(); ++i) {
            if (!excluded[i]) continue;
            const TopLevel& t = windows[i];
            Saved s{t.id, {}, false};
            int boundingShaped = 0, clipShaped = 0, xb = 0, yb = 0, xc = 0, yc = 0;
            unsigned wb = 0, hb = 0, wc = 0, hc = 0;
            if (XShapeQueryExtents(dpy, t.id, &boundingShaped, &xb, &yb, &wb, &hb, &clipShaped, &xc, &yc, &wc, &hc) &&
                boundingShaped) {
                int count = 0, ordering = 0;
                XRectangle* rects = XShapeGetRectangles(dpy, t.id, ShapeBounding, &count, &ordering);
                if (rects) {
                    s.rects.assign(rects, rects + count);
                    XFree(rects);
                }
                s.shaped = true;
            }
            XShapeCombineRectangles(dpy, t.id, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, YXBanded);
            saved.push_back(std::move(s));
        }
    }
    auto restore = [&] {
        X11Display::ErrorTrap trap(display_);
        for (const Saved& s : saved) {
            if (s.shaped)
                XShapeCombineRectangles(dpy, s.id, ShapeBounding, 0, 0, const_cast<XRectangle*>(s.rects.data()),
                                        int(s.rects.size()), ShapeSet, Unsorted);
            else
                XShapeCombineMask(dpy, s.id, ShapeBounding, 0, 0, 0, ShapeSet);
        }
    };
    XSync(dpy, False);
    if (!display_.redirectedByUs()) std::this_thread::sleep_for(kRepaintSettle);
    try {
        Image image = read(display_.root(), display_.rootDepth(), rootVisual, area);
        restore();
        return image;
    } catch (...) {
        restore();
        throw;
    }
}

void X11Grabber::drawCursor(ImageBuffer& buffer, const Rect& area) {
    if (!display_.hasFixes()) return;
    XFixesCursorImage* cursor = XFixesGetCursorImage(display_.handle());
    if (!cursor) return;
    const int left = int(cursor->x) - int(cursor->xhot) - int(area.minX());
    const int top = int(cursor->y) - int(cursor->yhot) - int(area.minY());
    for (int y = 0; y < int(cursor->height); ++y) {
        int by = top + y;
        if (by < 0 || by >= buffer.height()) continue;
        for (int x = 0; x < int(cursor->width); ++x) {
            int bx = left + x;
            if (bx < 0 || bx >= buffer.width()) continue;
            // Premultiplied ARGB, one pixel per long.
            auto p = uint32_t(cursor->pixels[size_t(y) * cursor->width + x]);
            unsigned a = p >> 24;
            if (a == 0) continue;
            uint8_t* d = buffer.row(by) + size_t(bx) * 4;
            unsigned inv = 255 - a;
            d[0] = uint8_t(std::min(255u, (p & 0xff) + (d[0] * inv + 127) / 255));
            d[1] = uint8_t(std::min(255u, ((p >> 8) & 0xff) + (d[1] * inv + 127) / 255));
            d[2] = uint8_t(std::min(255u, ((p >> 16) & 0xff) + (d[2] * inv + 127) / 255));
            d[3] = uint8_t(std::min(255u, a + (d[3] * inv + 127) / 255));
        }
    }
    XFree(cursor);
}

namespace {
// Longer than the fade-outs of the usual compositing managers.
constexpr std::chrono::milliseconds kFadeWait{400};
}  // namespace

Image X11Grabber::grabArea(const Rect& requested, const Options& options) {
    Size root = display_.rootSize();
    Rect area = clippedTo(requested.standardized().integral(), Rect(0, 0, root.width, root.height));
    if (area.isNull()) throw CaptureFileError(CaptureFileError::noAvailableContent);
    Visual* rootVisual = DefaultVisual(display_.handle(), display_.screen());
    lastPath_ = Path::plain;

    std::vector<TopLevel> windows;
    std::vector<bool> excluded;
    std::vector<Rect> damage;
    bool fading = false;  // some damage is a window unmapped a moment ago
    if (!options.excluded.empty() || !options.leaving.empty() || options.ownWindows || options.ownClient) {
        std::unordered_set<Window> leaveOut, gone;
        {
            X11Display::ErrorTrap trap(display_);
            for (uint32_t w : options.excluded)
                if (uint32_t top = X11Windows::topLevelOf(display_, w)) leaveOut.insert(top);
            // Only a compositing manager keeps showing a window after it was unmapped.
            if (!options.leaving.empty() && display_.compositingManagerRunning())
                for (uint32_t w : options.leaving)
                    if (uint32_t top = X11Windows::topLevelOf(display_, w)) gone.insert(top);
        }
        if (!leaveOut.empty() || !gone.empty() || options.ownWindows || options.ownClient) {
            windows = stacking();
            // Asked after the listing: a window of ours that the listing shows mapped was named
            // before its map reached the server.
            if (options.ownWindows)
                for (uint32_t w : options.ownWindows()) leaveOut.insert(w);
            excluded.assign(windows.size(), false);
            for (size_t i = 0; i < windows.size(); ++i) {
                const TopLevel& t = windows[i];
                if (t.inputOnly) continue;
                const bool ours = options.ownClient && t.overrideRedirect &&
                                  (uint32_t(t.id) & ~options.ownClient->second) == options.ownClient->first;
                const bool shown = t.viewable && (leaveOut.count(t.id) || ours);
                const bool fadingOut = !t.viewable && gone.count(t.id);
                if (!shown && !fadingOut) continue;
                Rect d = clippedTo(t.outer, area);
                if (d.isNull()) continue;
                excluded[i] = true;
                damage.push_back(d);
                fading = fading || fadingOut;
            }
        }
    }

    Image image;
    if (damage.empty()) {
        // The pointer goes into the buffer before it is frozen: no second copy of the frame.
        std::optional<ImageBuffer> lent = readLent(display_.root(), display_.rootDepth(), rootVisual, area);
        ImageBuffer buffer = lent ? std::move(*lent) : readBuffer(display_.root(), display_.rootDepth(), rootVisual, area, true);
        if (options.cursor) drawCursor(buffer, area);
        return lent ? lentFrame(std::move(buffer), display_.rootDepth()) : frame(std::move(buffer));
    } else {
        std::optional<Image> c;
        if (options.exclusion != Exclusion::hide) c = composed(area, windows, excluded, damage);
        if (c) {
            image = std::move(*c);
            lastPath_ = Path::composed;
        } else if (options.exclusion == Exclusion::compose) {
            throw CaptureFileError(CaptureFileError::noAvailableContent);
        } else {
            if (fading) {
                // Nothing to compose from: wait out the manager's fade instead, so the grab
                // shows what lies beneath.
                logEvent("capture", "own windows may still be fading out: waiting before the grab",
                         Diagnostics::Level::warning);
                std::this_thread::sleep_for(kFadeWait);
            }
            image = hidden(area, windows, excluded);
            lastPath_ = Path::hidden;
        }
    }
    if (!options.cursor) return image;
    ImageBuffer buffer = image.copyPixels();
    drawCursor(buffer, area);
    return Image(std::move(buffer));
}

Image X11Grabber::grabWindow(uint32_t window, bool cursor) {
    Display* dpy = display_.handle();
    uint32_t top = 0;
    XWindowAttributes a{};
    {
        X11Display::ErrorTrap trap(display_);
        top = X11Windows::topLevelOf(display_, window);
        if (!top || !XGetWindowAttributes(dpy, top, &a) || trap.failed())
            throw CaptureFileError(CaptureFileError::noAvailableContent);
    }
    if (a.map_state != IsViewable || a.c_class == InputOnly || !display_.ensureWindowPixmaps())
        throw CaptureFileError(CaptureFileError::noAvailableContent);
    Pixmap pixmap = 0;
    {
        X11Display::ErrorTrap trap(display_);
        pixmap = XCompositeNameWindowPixmap(dpy, top);
        if (trap.failed()) throw CaptureFileError(CaptureFileError::noAvailableContent);
    }
    const Rect outer(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
    ImageBuffer buffer;
    std::optional<ImageBuffer> lent;
    try {
        const Rect whole(0, 0, outer.width(), outer.height());
        lent = readLent(pixmap, a.depth, a.visual, whole);
        buffer = lent ? std::move(*lent) : readBuffer(pixmap, a.depth, a.visual, whole, true);
    } catch (...) {
        XFreePixmap(dpy, pixmap);
        throw;
    }
    XFreePixmap(dpy, pixmap);
    if (cursor) drawCursor(buffer, outer);
    return lent ? lentFrame(std::move(buffer), a.depth) : frame(std::move(buffer));
}

}  // namespace capture::platform
