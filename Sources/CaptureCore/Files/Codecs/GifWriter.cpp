#include "CaptureCore/Files/Codecs/GifWriter.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <libimagequant.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "CaptureCore/Shared/FileSystem.h"

namespace capture {

namespace {
// A pixel within this much of what the viewer shows, in every channel, is left as it is: a
// movie's frames are never exactly equal where nothing moves, and storing their noise again in
// each frame costs far more than the eye sees. What the viewer shows is tracked as the pixels
// stored, so the difference never grows beyond this however slowly a picture fades.
constexpr int kClose = 4;

inline uint32_t load(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Whether a straight RGBA pixel may be left as the viewer already shows it.
inline bool looksTheSame(uint32_t a, uint32_t b) {
    if (a == b) return true;
    if (((a ^ b) >> 24) != 0) return false;  // opacity must match exactly
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((a >> shift) & 0xff) - int((b >> shift) & 0xff);
        if (d > kClose || d < -kClose) return false;
    }
    return true;
}
}

struct GifWriter::State {
    struct Pending {
        // Straight RGBA of the part of the frame that was given (the whole frame, or the region
        // where it may differ from the frame before), at (rx, ry), rw pixels a row.
        std::vector<uint8_t> rgba;
        int rx = 0, ry = 0, rw = 0, rh = 0;
        int left = 0, top = 0, right = 0, bottom = 0;  // where it differs from the screen
        double delay = 0;
        const uint8_t* at(int x, int y) const { return rgba.data() + (size_t(y - ry) * rw + (x - rx)) * 4; }
    };

    GifFileType* gif = nullptr;
    int width = 0, height = 0;
    int frames = 0;
    bool finished = false;
    double elapsed = 0;             // seconds of delays asked so far
    int64_t writtenCs = 0;          // hundredths written so far
    std::vector<uint8_t> screen;    // straight RGBA of what the viewer shows after the last written frame
    std::optional<Pending> pending; // held back until the next frame says how it must be disposed of
    liq_attr* attr = liq_attr_create();
    std::vector<GifWriter::Colour> shared;  // the file's one palette, or empty for one per frame
    std::vector<uint8_t> nearest;           // 1 + the nearest shared colour's index of each 24-bit colour, 0 until needed

    // The shared colour nearest to a colour, looked up once for each colour met: a resized
    // frame holds far fewer colours than pixels, and the same ones again in the next frame.
    uint8_t nearestIndex(uint8_t r, uint8_t g, uint8_t b) {
        uint8_t& known = nearest[(size_t(r) << 16) | (size_t(g) << 8) | b];
        if (known == 0) {
            int best = 0, bestDistance = INT_MAX;
            for (size_t i = 0; i < shared.size() && bestDistance > 0; ++i) {
                const int dr = int(shared[i][0]) - r, dg = int(shared[i][1]) - g, db = int(shared[i][2]) - b;
                const int distance = dr * dr + dg * dg + db * db;
                if (distance < bestDistance) best = int(i), bestDistance = distance;
            }
            known = uint8_t(best + 1);
        }
        return uint8_t(known - 1);
    }

    ~State() {
        stopWorkers();
        if (gif) {
            int error = 0;
            EGifCloseFile(gif, &error);
        }
        if (attr) liq_attr_destroy(attr);
    }

    void check(int rc, const char* what) const {
        if (rc != GIF_OK) throw GifWriteError(std::string(what) + ": " + GifErrorString(gif ? gif->Error : 0));
    }

    // The rectangle where the given part of the frame differs from what is on screen (the rest
    // is the frame before, which the screen shows); one pixel when nothing does.
    void changed(Pending& p) const {
        const int W = width;
        p.left = width, p.top = height, p.right = 0, p.bottom = 0;
        for (int y = p.ry; y < p.ry + p.rh; ++y) {
            const uint32_t* a = reinterpret_cast<const uint32_t*>(p.at(p.rx, y));
            const uint32_t* b = reinterpret_cast<const uint32_t*>(screen.data() + (size_t(y) * W + p.rx) * 4);
            int x0 = 0;
            while (x0 < p.rw && looksTheSame(a[x0], b[x0])) ++x0;
            if (x0 == p.rw) continue;
            int x1 = p.rw - 1;
            while (x1 > x0 && looksTheSame(a[x1], b[x1])) --x1;
            p.left = std::min(p.left, p.rx + x0);
            p.right = std::max(p.right, p.rx + x1 + 1);
            p.top = std::min(p.top, y);
            p.bottom = y + 1;
        }
        if (p.right <= p.left) p.left = p.rx, p.top = p.ry, p.right = p.rx + 1, p.bottom = p.ry + 1;
    }

