#include "CaptureCore/Recording/FragmentedMovie.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

#include "CaptureCore/Shared/FileSystem.h"

namespace capture::FragmentedMovie {

namespace {

constexpr uint32_t fourcc(const char* s) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

constexpr char kSignature[] = "Brisklet Capture working movie1";  // 31 characters and the NUL: 32 bytes
static_assert(sizeof kSignature == 32);

// Bounds far above any recording (ten hours at 60 frames a second is two million pictures) that
// keep a damaged file from asking for gigabytes.
constexpr uint64_t kMaximumFile = uint64_t(1) << 42;
constexpr uint64_t kMaximumHeader = 64u << 20;  // a moov or moof box read whole
constexpr size_t kMaximumSamples = 50'000'000;
constexpr size_t kMaximumTracks = 16;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t be64(const uint8_t* p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }

[[noreturn]] void damaged(const char* what) { throw Error(std::string("movie: ") + what); }

struct Box {
    uint64_t offset = 0, size = 0;
    uint32_t type = 0, header = 8;
    uint64_t body() const { return offset + header; }
    uint64_t end() const { return offset + size; }
};

// A box inside a buffer; nothing when it does not fit in [offset, limit).
std::optional<Box> boxIn(const std::vector<uint8_t>& b, uint64_t offset, uint64_t limit) {
    if (offset + 8 > limit || limit > b.size()) return std::nullopt;
    Box box{offset, be32(&b[offset]), be32(&b[offset + 4]), 8};
    if (box.size == 1) {
        if (offset + 16 > limit) return std::nullopt;
        box.size = be64(&b[offset + 8]);
        box.header = 16;
    }
    if (box.size < box.header || box.size > limit - offset) return std::nullopt;
    return box;
}

std::vector<Box> children(const std::vector<uint8_t>& b, const Box& parent, uint64_t skip = 0) {
    std::vector<Box> out;
    uint64_t at = parent.body() + skip;
    while (const std::optional<Box> box = boxIn(b, at, parent.end())) {
        out.push_back(*box);
        at = box->end();
    }
    return out;
}

std::optional<Box> child(const std::vector<uint8_t>& b, const Box& parent, uint32_t type) {
    for (const Box& c : children(b, parent))
        if (c.type == type) return c;
    return std::nullopt;
}

// A bounds-checked reader over one box's body.
struct Cursor {
    const std::vector<uint8_t>& b;
    uint64_t at, end;
    void need(uint64_t n) const {
        if (n > end - at) damaged("short box");
    }
    uint32_t u32() {
        need(4);
        at += 4;
        return be32(&b[at - 4]);
    }
    uint64_t u64() {
        need(8);
        at += 8;
        return be64(&b[at - 8]);
    }
    uint8_t u8() {
        need(1);
        return b[at++];
    }
    void skip(uint64_t n) {
        need(n);
        at += n;
    }
};

Cursor cursor(const std::vector<uint8_t>& b, const Box& box) { return Cursor{b, box.body(), box.end()}; }

// MARK: reading the file

struct Source {
    const ReadAt& read;
    uint64_t size;

    std::optional<Box> boxAt(uint64_t offset) const {
        uint8_t h[16];
        if (offset + 8 > size || !read(offset, h, 8)) return std::nullopt;
        Box box{offset, be32(h), be32(h + 4), 8};
        if (box.size == 1) {
            if (offset + 16 > size || !read(offset + 8, h + 8, 8)) return std::nullopt;
            box.size = be64(h + 8);
            box.header = 16;
        }
        if (box.size < box.header || box.size > size - offset) return std::nullopt;
        return box;
    }
    // The whole box, header included, as a buffer whose offsets start at 0.
    std::vector<uint8_t> load(const Box& box) const {
        if (box.size > kMaximumHeader) damaged("header too large");
        std::vector<uint8_t> out(size_t(box.size));
        if (!read(box.offset, out.data(), out.size())) damaged("unreadable");
        return out;
    }
};

struct Chunk {
    uint64_t offset = 0;
    uint32_t samples = 0;
    uint64_t bytes = 0;
};

struct Track {
    uint32_t id = 0, timescale = 0, handler = 0;
    Box trak;  // in the moov buffer
    uint32_t defaultDuration = 0, defaultSize = 0, defaultFlags = 0;
    std::vector<uint32_t> sizes, durations;
    std::vector<int64_t> offsets;  // composition offsets
    std::vector<uint32_t> sync;    // 1-based
    std::vector<Chunk> chunks;
    bool started = false;
    uint64_t firstTime = 0, nextTime = 0;
    std::optional<int64_t> earliestComposition;  // in fragment time

