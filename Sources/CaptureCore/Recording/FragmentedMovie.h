#pragma once
// A recording is written as a fragmented movie, a piece of index and its pictures every half
// second, so that whatever stops the program leaves a file that plays up to its last fragment.
// Players and editors want the whole index before the media, so when the recording finishes (or a
// working movie is found after a crash) the file is given one: the fragments' sample tables are
// gathered into a complete movie header, which goes into the space the writer reserved at the
// front of the file. The media data is neither decoded nor moved, so a ten-minute take is indexed
// in a few milliseconds; a small file, or one whose index outgrows the space, is copied into a
// compact file instead (each packet exactly as written, a stream copy).
//
// Layout of a working movie: a 'free' box of kReservedBytes (a sparse hole on disk, its last 40
// bytes the streams' starts and our signature), then the muxer's fragmented movie (ftyp, a moov without samples but with
// mvex, then moof + mdat pairs). An indexed movie, in place: ftyp, the full moov, 'free' up to the
// end of the reservation, then the muxer's boxes renamed 'free' around the untouched mdat boxes.
// Each step leaves a file that inspect() recognises, so an interruption anywhere is recovered.
//
// Thread: any; every call blocks on the file system. Files are checked (regular, size) before they
// are read, and every size and offset in them is checked against the file.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace capture::FragmentedMovie {

// Room for the index of about half an hour at 30 frames a second with two sound tracks.
constexpr uint64_t kReservedBytes = 2u << 20;
// Files smaller than this are copied compactly rather than indexed in place: the spare room of the
// reservation would be a large share of them, and copying them takes a moment.
constexpr uint64_t kCompactBelow = 64u << 20;

// The media is unusable: no movie header, no complete fragment with pictures, or a damaged box.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the writer puts at the very start of a working movie before the muxer's first byte: the
// box header at offset 0, and the tail at kReservedBytes − kReservationTail; what lies between is
// a hole. The tail holds, for each stream in order, the movie time of its first decoded sample
// (nanoseconds; negative for an encoder's delay): fragments start every track at zero, so the
// index's edit lists put each back in step, and the movie starts at zero like any other.
constexpr uint64_t kReservationTail = 104;
constexpr size_t kReservedStreams = 8;
std::vector<uint8_t> reservationHeader();
std::vector<uint8_t> reservationTail(const std::vector<int64_t>& streamStarts);

enum class Kind {
    working,     // ours, fragmented: needs its index
    indexed,     // a movie whose index comes first (possibly with our leftovers still to rename)
    fragmented,  // fragmented but not ours (an export cut short)
    unplayable,  // no movie in it, or nothing complete to play
};

struct Facts {
    Kind kind = Kind::unplayable;
    bool quickTime = false;  // the brand says QuickTime movie
    int width = 0, height = 0;
    double duration = 0;  // seconds of the video track
};

// What the file holds; never throws (a file that cannot be read is unplayable).
Facts inspect(const std::string& path);

// Gives a working movie (or a fragmented one without our reservation) its index in front of the
// media, as MP4 or QuickTime following its own brand; finishes the renaming on one already
// indexed. The file keeps its path. Error when nothing in it plays; std::system_error when
// reading or writing fails (the file is then as it was, or one step further and still usable).
// Files under `compactBelow` bytes are copied compactly. `pictureEnd` (nanoseconds of movie time),
// given by the writer that finished the movie, is where its picture ends; without it (a movie
// recovered after a crash) the picture lasts as long as its samples do.
void makeIndexed(const std::string& path, uint64_t compactBelow = kCompactBelow,
                 std::optional<int64_t> pictureEnd = std::nullopt);

// Reads `size` bytes at `offset` into `data`; false when they cannot all be read.
using ReadAt = std::function<bool(uint64_t offset, void* data, size_t size)>;

// The complete movie header for the media of a file of `fileSize` bytes read through `read`, the
// samples staying where they are. Error when nothing in it plays. For the fuzzer and the tests.
std::vector<uint8_t> indexFor(const ReadAt& read, uint64_t fileSize);

}  // namespace capture::FragmentedMovie