    // The whole picture of a held frame given as a part: the screen with that part laid over it.
    void wholeFrame(Pending& p) const {
        if (p.rx == 0 && p.ry == 0 && p.rw == width && p.rh == height) return;
        std::vector<uint8_t> whole = screen;
        for (int y = p.ry; y < p.ry + p.rh; ++y)
            std::memcpy(whole.data() + (size_t(y) * width + p.rx) * 4, p.at(p.rx, y), size_t(p.rw) * 4);
        p.rgba = std::move(whole);
        p.rx = 0, p.ry = 0, p.rw = width, p.rh = height;
    }

    // One frame's quantisation, the costly part, done on a worker; the file is written in frame
    // order by the owner as the front of the queue completes.
    struct Job {
        std::vector<uint8_t> rgba;  // the stored rectangle, straight RGBA, alpha 0 where see-through
        int left = 0, top = 0, w = 0, h = 0, delay = 0;
        bool clear = false, transparent = false;
        std::vector<uint8_t> indices;
        GifColorType colours[256] = {};
        int tableSize = 2;    // a power of two: fewer colours make shorter codes for every pixel
        int seeThrough = -1;  // the index of see-through pixels, one past the palette
        bool done = false;
        std::string error;
    };

    std::mutex mutex;
    std::condition_variable work, completed;
    std::deque<std::shared_ptr<Job>> waiting;   // not yet taken by a worker
    std::deque<std::shared_ptr<Job>> inFlight;  // every job not yet written, in frame order
    std::vector<std::thread> workers;
    bool stopping = false;
    size_t maxInFlight = 2;
    // Pixels of the frames not yet written, each held as RGBA and then as indices, and worked on
    // by the quantiser at several times that: past this the owner waits for the front, so tall or
    // wholly changing frames hold a bounded few megabytes whatever their count (one frame is
    // always let through).
    static constexpr int64_t kInFlightPixels = int64_t(4) << 20;
    int64_t inFlightPixels = 0;

    void startWorkers() {
        const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
        maxInFlight = size_t(n) * 2;
        for (unsigned i = 0; i < n; ++i) workers.emplace_back([this] { runWorker(); });
    }

    void stopWorkers() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        work.notify_all();
        for (std::thread& t : workers) t.join();
        workers.clear();
    }