    uint64_t mediaDuration() const { return nextTime - firstTime; }
    // Where the track stops showing, in fragment time: its samples last together as long as their
    // durations add up to, from the first instant shown. Not the latest composition time plus that
    // sample's duration: a duration is the step to the next sample's decoding time, and with
    // B-frames between pictures of uneven spacing that step is not how long the picture shows.
    int64_t presentationEnd() const {
        return earliestComposition ? *earliestComposition + int64_t(mediaDuration()) : 0;
    }
};

struct Plan {
    Kind kind = Kind::unplayable;
    bool quickTime = false;
    bool reserved = false;        // the file begins with our reservation
    std::vector<int64_t> streamStarts;  // from the reservation, by track id − 1 (nanoseconds)
    std::optional<int64_t> pictureEnd;  // movie time (nanoseconds) where the writer ended the picture
    uint64_t completeEnd = 0;     // end of the last whole top-level box
    std::vector<uint8_t> moov;    // the muxer's (or the indexed) movie header
    uint64_t moovOffset = 0;
    std::vector<Track> tracks;
    std::vector<uint64_t> stale;  // offsets of boxes after the index to rename 'free'
    uint32_t movieTimescale = 1000;
};

bool isVideo(const Track& t) { return t.handler == fourcc("vide"); }

void readTracks(Plan& plan) {
    const std::vector<uint8_t>& m = plan.moov;
    const Box moov = *boxIn(m, 0, m.size());
    if (auto mvhd = child(m, moov, fourcc("mvhd"))) {
        Cursor c = cursor(m, *mvhd);
        const uint8_t version = c.u8();
        c.skip(3 + (version == 1 ? 16 : 8));
        plan.movieTimescale = std::max<uint32_t>(c.u32(), 1);
    }
    for (const Box& trak : children(m, moov)) {
        if (trak.type != fourcc("trak")) continue;
        if (plan.tracks.size() >= kMaximumTracks) damaged("too many tracks");
        Track t;
        t.trak = trak;
        if (auto tkhd = child(m, trak, fourcc("tkhd"))) {
            Cursor c = cursor(m, *tkhd);
            const uint8_t version = c.u8();
            c.skip(3 + (version == 1 ? 16 : 8));
            t.id = c.u32();
        }
        auto mdia = child(m, trak, fourcc("mdia"));
        if (!mdia) continue;
        if (auto mdhd = child(m, *mdia, fourcc("mdhd"))) {
            Cursor c = cursor(m, *mdhd);
            const uint8_t version = c.u8();
            c.skip(3 + (version == 1 ? 16 : 8));
            t.timescale = c.u32();
        }
        if (auto hdlr = child(m, *mdia, fourcc("hdlr"))) {
            Cursor c = cursor(m, *hdlr);
            c.skip(8);
            t.handler = c.u32();
        }
        if (t.timescale == 0) continue;
        plan.tracks.push_back(std::move(t));
    }
    if (auto mvex = child(m, moov, fourcc("mvex"))) {
        for (const Box& trex : children(m, *mvex)) {
            if (trex.type != fourcc("trex")) continue;
            Cursor c = cursor(m, trex);
            c.skip(4);
            const uint32_t id = c.u32();
            c.skip(4);  // sample description index
            const uint32_t duration = c.u32(), size = c.u32(), flags = c.u32();
            for (Track& t : plan.tracks)
                if (t.id == id) {
                    t.defaultDuration = duration;
                    t.defaultSize = size;
                    t.defaultFlags = flags;
                }
        }
    }
}

size_t totalSamples(const Plan& plan) {
    size_t n = 0;
    for (const Track& t : plan.tracks) n += t.sizes.size();
    return n;
}

// One moof at `moofOffset`: its samples go into the tracks when every byte they name lies in
// [0, limit); a fragment cut short by a crash is left out whole.
void readFragment(Plan& plan, const std::vector<uint8_t>& f, uint64_t moofOffset, uint64_t limit) {
    struct Pending {
        Track* track;
        std::optional<uint64_t> decodeTime;
        std::vector<uint32_t> sizes, durations, flags;
        std::vector<int64_t> offsets;
        std::vector<Chunk> chunks;
    };
    std::vector<Pending> pending;
    const Box moof = *boxIn(f, 0, f.size());
    uint64_t previousEnd = moofOffset;
    bool firstTraf = true;
    for (const Box& traf : children(f, moof)) {
        if (traf.type != fourcc("traf")) continue;
        auto tfhd = child(f, traf, fourcc("tfhd"));
        if (!tfhd) damaged("fragment without tfhd");
        Cursor h = cursor(f, *tfhd);
        const uint32_t tfFlags = h.u32() & 0xFFFFFF;
        const uint32_t id = h.u32();
        Track* track = nullptr;
        for (Track& t : plan.tracks)
            if (t.id == id) track = &t;
        uint64_t base = (tfFlags & 0x20000) || firstTraf ? moofOffset : previousEnd;
        if (tfFlags & 0x1) base = h.u64();
        if (tfFlags & 0x2) h.skip(4);
        uint32_t duration = track ? track->defaultDuration : 0, size = track ? track->defaultSize : 0,
                 flags = track ? track->defaultFlags : 0;
        if (tfFlags & 0x8) duration = h.u32();
        if (tfFlags & 0x10) size = h.u32();
        if (tfFlags & 0x20) flags = h.u32();
        firstTraf = false;
        Pending p{track, std::nullopt, {}, {}, {}, {}, {}};
        uint64_t dataAt = base;
        for (const Box& box : children(f, traf)) {
            if (box.type == fourcc("tfdt")) {
                Cursor c = cursor(f, box);
                const uint8_t version = c.u8();
                c.skip(3);
                p.decodeTime = version == 1 ? c.u64() : c.u32();
            } else if (box.type == fourcc("trun")) {
                Cursor c = cursor(f, box);
                const uint32_t head = c.u32();
                const uint8_t version = uint8_t(head >> 24);
                const uint32_t trFlags = head & 0xFFFFFF;
                const uint32_t count = c.u32();
                if (count > kMaximumSamples) damaged("too many samples");
                if (trFlags & 0x1) dataAt = base + uint64_t(int64_t(int32_t(c.u32())));
                std::optional<uint32_t> firstFlags;
                if (trFlags & 0x4) firstFlags = c.u32();
                const uint64_t perSample = 4u * (!!(trFlags & 0x100) + !!(trFlags & 0x200) + !!(trFlags & 0x400) +
                                                 !!(trFlags & 0x800));
                c.need(perSample * count);
                Chunk chunk{dataAt, count, 0};
                for (uint32_t i = 0; i < count; ++i) {
                    const uint32_t d = trFlags & 0x100 ? c.u32() : duration;
                    const uint32_t s = trFlags & 0x200 ? c.u32() : size;
                    uint32_t fl = trFlags & 0x400 ? c.u32() : flags;
                    if (i == 0 && firstFlags && !(trFlags & 0x400)) fl = *firstFlags;
                    int64_t o = 0;
                    if (trFlags & 0x800) {
                        const uint32_t raw = c.u32();
                        o = version == 0 ? int64_t(raw) : int64_t(int32_t(raw));
                    }
                    p.sizes.push_back(s);
                    p.durations.push_back(d);
                    p.flags.push_back(fl);
                    p.offsets.push_back(o);
                    chunk.bytes += s;
                }
                if (chunk.offset > limit || chunk.bytes > limit - chunk.offset) return;  // cut short
                dataAt = chunk.offset + chunk.bytes;
                if (count > 0) p.chunks.push_back(chunk);
            }
        }
        previousEnd = dataAt;
        if (track) pending.push_back(std::move(p));
    }
    size_t adding = 0;
    for (const Pending& p : pending) adding += p.sizes.size();
    if (totalSamples(plan) + adding > kMaximumSamples) damaged("too many samples");
    for (Pending& p : pending) {
        Track& t = *p.track;
        if (p.sizes.empty()) continue;
        if (p.decodeTime) {
            if (!t.started) {
                t.firstTime = t.nextTime = *p.decodeTime;
            } else if (*p.decodeTime > t.nextTime && !t.durations.empty()) {
                // A gap between fragments becomes part of the last sample, as a player shows it.
                const uint64_t gap = *p.decodeTime - t.nextTime;
                t.durations.back() = uint32_t(std::min<uint64_t>(uint64_t(t.durations.back()) + gap, UINT32_MAX));
                t.nextTime += gap;
            }
        }
        t.started = true;
        const uint32_t before = uint32_t(t.sizes.size());
        for (size_t i = 0; i < p.sizes.size(); ++i) {
            t.sizes.push_back(p.sizes[i]);
            t.durations.push_back(p.durations[i]);
            t.offsets.push_back(p.offsets[i]);
            if (!(p.flags[i] & 0x10000)) t.sync.push_back(before + uint32_t(i) + 1);
            const int64_t shown = int64_t(t.nextTime) + p.offsets[i];
            t.earliestComposition = std::min(t.earliestComposition.value_or(shown), shown);
            t.nextTime += p.durations[i];
        }
        t.chunks.insert(t.chunks.end(), p.chunks.begin(), p.chunks.end());
    }
}

bool readReservation(const Source& src, const Box& first, Plan& plan) {
    if (first.type != fourcc("free") || first.size != kReservedBytes) return false;
    uint8_t tail[kReservationTail];
    if (!src.read(kReservedBytes - kReservationTail, tail, sizeof tail) ||
        std::memcmp(tail + kReservationTail - 32, kSignature, 32) != 0)
        return false;
    const uint32_t count = std::min<uint32_t>(be32(tail), kReservedStreams);
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t start = int64_t(be64(tail + 8 + 8 * i));
        if (start < -int64_t(3600) * 1'000'000'000 || start > int64_t(3600) * 1'000'000'000) damaged("start out of range");
        plan.streamStarts.push_back(start);
    }
    return true;
}

// The video track's samples in an indexed movie, for its facts.
bool indexedHasPictures(const Plan& plan) {
    const std::vector<uint8_t>& m = plan.moov;
    for (const Track& t : plan.tracks) {
        if (!isVideo(t)) continue;
        auto mdia = child(m, t.trak, fourcc("mdia"));
        auto minf = mdia ? child(m, *mdia, fourcc("minf")) : std::nullopt;
        auto stbl = minf ? child(m, *minf, fourcc("stbl")) : std::nullopt;
        auto stsz = stbl ? child(m, *stbl, fourcc("stsz")) : std::nullopt;
        if (!stsz) continue;
        Cursor c = cursor(m, *stsz);
        c.skip(8);
        if (c.u32() > 0) return true;
    }
    return false;
}

Plan plan(const ReadAt& read, uint64_t fileSize) {
    Plan out;
    Source src{read, fileSize};
    std::vector<Box> top;
    uint64_t at = 0;
    while (auto box = src.boxAt(at)) {
        top.push_back(*box);
        at = box->end();
        if (top.size() > 4'000'000) damaged("too many boxes");
    }
    // A fragment's header written without its media (the disk filled up, the program died) is
    // cut with it: indexing truncates to here before anything that needs room, so a movie it
    // cannot finish still plays as it stands.
    while (!top.empty() && top.back().type == fourcc("moof")) {
        at = top.back().offset;
        top.pop_back();
    }
    out.completeEnd = at;
    if (top.empty()) return out;
    out.reserved = readReservation(src, top[0], out);
    size_t moovIndex = top.size();
    for (size_t i = 0; i < top.size(); ++i) {
        const uint32_t type = top[i].type;
        if (type == fourcc("ftyp") && moovIndex == top.size()) {
            std::vector<uint8_t> ftyp = src.load(top[i]);
            out.quickTime = ftyp.size() >= 12 && be32(&ftyp[8]) == fourcc("qt  ");
        } else if (type == fourcc("moov")) {
            moovIndex = i;
            break;
        } else if (type == fourcc("moof") || type == fourcc("mdat")) {
            break;
        }
    }
    if (moovIndex == top.size()) return out;
    out.moovOffset = top[moovIndex].offset;
    out.moov = src.load(top[moovIndex]);
    readTracks(out);
    const Box moov = *boxIn(out.moov, 0, out.moov.size());
    const bool fragmented = bool(child(out.moov, moov, fourcc("mvex")));
    for (size_t i = moovIndex + 1; i < top.size(); ++i) {
        const uint32_t type = top[i].type;
        if (type == fourcc("moof")) {
            out.stale.push_back(top[i].offset);
            if (fragmented) readFragment(out, src.load(top[i]), top[i].offset, out.completeEnd);
        } else if (type == fourcc("ftyp") || type == fourcc("moov") || type == fourcc("mfra") ||
                   type == fourcc("sidx") || type == fourcc("styp")) {
            out.stale.push_back(top[i].offset);
        }
    }
    if (!fragmented) {
        out.kind = indexedHasPictures(out) ? Kind::indexed : Kind::unplayable;
        return out;
    }
    for (size_t i = 0; i < moovIndex; ++i)
        if (top[i].type == fourcc("ftyp")) out.stale.push_back(top[i].offset);
    std::sort(out.stale.begin(), out.stale.end());
    const bool pictures = std::any_of(out.tracks.begin(), out.tracks.end(),
                                      [](const Track& t) { return isVideo(t) && !t.sizes.empty(); });
    if (!pictures) return out;
    out.kind = out.reserved ? Kind::working : Kind::fragmented;
    return out;
}

// MARK: writing the index

struct Out {
    std::vector<uint8_t> b;
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v) {
        u8(uint8_t(v >> 8));
        u8(uint8_t(v));
    }
    void u32(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) u8(uint8_t(v >> s));
    }
    void u64(uint64_t v) {
        u32(uint32_t(v >> 32));
        u32(uint32_t(v));
    }
    void bytes(const std::vector<uint8_t>& from, const Box& box) {
        b.insert(b.end(), from.begin() + std::ptrdiff_t(box.offset), from.begin() + std::ptrdiff_t(box.end()));
    }
    size_t open(uint32_t type) {
        const size_t at = b.size();
        u32(0);
        u32(type);
        return at;
    }
    size_t openFull(uint32_t type, uint8_t version = 0, uint32_t flags = 0) {
        const size_t at = open(type);
        u32(uint32_t(version) << 24 | flags);
        return at;
    }
    void close(size_t at) {
        const uint64_t size = b.size() - at;
        if (size > UINT32_MAX) damaged("index too large");
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(size >> (24 - 8 * i));
    }
    void put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    }
    void put64(size_t at, uint64_t v) {
        put32(at, uint32_t(v >> 32));
        put32(at + 4, uint32_t(v));
    }
};