    void runWorker() {
        // Each worker has its own settings: they are shared state inside the library.
        liq_attr* own = liq_attr_copy(attr);
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex);
                work.wait(lock, [this] { return stopping || !waiting.empty(); });
                if (stopping) break;
                job = std::move(waiting.front());
                waiting.pop_front();
            }
            std::string error;
            if (own) quantize(own, *job, error);
            else error = "quantize";
            {
                std::lock_guard lock(mutex);
                job->error = std::move(error);
                job->done = true;
            }
            completed.notify_all();
        }
        if (own) liq_attr_destroy(own);
    }

    static void quantize(liq_attr* settings, Job& job, std::string& error) {
        liq_image* image = liq_image_create_rgba(settings, job.rgba.data(), job.w, job.h, 0);
        liq_result* result = nullptr;
        if (!image || liq_image_quantize(image, settings, &result) != LIQ_OK) {
            if (image) liq_image_destroy(image);
            error = "quantize";
            return;
        }
        liq_set_dithering_level(result, 1.0f);
        job.indices.resize(size_t(job.w) * job.h);
        liq_write_remapped_image(result, image, job.indices.data(), job.indices.size());
        const liq_palette* palette = liq_get_palette(result);
        const int count = int(std::min(palette->count, 255u));  // at most 255 were asked for
        for (int i = 0; i < count; ++i)
            job.colours[i] = {palette->entries[i].r, palette->entries[i].g, palette->entries[i].b};
        const int used = count + (job.transparent ? 1 : 0);
        while (job.tableSize < used) job.tableSize *= 2;
        if (job.transparent) {
            job.seeThrough = count;
            for (size_t i = 0; i < job.indices.size(); ++i)
                if (job.rgba[i * 4 + 3] == 0) job.indices[i] = uint8_t(count);
        }
        liq_result_destroy(result);
        liq_image_destroy(image);
        std::vector<uint8_t>().swap(job.rgba);  // the pixels are no longer needed while it waits its turn
    }

    // Writes finished jobs at the front; with `all`, waits for every job; otherwise waits only
    // while too many frames are held.
    void drain(bool all) {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex);
                if (inFlight.empty()) return;
                const bool mustWait = all || inFlight.size() >= maxInFlight || inFlightPixels > kInFlightPixels;
                if (!inFlight.front()->done) {
                    if (!mustWait) return;
                    completed.wait(lock, [this] { return inFlight.front()->done; });
                }
                job = std::move(inFlight.front());
                inFlight.pop_front();
                inFlightPixels -= int64_t(job->w) * job->h;
            }
            emit(*job);
        }
    }

    void emit(const Job& job) {
        if (!job.error.empty()) throw GifWriteError(job.error);
        GraphicsControlBlock control{};
        control.DisposalMode = job.clear ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
        control.DelayTime = job.delay;
        control.TransparentColor = job.transparent ? job.seeThrough : NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension), "frame control");
        ColorMapObject* map = nullptr;
        if (shared.empty() && !(map = GifMakeMapObject(job.tableSize, job.colours))) throw GifWriteError("palette");
        const int rc = EGifPutImageDesc(gif, job.left, job.top, job.w, job.h, false, map);
        if (map) GifFreeMapObject(map);
        check(rc, "frame");
        for (int y = 0; y < job.h; ++y) check(EGifPutLine(gif, const_cast<uint8_t*>(job.indices.data()) + size_t(y) * job.w, job.w), "pixels");
    }

    // Hands the held frame to the workers. `clear`: its picture is removed again before the next
    // frame (which needs see-through pixels where this one is opaque), so it is written whole.
    void write(Pending& p, bool clear) {
        const int W = width;
        if (clear) {
            wholeFrame(p);
            p.left = 0, p.top = 0, p.right = width, p.bottom = height;
        }
        // Hundredths, with the rounding of earlier frames carried on; players treat tiny delays
        // as slow ones, so every frame shows at least 2 cs.
        elapsed += std::max(p.delay, 0.0);
        const int64_t target = std::llround(elapsed * 100);
        const int delay = int(std::clamp<int64_t>(target - writtenCs, 2, 65535));
        writtenCs += delay;

        auto job = std::make_shared<Job>();
        job->left = p.left, job->top = p.top, job->w = p.right - p.left, job->h = p.bottom - p.top;
        job->delay = delay;
        job->clear = clear;
        const int w = job->w, h = job->h;
        job->rgba.resize(size_t(w) * h * 4);
        // Pixels that already show what they should become see-through: long runs of one index
        // compress far better, and the palette is spent on what changed. Not when the frame will
        // be cleared away, since then nothing of the earlier picture stays beneath.
        const bool keepShown = !clear && frames > 0;
        bool transparent = false;
        for (int y = 0; y < h; ++y) {
            uint8_t* row = job->rgba.data() + size_t(y) * w * 4;
            std::memcpy(row, p.at(p.left, p.top + y), size_t(w) * 4);
            uint8_t* shown = screen.data() + (size_t(p.top + y) * W + p.left) * 4;
            for (int x = 0; x < w; ++x) {
                uint8_t* px = row + x * 4;
                if (px[3] == 0) {
                    transparent = true;
                } else if (keepShown && looksTheSame(load(px), load(shown + x * 4))) {
                    px[3] = 0;
                    transparent = true;
                } else if (!clear) {
                    std::memcpy(shown + x * 4, px, 4);  // see-through pixels leave what was beneath
                }
            }
        }
        if (clear) std::fill(screen.begin(), screen.end(), 0);
        job->transparent = transparent;
        if (!shared.empty()) {
            // Every pixel already holds a shared colour, so its index is a look-up: nothing for a worker.
            const auto seeThrough = uint8_t(shared.size());
            job->seeThrough = seeThrough;
            job->indices.resize(size_t(w) * h);
            for (size_t i = 0; i < job->indices.size(); ++i) {
                const uint8_t* px = job->rgba.data() + i * 4;
                job->indices[i] = px[3] == 0 ? seeThrough : nearestIndex(px[0], px[1], px[2]);
            }
            std::vector<uint8_t>().swap(job->rgba);
            job->done = true;
            std::lock_guard lock(mutex);
            inFlightPixels += int64_t(w) * h;
            inFlight.push_back(std::move(job));
        } else {
            {
                std::lock_guard lock(mutex);
                inFlightPixels += int64_t(w) * h;
                waiting.push_back(job);
                inFlight.push_back(std::move(job));
            }
            work.notify_one();
        }
        ++frames;
        drain(false);
    }
};

GifWriter::GifWriter(const std::string& path, int width, int height, std::optional<int> loopCount,
                     const std::vector<Colour>& palette)
    : s_(std::make_unique<State>()) {
    if (width < 1 || height < 1 || width > 65535 || height > 65535) throw GifWriteError("size out of range");
    if (palette.size() > 255) throw GifWriteError("more than 255 shared colours");
    s_->width = width;
    s_->height = height;
    int error = 0;
    // giflib's own open makes the file 0600; opened here it gets the user's umask like every other
    // file we write. giflib closes the descriptor with the file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kUserFileMode);
    if (fd < 0) throw GifWriteError(std::string("create: ") + std::strerror(errno));
    s_->gif = EGifOpenFileHandle(fd, &error);
    if (!s_->gif) {
        ::close(fd);
        throw GifWriteError(std::string("create: ") + GifErrorString(error));
    }
    EGifSetGifVersion(s_->gif, true);
    if (palette.empty()) {
        s_->check(EGifPutScreenDesc(s_->gif, width, height, 8, 0, nullptr), "screen");
    } else {
        s_->shared = palette;
        s_->nearest.assign(size_t(1) << 24, 0);
        int tableSize = 2;  // the colours and one see-through index past them
        while (tableSize < int(palette.size()) + 1) tableSize *= 2;
        std::vector<GifColorType> colours(size_t(tableSize), GifColorType{0, 0, 0});
        for (size_t i = 0; i < palette.size(); ++i) colours[i] = {palette[i][0], palette[i][1], palette[i][2]};
        ColorMapObject* map = GifMakeMapObject(tableSize, colours.data());
        if (!map) throw GifWriteError("palette");
        const int rc = EGifPutScreenDesc(s_->gif, width, height, 8, 0, map);
        GifFreeMapObject(map);
        s_->check(rc, "screen");
    }
    if (loopCount) {
        const unsigned char netscape[] = "NETSCAPE2.0";
        const int loops = std::clamp(*loopCount, 0, 65535);
        const unsigned char count[] = {1, uint8_t(loops & 0xff), uint8_t(loops >> 8)};
        s_->check(EGifPutExtensionLeader(s_->gif, APPLICATION_EXT_FUNC_CODE), "loop");
        s_->check(EGifPutExtensionBlock(s_->gif, 11, netscape), "loop");
        s_->check(EGifPutExtensionBlock(s_->gif, 3, count), "loop");
        s_->check(EGifPutExtensionTrailer(s_->gif), "loop");
    }
    liq_set_max_colors(s_->attr, 255);
    liq_set_speed(s_->attr, 8);
    s_->screen.assign(size_t(width) * height * 4, 0);
    s_->startWorkers();
}

GifWriter::~GifWriter() = default;

int GifWriter::frameCount() const { return s_->frames + (s_->pending ? 1 : 0); }

void GifWriter::addFrame(const Image& frame, double delaySeconds) {
    if (frame.width() != s_->width || frame.height() != s_->height) throw GifWriteError("frame of another size");
    addFrame(frame, delaySeconds, 0, 0);
}