uint64_t rescale(uint64_t value, uint32_t from, uint32_t to) {
    if (from == 0) return 0;
    // Whole units and the remainder apart, so the product cannot overflow for any real duration.
    return value / from * to + value % from * to / from;
}

// A copied full box with its duration field (after creation and modification times, and
// `before` more bytes) set.
void copyWithDuration(Out& o, const std::vector<uint8_t>& m, const Box& box, uint64_t before, uint64_t duration) {
    const size_t at = o.b.size();
    o.bytes(m, box);
    const uint8_t version = m[box.body()];
    const size_t field = at + box.header + 4 + (version == 1 ? 16 : 8) + before;
    if (version == 1) {
        if (field + 8 <= o.b.size()) o.put64(field, duration);
    } else if (field + 4 <= o.b.size()) {
        o.put32(field, uint32_t(std::min<uint64_t>(duration, UINT32_MAX)));
    }
}

void writeSampleTables(Out& o, const Track& t, const std::function<uint64_t(uint64_t)>& place, bool wide) {
    size_t box = o.openFull(fourcc("stts"));
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (uint32_t d : t.durations) {
        if (!runs.empty() && runs.back().second == d)
            ++runs.back().first;
        else
            runs.push_back({1, d});
    }
    o.u32(uint32_t(runs.size()));
    for (auto [n, d] : runs) {
        o.u32(n);
        o.u32(d);
    }
    o.close(box);

    const bool anyOffset = std::any_of(t.offsets.begin(), t.offsets.end(), [](int64_t v) { return v != 0; });
    if (anyOffset) {
        const bool negative = std::any_of(t.offsets.begin(), t.offsets.end(), [](int64_t v) { return v < 0; });
        box = o.openFull(fourcc("ctts"), negative ? 1 : 0);
        std::vector<std::pair<uint32_t, int64_t>> offsetRuns;
        for (int64_t v : t.offsets) {
            if (!offsetRuns.empty() && offsetRuns.back().second == v)
                ++offsetRuns.back().first;
            else
                offsetRuns.push_back({1, v});
        }
        o.u32(uint32_t(offsetRuns.size()));
        for (auto [n, v] : offsetRuns) {
            o.u32(n);
            o.u32(uint32_t(v));
        }
        o.close(box);
    }

    if (t.sync.size() < t.sizes.size()) {
        box = o.openFull(fourcc("stss"));
        o.u32(uint32_t(t.sync.size()));
        for (uint32_t s : t.sync) o.u32(s);
        o.close(box);
    }

    box = o.openFull(fourcc("stsc"));
    std::vector<std::pair<uint32_t, uint32_t>> chunkRuns;  // first chunk, samples per chunk
    for (size_t i = 0; i < t.chunks.size(); ++i)
        if (chunkRuns.empty() || chunkRuns.back().second != t.chunks[i].samples)
            chunkRuns.push_back({uint32_t(i + 1), t.chunks[i].samples});
    o.u32(uint32_t(chunkRuns.size()));
    for (auto [first, n] : chunkRuns) {
        o.u32(first);
        o.u32(n);
        o.u32(1);
    }
    o.close(box);

    box = o.openFull(fourcc("stsz"));
    const bool same = !t.sizes.empty() &&
                      std::all_of(t.sizes.begin(), t.sizes.end(), [&](uint32_t s) { return s == t.sizes[0]; });
    o.u32(same ? t.sizes[0] : 0);
    o.u32(uint32_t(t.sizes.size()));
    if (!same)
        for (uint32_t s : t.sizes) o.u32(s);
    o.close(box);

    box = o.openFull(wide ? fourcc("co64") : fourcc("stco"));
    o.u32(uint32_t(t.chunks.size()));
    for (const Chunk& c : t.chunks) wide ? o.u64(place(c.offset)) : o.u32(uint32_t(place(c.offset)));
    o.close(box);
}