void GifWriter::addFrame(const Image& part, double delaySeconds, int left, int top) {
    State& s = *s_;
    if (s.finished) throw GifWriteError("already finished");
    const int W = s.width;
    if (part.isNull() || left < 0 || top < 0 || part.width() > W - left || part.height() > s.height - top)
        throw GifWriteError("part outside the frame");
    if (s.frames == 0 && !s.pending && (left != 0 || top != 0 || part.width() != W || part.height() != s.height))
        throw GifWriteError("the first frame must be whole");
    State::Pending next;
    next.rx = left, next.ry = top, next.rw = part.width(), next.rh = part.height();
    // Straight RGBA, with see-through pixels cleared so they compare equal however they were made.
    next.rgba.resize(size_t(next.rw) * next.rh * 4);
    for (int y = 0; y < next.rh; ++y) {
        const uint8_t* in = part.row(y);
        uint8_t* out = next.rgba.data() + size_t(y) * next.rw * 4;
        for (int x = 0; x < next.rw; ++x, in += 4, out += 4) {
            const int a = in[3];
            if (a < 128) {
                std::memset(out, 0, 4);
                continue;
            }
            out[0] = uint8_t(std::min(255, in[2] * 255 / a));
            out[1] = uint8_t(std::min(255, in[1] * 255 / a));
            out[2] = uint8_t(std::min(255, in[0] * 255 / a));
            out[3] = 255;
            if (!s.shared.empty()) {
                // Drawn in the shared colours from the start, so that what the viewer is known to
                // show is exactly what was stored and unchanged pixels compare equal.
                const GifWriter::Colour& c = s.shared[s.nearestIndex(out[0], out[1], out[2])];
                out[0] = c[0], out[1] = c[1], out[2] = c[2];
            }
        }
    }
    if (s.pending) {
        // The held frame must be cleared away when this one is see-through anywhere the viewer
        // would otherwise still show something opaque. Outside the part given, this frame is the
        // held one, whose own see-through pixels were checked when it came.
        State::Pending& p = *s.pending;
        bool clear = false;
        for (int y = next.ry; y < next.ry + next.rh && !clear; ++y)
            for (int x = next.rx; x < next.rx + next.rw && !clear; ++x) {
                if (next.at(x, y)[3]) continue;
                const bool given = x >= p.rx && x < p.rx + p.rw && y >= p.ry && y < p.ry + p.rh;
                clear = (given ? p.at(x, y)[3] : s.screen[(size_t(y) * W + x) * 4 + 3]) != 0;
            }
        s.write(p, clear);
        s.pending.reset();
    }
    next.delay = delaySeconds;
    if (s.frames == 0)
        next.left = 0, next.top = 0, next.right = W, next.bottom = s.height;
    else
        s.changed(next);
    s.pending = std::move(next);
}

std::optional<GifWriter::Area> GifWriter::changedArea(const Image& before, const Image& after) {
    const int w = after.width(), h = after.height();
    if (before.width() != w || before.height() != h) throw GifWriteError("frame of another size");
    const size_t rowBytes = size_t(w) * 4;
    int top = 0, bottom = h;
    while (top < h && std::memcmp(before.row(top), after.row(top), rowBytes) == 0) ++top;
    if (top == h) return std::nullopt;
    while (bottom > top + 1 && std::memcmp(before.row(bottom - 1), after.row(bottom - 1), rowBytes) == 0) --bottom;
    // Each row between narrows what is left to search on either side: most rows of a moving
    // picture end the search at once.
    int left = w, right = 0;
    for (int y = top; y < bottom; ++y) {
        const uint8_t* a = before.row(y);
        const uint8_t* b = after.row(y);
        int x = 0;
        while (x < left && load(a + size_t(x) * 4) == load(b + size_t(x) * 4)) ++x;
        if (x == w) continue;  // this row is the same
        left = std::min(left, x);
        int end = w;
        while (end > right && load(a + size_t(end - 1) * 4) == load(b + size_t(end - 1) * 4)) --end;
        right = std::max(right, end);
    }
    return Area{left, top, right - left, bottom - top};
}

void GifWriter::finish() {
    State& s = *s_;
    if (s.finished) return;
    if (s.pending) {
        s.write(*s.pending, false);
        s.pending.reset();
    }
    s.drain(true);
    s.finished = true;
    int error = 0;
    const int rc = EGifCloseFile(s.gif, &error);
    s.gif = nullptr;
    if (rc != GIF_OK) throw GifWriteError(std::string("close: ") + GifErrorString(error));
}

}  // namespace capture