bool sampleTable(uint32_t type) {
    for (const char* name : {"stts", "ctts", "stss", "stsc", "stsz", "stz2", "stco", "co64", "sdtp", "sbgp", "cslg", "stps"})
        if (type == fourcc(name)) return true;
    return false;
}

struct Edit {
    uint64_t duration;  // movie timescale
    int64_t mediaTime;  // track timescale; −1: an empty edit
};

// The track's edit list as the muxer wrote it, with the length it could not know yet (0 while the
// fragments were to come) filled in from the samples; or, without one, a lead-in for a track that
// begins after the others.
std::vector<Edit> editsOf(const Plan& plan, const Track& t) {
    const std::vector<uint8_t>& m = plan.moov;
    std::vector<Edit> edits;
    if (auto edts = child(m, t.trak, fourcc("edts")))
        if (auto elst = child(m, *edts, fourcc("elst"))) {
            Cursor c = cursor(m, *elst);
            const uint8_t version = c.u8();
            c.skip(3);
            const uint32_t count = c.u32();
            if (count > 1000) damaged("too many edits");
            for (uint32_t i = 0; i < count; ++i) {
                Edit e{};
                e.duration = version == 1 ? c.u64() : c.u32();
                e.mediaTime = version == 1 ? int64_t(c.u64()) : int64_t(int32_t(c.u32()));
                c.skip(4);
                edits.push_back(e);
            }
        }
    const uint64_t end = uint64_t(std::max<int64_t>(t.presentationEnd(), 0));
    for (Edit& e : edits)
        if (e.duration == 0 && e.mediaTime >= 0)
            e.duration = rescale(end > uint64_t(e.mediaTime) ? end - uint64_t(e.mediaTime) : 0, t.timescale,
                                 plan.movieTimescale);
    if (edits.empty() && t.id >= 1 && t.id <= plan.streamStarts.size()) {
        // The track's media time 0 is this movie time: an encoder's delay is skipped, a late start waits.
        const int64_t start = plan.streamStarts[t.id - 1];
        if (start > 0) edits.push_back({rescale(uint64_t(start), 1'000'000'000, plan.movieTimescale), -1});
        const uint64_t skip = start < 0 ? rescale(uint64_t(-start), 1'000'000'000, t.timescale) : 0;
        if (isVideo(t) && plan.pictureEnd) {
            // The writer knows where the picture ends; the samples alone would only approximate
            // it (the last sample's duration cannot undo a B-frame delay longer than the last steps).
            const int64_t shown = std::max<int64_t>(*plan.pictureEnd - std::max<int64_t>(start, 0), 0);
            edits.push_back({rescale(uint64_t(shown), 1'000'000'000, plan.movieTimescale), int64_t(skip)});
        } else {
            edits.push_back(
                {rescale(end > skip ? end - skip : 0, t.timescale, plan.movieTimescale), int64_t(skip)});
        }
    }
    if (edits.empty() && t.firstTime > 0) edits.push_back({rescale(t.mediaDuration(), t.timescale, plan.movieTimescale), int64_t(t.firstTime)});
    // The indexed track's samples start at 0, the fragments' at firstTime: what came before the
    // first sample becomes an empty edit.
    if (t.firstTime > 0) {
        std::vector<Edit> shifted;
        for (Edit e : edits) {
            if (e.mediaTime >= 0) {
                e.mediaTime -= int64_t(t.firstTime);
                if (e.mediaTime < 0) {
                    shifted.push_back({rescale(uint64_t(-e.mediaTime), t.timescale, plan.movieTimescale), -1});
                    e.mediaTime = 0;
                }
            }
            shifted.push_back(e);
        }
        edits = std::move(shifted);
    }
    return edits;
}

uint64_t presented(const Plan& plan, const Track& t, const std::vector<Edit>& edits) {
    if (edits.empty()) return rescale(t.mediaDuration(), t.timescale, plan.movieTimescale);
    uint64_t total = 0;
    for (const Edit& e : edits) total += e.duration;
    return total;
}

// The full moov: the muxer's own boxes and tags, each track's sample tables from its fragments,
// chunk offsets through `place`, without mvex.
std::vector<uint8_t> buildMoov(const Plan& plan, const std::function<uint64_t(uint64_t)>& place, bool wide) {
    const std::vector<uint8_t>& m = plan.moov;
    const Box moov = *boxIn(m, 0, m.size());
    uint64_t movieDuration = 0;
    for (const Track& t : plan.tracks)
        if (!t.sizes.empty()) movieDuration = std::max(movieDuration, presented(plan, t, editsOf(plan, t)));
    Out o;
    const size_t moovAt = o.open(fourcc("moov"));
    for (const Box& box : children(m, moov)) {
        if (box.type == fourcc("mvex")) continue;
        if (box.type == fourcc("mvhd")) {
            copyWithDuration(o, m, box, 4, movieDuration);
            continue;
        }
        if (box.type != fourcc("trak")) {
            o.bytes(m, box);
            continue;
        }
        const Track* track = nullptr;
        for (const Track& t : plan.tracks)
            if (t.trak.offset == box.offset) track = &t;
        if (!track || track->sizes.empty()) continue;  // a track with nothing in it is left out
        const Track& t = *track;
        const std::vector<Edit> edits = editsOf(plan, t);
        const size_t trakAt = o.open(fourcc("trak"));
        bool editsWritten = false;
        auto writeEdits = [&] {
            if (editsWritten || edits.empty()) return;
            editsWritten = true;
            const size_t edts = o.open(fourcc("edts"));
            const size_t elst = o.openFull(fourcc("elst"), 1);
            o.u32(uint32_t(edits.size()));
            for (const Edit& e : edits) {
                o.u64(e.duration);
                o.u64(uint64_t(e.mediaTime));
                o.u32(0x00010000);  // rate 1
            }
            o.close(elst);
            o.close(edts);
        };
        for (const Box& part : children(m, box)) {
            if (part.type == fourcc("tkhd")) {
                copyWithDuration(o, m, part, 8, presented(plan, t, edits));
            } else if (part.type == fourcc("edts")) {
                writeEdits();
            } else if (part.type == fourcc("mdia")) {
                writeEdits();
                const size_t mdiaAt = o.open(fourcc("mdia"));
                for (const Box& inner : children(m, part)) {
                    if (inner.type == fourcc("mdhd")) {
                        copyWithDuration(o, m, inner, 4, t.mediaDuration());
                    } else if (inner.type == fourcc("minf")) {
                        const size_t minfAt = o.open(fourcc("minf"));
                        for (const Box& info : children(m, inner)) {
                            if (info.type != fourcc("stbl")) {
                                o.bytes(m, info);
                                continue;
                            }
                            const size_t stblAt = o.open(fourcc("stbl"));
                            for (const Box& table : children(m, info))
                                if (!sampleTable(table.type)) o.bytes(m, table);
                            writeSampleTables(o, t, place, wide);
                            o.close(stblAt);
                        }
                        o.close(minfAt);
                    } else {
                        o.bytes(m, inner);
                    }
                }
                o.close(mdiaAt);
            } else {
                o.bytes(m, part);
            }
        }
        o.close(trakAt);
    }
    o.close(moovAt);
    return std::move(o.b);
}

std::vector<uint8_t> ftypFor(bool quickTime) {
    Out o;
    const size_t at = o.open(fourcc("ftyp"));
    if (quickTime) {
        o.u32(fourcc("qt  "));
        o.u32(0x200);
        o.u32(fourcc("qt  "));
    } else {
        o.u32(fourcc("isom"));
        o.u32(0x200);
        for (const char* brand : {"isom", "iso2", "avc1", "mp41"}) o.u32(fourcc(brand));
    }
    o.close(at);
    return std::move(o.b);
}

std::vector<uint8_t> freeHeader(uint64_t size) {
    Out o;
    o.u32(uint32_t(size));
    o.u32(fourcc("free"));
    return std::move(o.b);
}

// MARK: files

struct File {
    int fd = -1;
    ~File() {
        if (fd >= 0) ::close(fd);
    }
};

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

bool preadAll(int fd, uint64_t offset, void* data, size_t size) {
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

void pwriteAll(int fd, uint64_t offset, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("write");
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
}

// A regular file within the size bound, opened read-write (or read-only).
int openChecked(const std::string& path, bool write, uint64_t& size) {
    const int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) fail("open");
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > kMaximumFile) {
        ::close(fd);
        errno = EINVAL;
        fail("not a movie file");
    }
    size = uint64_t(st.st_size);
    return fd;
}

ReadAt readerOf(int fd) {
    return [fd](uint64_t offset, void* data, size_t size) { return preadAll(fd, offset, data, size); };
}

void renameStale(int fd, const Plan& plan) {
    const uint32_t freeType = fourcc("free");
    const uint8_t type[4] = {uint8_t(freeType >> 24), uint8_t(freeType >> 16), uint8_t(freeType >> 8), uint8_t(freeType)};
    for (uint64_t at : plan.stale) pwriteAll(fd, at + 4, type, 4);
}

// Copies [from, from + size) of `in` to `to` in `out`, in the kernel where it can.
void copyRange(int in, uint64_t from, int out, uint64_t to, uint64_t size) {
    while (size > 0) {
        loff_t src = loff_t(from), dst = loff_t(to);
        const ssize_t n = ::copy_file_range(in, &src, out, &dst, size_t(std::min<uint64_t>(size, 1u << 30)), 0);
        if (n > 0) {
            from += uint64_t(n);
            to += uint64_t(n);
            size -= uint64_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) fail("copy");
        std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(size, 1u << 20)));
        while (size > 0) {
            const size_t step = size_t(std::min<uint64_t>(size, buffer.size()));
            if (!preadAll(in, from, buffer.data(), step)) fail("read");
            pwriteAll(out, to, buffer.data(), step);
            from += step;
            to += step;
            size -= step;
        }
    }
}

// A new compact file beside the working one (ftyp, moov, one mdat), put in its place at the end.
void writeCompact(int in, const std::string& path, const Plan& plan) {
    struct Range {
        uint64_t offset, bytes;
    };
    std::vector<Range> ranges;
    for (const Track& t : plan.tracks)
        for (const Chunk& c : t.chunks) ranges.push_back({c.offset, c.bytes});
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.offset < b.offset; });
    uint64_t data = 0;
    for (const Range& r : ranges) data += r.bytes;
    const std::vector<uint8_t> ftyp = ftypFor(plan.quickTime);
    const bool wide = data + kMaximumHeader > UINT32_MAX;
    // Offsets in the new file: the chunks one after the other, in the order they were written.
    std::vector<uint64_t> before(ranges.size() + 1, 0);
    for (size_t i = 0; i < ranges.size(); ++i) before[i + 1] = before[i] + ranges[i].bytes;
    const uint64_t mdatHeader = 16;
    std::vector<uint8_t> moov = buildMoov(plan, [](uint64_t) { return 0; }, wide);
    const uint64_t start = ftyp.size() + moov.size() + mdatHeader;
    auto place = [&](uint64_t offset) {
        const auto it = std::lower_bound(ranges.begin(), ranges.end(), offset,
                                         [](const Range& r, uint64_t o) { return r.offset < o; });
        return start + before[size_t(it - ranges.begin())];
    };
    moov = buildMoov(plan, place, wide);

    const std::string temporary = path + ".indexing";
    File out{::open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kUserFileMode)};
    if (out.fd < 0) fail("create");
    try {
        // The media first and the header last: a copy cut short begins with a hole, which no one
        // takes for a movie.
        uint64_t to = start;
        for (const Range& r : ranges) {
            copyRange(in, r.offset, out.fd, to, r.bytes);
            to += r.bytes;
        }
        Out head;
        head.b = ftyp;
        head.b.insert(head.b.end(), moov.begin(), moov.end());
        head.u32(1);
        head.u32(fourcc("mdat"));
        head.u64(mdatHeader + data);
        pwriteAll(out.fd, 0, head.b.data(), head.b.size());
        if (::fdatasync(out.fd) != 0) fail("sync");
        if (::rename(temporary.c_str(), path.c_str()) != 0) fail("rename");
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

void writeInPlace(int fd, const Plan& plan, uint64_t fileSize, const std::vector<uint8_t>& moov) {
    const std::vector<uint8_t> ftyp = ftypFor(plan.quickTime);
    const uint64_t used = ftyp.size() + moov.size();
    // What follows the last whole box is a fragment cut short: it goes first.
    if (plan.completeEnd < fileSize && ::ftruncate(fd, off_t(plan.completeEnd)) != 0) fail("truncate");
    // The body, then the trailing free box, while the front still reads as the reservation; then
    // the few bytes that turn the front into ftyp + moov. The signature stays in the free box.
    std::vector<uint8_t> tail(moov.begin() + 8, moov.end());
    const std::vector<uint8_t> spare = freeHeader(kReservedBytes - used);
    tail.insert(tail.end(), spare.begin(), spare.end());
    pwriteAll(fd, ftyp.size() + 8, tail.data(), tail.size());
    std::vector<uint8_t> front = ftyp;
    front.insert(front.end(), moov.begin(), moov.begin() + 8);
    pwriteAll(fd, 0, front.data(), front.size());
    // The index reaches the disk before any fragment header is renamed: whatever a power cut
    // keeps of the renaming, the file is indexed or still fragmented, and the next start-up
    // finishes it. The renaming itself needs no sync for the same reason.
    if (::fdatasync(fd) != 0) fail("sync");
    renameStale(fd, plan);
}

}  // namespace

std::vector<uint8_t> reservationHeader() { return freeHeader(kReservedBytes); }
std::vector<uint8_t> reservationTail(const std::vector<int64_t>& streamStarts) {
    Out o;
    const size_t count = std::min(streamStarts.size(), kReservedStreams);
    o.u32(uint32_t(count));
    o.u32(0);
    for (size_t i = 0; i < kReservedStreams; ++i) o.u64(i < count ? uint64_t(streamStarts[i]) : 0);
    o.b.insert(o.b.end(), kSignature, kSignature + 32);
    return std::move(o.b);
}

std::vector<uint8_t> indexFor(const ReadAt& read, uint64_t fileSize) {
    const Plan p = plan(read, fileSize);
    if (p.kind != Kind::working && p.kind != Kind::fragmented) damaged("nothing to index");
    return buildMoov(p, [](uint64_t offset) { return offset; }, p.completeEnd > UINT32_MAX);
}

Facts inspect(const std::string& path) {
    Facts facts;
    try {
        uint64_t size = 0;
        File f{openChecked(path, false, size)};
        const Plan p = plan(readerOf(f.fd), size);
        facts.kind = p.kind;
        facts.quickTime = p.quickTime;
        if (p.kind == Kind::unplayable) return facts;
        const std::vector<uint8_t>& m = p.moov;
        for (const Track& t : p.tracks) {
            if (!isVideo(t)) continue;
            if (auto tkhd = child(m, t.trak, fourcc("tkhd"))) {
                Cursor c = cursor(m, *tkhd);
                const uint8_t version = c.u8();
                c.skip(3 + (version == 1 ? 32 : 20) + 52);
                facts.width = int(c.u32() >> 16);
                facts.height = int(c.u32() >> 16);
            }
            if (p.kind == Kind::indexed) {
                // What the track shows, its edits included: the track header's duration.
                if (auto tkhd = child(m, t.trak, fourcc("tkhd"))) {
                    Cursor c = cursor(m, *tkhd);
                    const uint8_t version = c.u8();
                    c.skip(3 + (version == 1 ? 16 : 8) + 8);
                    const uint64_t duration = version == 1 ? c.u64() : c.u32();
                    facts.duration = double(duration) / p.movieTimescale;
                }
            } else {
                const std::vector<Edit> edits = editsOf(p, t);
                uint64_t shown = 0;
                for (const Edit& e : edits)
                    if (e.mediaTime >= 0) shown += e.duration;
                facts.duration = edits.empty() ? double(t.presentationEnd()) / t.timescale
                                               : double(shown) / p.movieTimescale;
            }
            break;
        }
    } catch (const std::exception&) {
        facts = Facts{};
    }
    return facts;
}

void makeIndexed(const std::string& path, uint64_t compactBelow, std::optional<int64_t> pictureEnd) {
    uint64_t size = 0;
    File f{openChecked(path, true, size)};
    // A writer still at work holds the lock; its movie is not ours to touch.
    if (::flock(f.fd, LOCK_EX | LOCK_NB) != 0) fail("movie in use");
    Plan p = plan(readerOf(f.fd), size);
    p.pictureEnd = pictureEnd;
    switch (p.kind) {
        case Kind::unplayable: damaged("nothing to play");
        case Kind::indexed:
            renameStale(f.fd, p);
            return;
        case Kind::working:
        case Kind::fragmented: break;
    }
    // What follows the last whole fragment plays no part: it goes before anything that needs room,
    // so a movie that cannot be indexed (a full disk) still plays as it is left.
    if (p.completeEnd < size && ::ftruncate(f.fd, off_t(p.completeEnd)) != 0) fail("truncate");
    if (p.reserved && size >= compactBelow) {
        // The samples stay where they are: the index names their offsets in this very file.
        const std::vector<uint8_t> moov = buildMoov(p, [](uint64_t offset) { return offset; }, p.completeEnd > UINT32_MAX);
        if (ftypFor(p.quickTime).size() + moov.size() + 8 <= kReservedBytes - kReservationTail) return writeInPlace(f.fd, p, size, moov);
    }
    writeCompact(f.fd, path, p);
}

}  // namespace capture::FragmentedMovie
