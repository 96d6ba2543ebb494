#include "Platform/FFmpeg/FFmpegMovieWriter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "CaptureCore/Recording/FragmentedMovie.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Platform/FFmpeg/FFmpegAac.h"
#include "Platform/FFmpeg/FFmpegHandles.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace capture::platform {

using namespace ffmpeg;

namespace {

// Limited-range BT.709 in 15-bit fixed point (ITU-R BT.709 luma weights scaled to 219 and 224
// levels of 255): Y = 16 + R·0.1826 + G·0.6142 + B·0.0620, Cb = 128 − R·0.1006 − G·0.3386 + B·0.4392,
// Cr = 128 + R·0.4392 − G·0.3989 − B·0.0403.
constexpr int kYR = 5983, kYG = 20127, kYB = 2032;
constexpr int kUR = -3298, kUG = -11094, kUB = 14392;
constexpr int kVR = 14392, kVG = -13073, kVB = -1320;

inline uint8_t clampByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// `count` pixels (even) of two rows from x, scalar: the tail of a row and the reference.
void convertPairScalar(const uint8_t* a, const uint8_t* b, int x, int count, uint8_t* ya, uint8_t* yb, uint8_t* u,
                       uint8_t* v) {
    for (int i = x; i < x + count; i += 2) {
        int sb = 0, sg = 0, sr = 0;
        for (const uint8_t* row : {a, b})
            for (int k = 0; k < 2; ++k) {
                const uint8_t* p = row + size_t(i + k) * 4;
                (row == a ? ya : yb)[i + k] = clampByte(((16 << 15) + (1 << 14) + p[2] * kYR + p[1] * kYG + p[0] * kYB) >> 15);
                sb += p[0];
                sg += p[1];
                sr += p[2];
            }
        u[i / 2] = clampByte(((128 << 17) + (1 << 16) + sr * kUR + sg * kUG + sb * kUB) >> 17);
        v[i / 2] = clampByte(((128 << 17) + (1 << 16) + sr * kVR + sg * kVG + sb * kVB) >> 17);
    }
}

#if defined(__SSE2__)
// Two pixels' products as 16-bit B G R A lanes, summed per pixel: 32-bit lanes 0 and 1.
inline __m128i pixelSums(__m128i bgra16, __m128i weights) {
    const __m128i pairs = _mm_madd_epi16(bgra16, weights);  // B·wb + G·wg, R·wr + A·0 for each pixel
    const __m128i sums = _mm_add_epi32(pairs, _mm_srli_epi64(pairs, 32));  // lanes 0 and 2
    return _mm_shuffle_epi32(sums, _MM_SHUFFLE(3, 1, 2, 0));  // lanes 0 and 1
}

// Luma of four pixels as 32-bit lanes.
inline __m128i luma4(__m128i pixels, __m128i weights, __m128i offset) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = pixelSums(_mm_unpacklo_epi8(pixels, zero), weights);
    const __m128i hi = pixelSums(_mm_unpackhi_epi8(pixels, zero), weights);
    return _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi64(lo, hi), offset), 15);
}
#endif

}  // namespace

void convertToBT709(const Image& frame, uint8_t* yPlane, int yStride, uint8_t* uPlane, int uStride, uint8_t* vPlane,
                    int vStride) {
    if (frame.isNull()) return;
    convertToBT709(frame.row(0), frame.height() > 1 ? size_t(frame.row(1) - frame.row(0)) : frame.bytesPerRow(),
                   frame.width(), frame.height(), yPlane, yStride, uPlane, uStride, vPlane, vStride);
}

void convertToBT709(const uint8_t* pixels, size_t bytesPerRow, int width, int height, uint8_t* yPlane, int yStride,
                    uint8_t* uPlane, int uStride, uint8_t* vPlane, int vStride) {
    const int w = width & ~1, h = height & ~1;
    for (int row = 0; row < h; row += 2) {
        const uint8_t* a = pixels + size_t(row) * bytesPerRow;
        const uint8_t* b = a + bytesPerRow;
        uint8_t* ya = yPlane + size_t(row) * size_t(yStride);
        uint8_t* yb = ya + yStride;
        uint8_t* u = uPlane + size_t(row / 2) * size_t(uStride);
        uint8_t* v = vPlane + size_t(row / 2) * size_t(vStride);
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i yWeights = _mm_setr_epi16(kYB, kYG, kYR, 0, kYB, kYG, kYR, 0);
        const __m128i uWeights = _mm_setr_epi16(kUB, kUG, kUR, 0, kUB, kUG, kUR, 0);
        const __m128i vWeights = _mm_setr_epi16(kVB, kVG, kVR, 0, kVB, kVG, kVR, 0);
        const __m128i yOffset = _mm_set1_epi32((16 << 15) + (1 << 14));
        const __m128i cOffset = _mm_set1_epi32((128 << 17) + (1 << 16));
        for (; x + 8 <= w; x += 8) {
            const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + size_t(x) * 4));
            const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + size_t(x) * 4 + 16));
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + size_t(x) * 4));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + size_t(x) * 4 + 16));
            const __m128i lumaA = _mm_packs_epi32(luma4(a0, yWeights, yOffset), luma4(a1, yWeights, yOffset));
            const __m128i lumaB = _mm_packs_epi32(luma4(b0, yWeights, yOffset), luma4(b1, yWeights, yOffset));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(ya + x), _mm_packus_epi16(lumaA, lumaA));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(yb + x), _mm_packus_epi16(lumaB, lumaB));
            // Each 2 × 2 block's sums of B, G, R (at most 1020) in 16-bit lanes, two blocks a register.
            const auto blocks = [&](__m128i top, __m128i bottom) {
                const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero));
                const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero));
                return _mm_unpacklo_epi64(_mm_add_epi16(lo, _mm_srli_si128(lo, 8)),
                                          _mm_add_epi16(hi, _mm_srli_si128(hi, 8)));
            };
            const __m128i s0 = blocks(a0, b0), s1 = blocks(a1, b1);
            const auto chroma = [&](__m128i weights) {
                const __m128i c0 = pixelSums(s0, weights), c1 = pixelSums(s1, weights);
                const __m128i c = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi64(c0, c1), cOffset), 17);
                const __m128i c16 = _mm_packs_epi32(c, c);
                return _mm_cvtsi128_si32(_mm_packus_epi16(c16, c16));
            };
            const int cu = chroma(uWeights), cv = chroma(vWeights);
            std::memcpy(u + x / 2, &cu, 4);
            std::memcpy(v + x / 2, &cv, 4);
        }
#endif
        convertPairScalar(a, b, x, w - x, ya, yb, u, v);
    }
}

namespace {

constexpr AVRational kVideoTimeBase{1, 90000};
constexpr int kAudioRate = 48000;
constexpr int kConverterThreads = 4;

// The image owns its pixels and outlives the conversion.
void keepPixels(void*, uint8_t*) {}

// The errno of an FFmpeg error that is one (AVERROR(e) is −e); 0 for FFmpeg's own codes.
int systemErrorOf(int code) { return code < 0 && code > -4096 ? -code : 0; }

[[noreturn]] void fail(const std::string& what, int code) {
    throw MovieWriterError(what + ": " + errorText(code), code);
}

// Silence is written in pieces of at most this many samples (one second).
constexpr int kSilenceChunk = 48000;

int64_t toTimeBase(int64_t ns, AVRational tb) {
    return av_rescale_q_rnd(ns, AVRational{1, 1000000000}, tb, AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

int h264Profile(H264Profile p) {
    switch (p) {
        case H264Profile::high: return FF_PROFILE_H264_HIGH;
        case H264Profile::main: return FF_PROFILE_H264_MAIN;
        case H264Profile::baseline: return FF_PROFILE_H264_BASELINE;
    }
    return FF_PROFILE_H264_HIGH;
}

const char* x264ProfileName(H264Profile p) {
    switch (p) {
        case H264Profile::high: return "high";
        case H264Profile::main: return "main";
        case H264Profile::baseline: return "baseline";
    }
    return "high";
}

// The working movie's file: the muxer's bytes go after the reservation, each write handed to the
// kernel and its write-back started at once, so a crash keeps every fragment made.
struct WorkingFile {
    int fd = -1;
    uint64_t position = 0, size = 0;  // in the muxer's own offsets
    AVIOContext* io = nullptr;

    ~WorkingFile() { close(); }
    void close() {
        if (io) {
            avio_flush(io);
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    // FFmpeg 5 hands a mutable buffer, FFmpeg 6 a constant one.
    // Fragments start every track at zero: each stream's packets are moved so that its first
    // decoded sample is at zero (an encoder's delay, x264's reordering or AAC's priming, would put
    // it before), and where it belongs is kept in the reservation for the index's edit lists.
    std::vector<int64_t> shifts, starts;  // per stream: in its time base; in nanoseconds
    void place(AVPacket* packet, const AVStream* stream) {
        const size_t index = size_t(stream->index);
        if (index >= FragmentedMovie::kReservedStreams || packet->dts == AV_NOPTS_VALUE) return;
        if (shifts.size() <= index) {
            shifts.resize(index + 1, AV_NOPTS_VALUE);
            starts.resize(index + 1, 0);
        }
        if (shifts[index] == AV_NOPTS_VALUE) {
            shifts[index] = -packet->dts;
            starts[index] = av_rescale_q(packet->dts, stream->time_base, AVRational{1, 1000000000});
            const std::vector<uint8_t> tail = FragmentedMovie::reservationTail(starts);
            ::pwrite(fd, tail.data(), tail.size(), off_t(FragmentedMovie::kReservedBytes - tail.size()));
        }
        packet->dts += shifts[index];
        if (packet->pts != AV_NOPTS_VALUE) packet->pts += shifts[index];
    }

    static int write(void* opaque, uint8_t* data, int size) {
        auto* f = static_cast<WorkingFile*>(opaque);
        const uint64_t at = FragmentedMovie::kReservedBytes + f->position;
        for (int done = 0; done < size;) {
            const ssize_t n = ::pwrite(f->fd, data + done, size_t(size - done), off_t(at + uint64_t(done)));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return AVERROR(errno);
            done += int(n);
        }
        ::sync_file_range(f->fd, off_t(at), size, SYNC_FILE_RANGE_WRITE);
        f->position += uint64_t(size);
        f->size = std::max(f->size, f->position);
        return size;
    }
    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto* f = static_cast<WorkingFile*>(opaque);
        switch (whence & ~AVSEEK_FORCE) {
            case AVSEEK_SIZE: return int64_t(f->size);
            case SEEK_SET: f->position = uint64_t(offset); break;
            case SEEK_CUR: f->position = uint64_t(int64_t(f->position) + offset); break;
            case SEEK_END: f->position = uint64_t(int64_t(f->size) + offset); break;
            default: return AVERROR(EINVAL);
        }
        return int64_t(f->position);
    }

    // Creates the file with its reservation (a hole but for its two ends) and the muxer's output.
    void open(const std::string& path) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kUserFileMode);
        if (fd < 0) fail("file", AVERROR(errno));
        ::flock(fd, LOCK_EX | LOCK_NB);
        const std::vector<uint8_t> header = FragmentedMovie::reservationHeader();
        const std::vector<uint8_t> signature = FragmentedMovie::reservationTail({});
        if (::pwrite(fd, header.data(), header.size(), 0) != ssize_t(header.size()) ||
            ::pwrite(fd, signature.data(), signature.size(), off_t(FragmentedMovie::kReservedBytes - signature.size())) !=
                ssize_t(signature.size()))
            fail("file", AVERROR(errno));
        constexpr int kBuffer = 1 << 16;
        auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
        io = buffer ? avio_alloc_context(buffer, kBuffer, 1, this, nullptr, write, seek) : nullptr;
        if (!io) {
            av_free(buffer);
            fail("file", AVERROR(ENOMEM));
        }
        io->seekable = AVIO_SEEKABLE_NORMAL;
    }
};

}  // namespace

namespace {

// Frames into 4:2:0 pictures of the movie's size. Thread: one at a time.
struct Converter {
    Scaler scaler;
    Frame source{av_frame_alloc()}, target{av_frame_alloc()};
    int scalerWidth = 0, scalerHeight = 0;

    // Fills the frame's picture with video black (limited range).
    static void fillBlack(AVFrame* yuv) {
        for (int y = 0; y < yuv->height; ++y) std::memset(yuv->data[0] + y * yuv->linesize[0], 16, size_t(yuv->width));
        for (int plane = 1; plane < 3; ++plane)
            for (int y = 0; y < (yuv->height + 1) / 2; ++y)
                std::memset(yuv->data[plane] + y * yuv->linesize[plane], 128, size_t((yuv->width + 1) / 2));
    }

    // The image fitted into `yuv`, a picture of the movie's size.
    void convert(const Image& image, AVFrame* yuv) {
        const int W = yuv->width, H = yuv->height;
        const int sw = image.width(), sh = image.height();
        if (sw == W && sh == H) {
            convertToBT709(image, yuv->data[0], yuv->linesize[0], yuv->data[1], yuv->linesize[1], yuv->data[2],
                           yuv->linesize[2]);
            return;
        }
        int dx = 0, dy = 0, dw = W, dh = H;
        if (sw != W || sh != H) {
            // Whole and centred, with black bars; even offsets and sizes keep the chroma aligned.
            const double scale = std::min(double(W) / sw, double(H) / sh);
            dw = std::clamp(int(std::lround(sw * scale)) & ~1, 2, W);
            dh = std::clamp(int(std::lround(sh * scale)) & ~1, 2, H);
            dx = ((W - dw) / 2) & ~1;
            dy = ((H - dh) / 2) & ~1;
            fillBlack(yuv);
        }
        if (!scaler || scalerWidth != sw || scalerHeight != sh) {
            scaler.reset(sws_alloc_context());
            if (!scaler) throw MovieWriterError("no converter for the frame");
            SwsContext* c = scaler.get();
            av_opt_set_int(c, "srcw", sw, 0);
            av_opt_set_int(c, "srch", sh, 0);
            // The movie has no alpha: the fourth byte is never read, so a frame whose fourth byte
            // is padding (Image::alphaIsPadding) converts as any other.
            av_opt_set_int(c, "src_format", AV_PIX_FMT_BGR0, 0);
            av_opt_set_int(c, "dstw", dw, 0);
            av_opt_set_int(c, "dsth", dh, 0);
            av_opt_set_int(c, "dst_format", AV_PIX_FMT_YUV420P, 0);
            av_opt_set_int(c, "sws_flags", (sw == dw && sh == dh) ? SWS_POINT : SWS_BILINEAR, 0);
            // The conversion is the one serial step of every frame before x264's own threads take
            // over: split into slices it stays short when the machine is busy, so the queue drains.
            av_opt_set_int(c, "threads", kConverterThreads, 0);
            if (sws_init_context(c, nullptr, nullptr) < 0) {
                scaler.reset();
                throw MovieWriterError("no converter for the frame");
            }
            // libswscale converts with BT.601 unless told: the movie is tagged BT.709, so the matrix
            // must be BT.709 too or every colour shifts.
            const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(c, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
            scalerWidth = sw;
            scalerHeight = sh;
        }
        // Both sides are views: the image's own pixels in, the fitted rectangle of the encoder's
        // frame out. Each holds a reference so the converter takes them as they are rather than
        // copying into buffers of its own.
        source->format = AV_PIX_FMT_BGR0;
        source->width = sw;
        source->height = sh;
        source->data[0] = const_cast<uint8_t*>(image.row(0));
        source->linesize[0] = int(image.bytesPerRow());
        source->buf[0] = av_buffer_create(source->data[0], size_t(image.bytesPerRow()) * size_t(sh), keepPixels, nullptr,
                                          AV_BUFFER_FLAG_READONLY);
        target->format = AV_PIX_FMT_YUV420P;
        target->width = dw;
        target->height = dh;
        target->data[0] = yuv->data[0] + dy * yuv->linesize[0] + dx;
        target->data[1] = yuv->data[1] + (dy / 2) * yuv->linesize[1] + dx / 2;
        target->data[2] = yuv->data[2] + (dy / 2) * yuv->linesize[2] + dx / 2;
        for (int plane = 0; plane < 3; ++plane) target->linesize[plane] = yuv->linesize[plane];
        target->buf[0] = av_buffer_ref(yuv->buf[0]);
        const int rc = source->buf[0] && target->buf[0] ? sws_scale_frame(scaler.get(), target.get(), source.get())
                                                        : AVERROR(ENOMEM);
        av_frame_unref(source.get());
        av_frame_unref(target.get());
        if (rc < 0) fail("convert", rc);
    }
};

}  // namespace

struct FFmpegMovieWriter::State {
    struct AudioTrack {
        AVStream* stream = nullptr;
        Codec codec;
        Resampler resampler;
        int resamplerRate = 0, resamplerChannels = 0;
        AudioFifo fifo;
        int64_t nextSample = -1;  // the track's sample clock: index of the next sample in the FIFO's tail
        int64_t fifoStart = 0;    // sample index of the FIFO's head
        Frame frame;
    };

    std::string path;
    AVFormatContext* output = nullptr;
    std::unique_ptr<WorkingFile> working;  // a fragmented movie's file, else libavformat's own
    bool headerWritten = false;
    bool finished = false;
    AVStream* videoStream = nullptr;
    Codec video;
    Frame yuv;
    Converter converter;  // writeVideo(Image)'s
    // convertVideo's, on its caller's thread: its own scaler, and the pictures it has made, each
    // reused once nothing else holds it (bounded by how many the caller keeps at once).
    struct {
        std::mutex lock;
        Converter converter;
        std::vector<Frame> pictures;
    } ahead;
    int64_t lastVideoPts = AV_NOPTS_VALUE;
    // The encoded packet waiting for the next one: a sample lasts, in the file, up to the next
    // sample's decoding time. The times are the encoder's time base.
    std::optional<Packet> pendingVideo;
    // How far the first packet's picture comes after its decoding (x264's delay for B-frames): the
    // file's decoding times plus this are the picture's times.
    std::optional<int64_t> videoShift;
    int64_t decodedUntil = 0;           // the last written sample's decoding time plus its duration
    std::optional<int64_t> pictureEnd;  // where finish() ended the picture
    std::vector<AudioTrack> audio;
    Packet packet{av_packet_alloc()};
    int64_t writeLimit = -1;
    int64_t written = 0;
    int failedErrno = -1;  // ≥ 0 once a write failed: the errno it failed with (0: none)

    ~State() {
        if (output) {
            if (headerWritten && !finished) av_write_trailer(output);
            if (working) {
                output->pb = nullptr;
                working.reset();
            } else if (output->pb) {
                avio_closep(&output->pb);
            }
            avformat_free_context(output);
        }
    }

    [[noreturn]] void failWrite(int code) {
        if (failedErrno < 0) failedErrno = systemErrorOf(code);
        fail("write", code);
    }

    // One packet into the file. After a failure nothing more is written: a disk that filled up
    // stays full, and what follows a lost packet could not be decoded anyway.
    void write(AVPacket* p, AVCodecContext* codec, AVStream* stream) {
        if (failedErrno >= 0) {
            av_packet_unref(p);
            throw MovieWriterError("write: an earlier write failed", failedErrno > 0 ? AVERROR(failedErrno) : 0);
        }
        if (writeLimit >= 0 && written + p->size > writeLimit) {
            av_packet_unref(p);
            failWrite(AVERROR(ENOSPC));
        }
        written += p->size;
        av_packet_rescale_ts(p, codec->time_base, stream->time_base);
        if (working) working->place(p, stream);
        p->stream_index = stream->index;
        // The fragments keep each track's samples apart already; interleaving would hold every
        // picture back while a sound track has nothing yet (a silent source, a server gone).
        const int w = working ? av_write_frame(output, p) : av_interleaved_write_frame(output, p);
        av_packet_unref(p);
        if (w < 0) failWrite(w);
    }

    // Writes the waiting video packet once its duration is known. Each sample's duration is the
    // step to the next one's decoding time, as the fragments' decoding timeline has it: with
    // B-frames and frames the screen did not send (or the queue dropped) a picture's own duration
    // differs from that step, and a fragment ending in such a sample would put the next one's
    // samples at the wrong time. The last sample lasts so that the track's samples together last
    // from the first picture to `end`: a reader takes the track to end where its samples end.
    // Without `end` the last packet waits for the next (or, at 0, gets no duration).
    void releaseVideo(AVPacket* next, std::optional<int64_t> end) {
        if (pendingVideo) {
            AVPacket* p = pendingVideo->get();
            if (next)
                p->duration = std::max<int64_t>(next->dts - p->dts, 0);
            else if (end)
                p->duration = std::max<int64_t>(*end - *videoShift - p->dts, 0);
            else
                return;
            decodedUntil = std::max(decodedUntil, p->dts + p->duration);
            const Packet out = std::move(*pendingVideo);
            pendingVideo.reset();
            write(out.get(), video.get(), videoStream);
        }
    }

    void drain(AVCodecContext* codec, AVStream* stream) {
        for (;;) {
            const int rc = avcodec_receive_packet(codec, packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) fail("encode", rc);
            if (codec != video.get()) {
                write(packet.get(), codec, stream);
                continue;
            }
            Packet held(av_packet_alloc());
            if (!held) fail("packet", AVERROR(ENOMEM));
            av_packet_move_ref(held.get(), packet.get());
            if (!videoShift) videoShift = held->pts - held->dts;
            releaseVideo(held.get(), std::nullopt);
            pendingVideo = std::move(held);
        }
    }

    void sendVideo(AVFrame* picture, int64_t ptsNanoseconds) {
        if (failedErrno >= 0) throw MovieWriterError("write: an earlier write failed", failedErrno > 0 ? AVERROR(failedErrno) : 0);
        int64_t pts = toTimeBase(ptsNanoseconds, kVideoTimeBase);
        // Two frames closer than the time base's tick still get distinct, growing times.
        if (lastVideoPts != AV_NOPTS_VALUE && pts <= lastVideoPts) pts = lastVideoPts + 1;
        lastVideoPts = pts;
        picture->pts = pts;
        send(video.get(), videoStream, picture);
    }

    // Silence on the track's sample clock up to sample `until`.
    void fillSilence(AudioTrack& t, int64_t until) {
        static const std::vector<float> silence(size_t(kSilenceChunk), 0.0f);
        while (t.nextSample < until) {
            const int n = int(std::min<int64_t>(until - t.nextSample, kSilenceChunk));
            void* planes[2] = {const_cast<float*>(silence.data()), const_cast<float*>(silence.data())};
            av_audio_fifo_write(t.fifo.get(), planes, n);
            t.nextSample += n;
            sendWholeFrames(t);
        }
    }

    void sendWholeFrames(AudioTrack& t) {
        const int frameSize = t.frame->nb_samples;
        while (av_audio_fifo_size(t.fifo.get()) >= frameSize) {
            const int rc = av_frame_make_writable(t.frame.get());
            if (rc < 0) fail("audio frame", rc);
            av_audio_fifo_read(t.fifo.get(), reinterpret_cast<void**>(t.frame->data), frameSize);
            t.frame->pts = t.fifoStart;
            t.fifoStart += frameSize;
            send(t.codec.get(), t.stream, t.frame.get());
        }
    }

    void send(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        const int rc = avcodec_send_frame(codec, frame);
        if (rc < 0 && rc != AVERROR_EOF) fail("encode", rc);
        drain(codec, stream);
    }

};

FFmpegMovieWriter::FFmpegMovieWriter(const Configuration& c) : s_(std::make_unique<State>()) {
    quietLogging();
    State& s = *s_;
    s.path = c.path;
    s.writeLimit = c.writeLimitBytes;
    if (c.video.width < 2 || c.video.height < 2 || c.video.width % 2 || c.video.height % 2)
        throw MovieWriterError("the movie's sides must be even");
    if (c.video.codec.isHEVC()) throw MovieWriterError("HEVC is not written here");
    const char* format = c.container == RecordingFileFormat::mov ? "mov" : "mp4";
    int rc = avformat_alloc_output_context2(&s.output, nullptr, format, nullptr);
    if (rc < 0 || !s.output) fail("container", rc);

    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    if (!x264) throw MovieWriterError("no H.264 encoder");
    s.video.reset(avcodec_alloc_context3(x264));
    AVCodecContext* v = s.video.get();
    v->width = c.video.width;
    v->height = c.video.height;
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->time_base = kVideoTimeBase;
    v->framerate = AVRational{c.video.fps, 1};
    v->gop_size = c.video.keyFrameInterval;
    v->bit_rate = c.video.averageBitrate;
    if (c.boundedPeakRate) {
        v->rc_max_rate = c.video.maxBitrate();
        v->rc_buffer_size = int(std::min<int64_t>(c.video.bufferSize(), INT32_MAX));
        v->rc_initial_buffer_occupancy = int(std::min<int64_t>(c.video.initialBufferFill(), INT32_MAX));
    }
    v->profile = h264Profile(c.video.codec.profile);
    v->color_primaries = AVCOL_PRI_BT709;
    v->color_trc = AVCOL_TRC_BT709;
    v->colorspace = AVCOL_SPC_BT709;
    v->color_range = AVCOL_RANGE_MPEG;
    v->thread_count = c.video.encoderThreads(int(std::thread::hardware_concurrency()));
    if (c.maximumEncoderThreads > 0)
        v->thread_count = v->thread_count == 0 ? c.maximumEncoderThreads : std::min(v->thread_count, c.maximumEncoderThreads);
    if (c.encoderThreads > 0) v->thread_count = c.encoderThreads;
    if (s.output->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", c.video.preset.c_str(), 0);
    av_dict_set(&options, "profile", x264ProfileName(c.video.codec.profile), 0);
    std::string x264Params;
    if (c.lookaheadOnCallersThread) x264Params = "sync-lookahead=0";
    if (c.lookaheadFrames >= 0)
        x264Params += (x264Params.empty() ? "" : ":") + std::string("rc-lookahead=") + std::to_string(c.lookaheadFrames);
    if (!x264Params.empty()) av_dict_set(&options, "x264-params", x264Params.c_str(), 0);
    rc = avcodec_open2(v, x264, &options);
    av_dict_free(&options);
    if (rc < 0) fail("H.264 encoder", rc);
    s.videoStream = avformat_new_stream(s.output, nullptr);
    if (!s.videoStream) throw MovieWriterError("no video stream");
    s.videoStream->time_base = kVideoTimeBase;
    avcodec_parameters_from_context(s.videoStream->codecpar, v);
    s.yuv.reset(av_frame_alloc());
    s.yuv->format = AV_PIX_FMT_YUV420P;
    s.yuv->width = v->width;
    s.yuv->height = v->height;
    if ((rc = av_frame_get_buffer(s.yuv.get(), 0)) < 0) fail("frame", rc);

    for (int i = 0; i < c.audioTracks; ++i) {
        AacStream aac = addAacStream(s.output, c.audioBitrate);
        State::AudioTrack t;
        t.stream = aac.stream;
        t.codec = std::move(aac.codec);
        t.frame = std::move(aac.frame);
        t.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, kAudioRate));
        s.audio.push_back(std::move(t));
    }

    AVDictionary* muxing = nullptr;
    if (c.fragmented) {
        s.working = std::make_unique<WorkingFile>();
        try {
            s.working->open(c.path);
        } catch (...) {
            s.working.reset();
            ::unlink(c.path.c_str());
            throw;
        }
        s.output->pb = s.working->io;
        s.output->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
        av_dict_set(&muxing, "movflags", "+empty_moov+default_base_moof+skip_trailer", 0);
        av_dict_set(&muxing, "use_editlist", "0", 0);
        s.output->avoid_negative_ts = 0;  // nothing is negative: the streams keep their times
        // A fragment is written when the first packet past its length comes, and x264 holds some
        // twenty frames: a quarter second keeps the picture on disk within a second of the screen.
        av_dict_set(&muxing, "frag_duration", "250000", 0);
    } else {
        const std::string url = "file:" + c.path;
        // The index is moved to the front by reading the file back under this name.
        av_freep(&s.output->url);
        s.output->url = av_strdup(url.c_str());
        if ((rc = avio_open(&s.output->pb, url.c_str(), AVIO_FLAG_WRITE)) < 0) fail("file", rc);
        av_dict_set(&muxing, "movflags", "+faststart", 0);
    }
    rc = avformat_write_header(s.output, &muxing);
    av_dict_free(&muxing);
    if (rc < 0) {
        if (s.working) {
            s.output->pb = nullptr;
            s.working.reset();
        } else {
            avio_closep(&s.output->pb);
        }
        ::unlink(c.path.c_str());
        fail("header", rc);
    }
    s.headerWritten = true;
}

FFmpegMovieWriter::~FFmpegMovieWriter() = default;

int FFmpegMovieWriter::width() const { return s_->video->width; }
int FFmpegMovieWriter::height() const { return s_->video->height; }
int FFmpegMovieWriter::profile() const { return s_->video->profile; }
int64_t FFmpegMovieWriter::videoEnd() const {
    const State& s = *s_;
    if (s.pictureEnd) return *s.pictureEnd;
    return av_rescale_q(s.decodedUntil + s.videoShift.value_or(0), kVideoTimeBase, AVRational{1, 1000000000});
}

void FFmpegMovieWriter::writeVideo(const Image& frame, int64_t ptsNanoseconds) {
    State& s = *s_;
    if (s.finished || frame.isNull()) return;
    const int rc = av_frame_make_writable(s.yuv.get());
    if (rc < 0) fail("frame", rc);
    s.converter.convert(frame, s.yuv.get());
    s.sendVideo(s.yuv.get(), ptsNanoseconds);
}

FFmpegMovieWriter::Picture FFmpegMovieWriter::takePicture() {
    State& s = *s_;
    // A picture is free again once the last copy handed out is gone (written and let go).
    AVFrame* free = nullptr;
    for (const Frame& p : s.ahead.pictures)
        if (av_frame_is_writable(p.get())) {
            free = p.get();
            break;
        }
    if (!free) {
        Frame fresh(av_frame_alloc());
        if (!fresh) throw MovieWriterError("no frame");
        fresh->format = AV_PIX_FMT_YUV420P;
        fresh->width = s.video->width;
        fresh->height = s.video->height;
        if (const int rc = av_frame_get_buffer(fresh.get(), 0); rc < 0) fail("frame", rc);
        free = fresh.get();
        s.ahead.pictures.push_back(std::move(fresh));
    }
    // The copy handed out holds the picture from here on, so no other caller takes it.
    Picture out;
    out.frame_ = std::shared_ptr<AVFrame>(av_frame_clone(free), [](AVFrame* f) { av_frame_free(&f); });
    if (!out.frame_) throw MovieWriterError("no frame");
    return out;
}

FFmpegMovieWriter::Picture FFmpegMovieWriter::convertVideo(const Image& frame) {
    State& s = *s_;
    if (frame.isNull()) return {};
    std::unique_lock<std::mutex> hold(s.ahead.lock);
    Picture out = takePicture();
    if (frame.width() == out.frame_->width && frame.height() == out.frame_->height) {
        // A frame of the movie's size needs no scaler: one pure pass, side by side with the other
        // callers' instead of one after another.
        hold.unlock();
        AVFrame* yuv = out.frame_.get();
        convertToBT709(frame, yuv->data[0], yuv->linesize[0], yuv->data[1], yuv->linesize[1], yuv->data[2],
                       yuv->linesize[2]);
        return out;
    }
    s.ahead.converter.convert(frame, out.frame_.get());
    return out;
}

FFmpegMovieWriter::Picture FFmpegMovieWriter::convertVideoRows(int width, int height, const RowPainter& paint) {
    State& s = *s_;
    if (width != s.video->width || height != s.video->height) return {};
    std::unique_lock<std::mutex> hold(s.ahead.lock);
    Picture out = takePicture();
    hold.unlock();
    // A band of 32 rows: 480 KB at 3840 pixels, within a processor's second-level cache, so each
    // row is read back by the conversion before it leaves the cache.
    constexpr int kBand = 32;
    std::vector<uint32_t> band(size_t(width) * kBand);
    AVFrame* yuv = out.frame_.get();
    for (int top = 0; top < height; top += kBand) {
        const int rows = std::min(kBand, height - top);
        for (int i = 0; i < rows; ++i) paint(top + i, band.data() + size_t(i) * size_t(width));
        convertToBT709(reinterpret_cast<const uint8_t*>(band.data()), size_t(width) * 4, width, rows,
                       yuv->data[0] + size_t(top) * size_t(yuv->linesize[0]), yuv->linesize[0],
                       yuv->data[1] + size_t(top / 2) * size_t(yuv->linesize[1]), yuv->linesize[1],
                       yuv->data[2] + size_t(top / 2) * size_t(yuv->linesize[2]), yuv->linesize[2]);
    }
    return out;
}

FFmpegMovieWriter::Picture FFmpegMovieWriter::asDecoded(const AVFrame* decoded) const {
    const AVCodecContext* v = s_->video.get();
    if (!decoded || decoded->format != AV_PIX_FMT_YUV420P || decoded->width != v->width ||
        decoded->height != v->height || decoded->color_range == AVCOL_RANGE_JPEG ||
        swsColorspace(decoded) != SWS_CS_ITU709 || !decoded->buf[0])
        return {};
    AVFrame* f = av_frame_alloc();
    if (!f) throw MovieWriterError("no frame", AVERROR(ENOMEM));
    Picture out;
    out.frame_ = std::shared_ptr<AVFrame>(f, [](AVFrame* g) { av_frame_free(&g); });
    // The planes alone: libx264 would follow the decoder's frame types and copy its side data.
    f->format = decoded->format;
    f->width = decoded->width;
    f->height = decoded->height;
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        f->data[i] = decoded->data[i];
        f->linesize[i] = decoded->linesize[i];
        if (decoded->buf[i] && !(f->buf[i] = av_buffer_ref(decoded->buf[i])))
            throw MovieWriterError("no frame", AVERROR(ENOMEM));
    }
    return out;
}

void FFmpegMovieWriter::writeVideo(const Picture& picture, int64_t ptsNanoseconds) {
    State& s = *s_;
    if (s.finished || !picture.frame_) return;
    s.sendVideo(picture.frame_.get(), ptsNanoseconds);
}

void FFmpegMovieWriter::writeAudio(int track, const float* interleaved, int frames, int sampleRate, int channels,
                                   int64_t ptsNanoseconds) {
    State& s = *s_;
    if (s.finished || track < 0 || track >= int(s.audio.size()) || frames <= 0 || channels <= 0 || sampleRate <= 0)
        return;
    State::AudioTrack& t = s.audio[size_t(track)];
    if (!t.resampler || t.resamplerRate != sampleRate || t.resamplerChannels != channels) {
        AVChannelLayout in{}, out{};
        av_channel_layout_default(&in, channels);
        av_channel_layout_default(&out, 2);
        SwrContext* raw = nullptr;
        int rc = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_FLTP, kAudioRate, &in, AV_SAMPLE_FMT_FLT, sampleRate, 0,
                                     nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (rc < 0 || !raw) fail("resampler", rc);
        t.resampler.reset(raw);
        if ((rc = swr_init(raw)) < 0) fail("resampler", rc);
        t.resamplerRate = sampleRate;
        t.resamplerChannels = channels;
    }
    const int capacity = int(swr_get_out_samples(t.resampler.get(), frames)) + 32;
    std::vector<float> left(static_cast<size_t>(capacity)), right(static_cast<size_t>(capacity));
    uint8_t* out[2] = {reinterpret_cast<uint8_t*>(left.data()), reinterpret_cast<uint8_t*>(right.data())};
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(interleaved)};
    const int converted = swr_convert(t.resampler.get(), out, capacity, in, frames);
    if (converted < 0) fail("resample", converted);

    const int64_t at = std::max<int64_t>(av_rescale(ptsNanoseconds, kAudioRate, 1000000000), 0);
    int skip = 0;
    if (t.nextSample < 0) t.nextSample = t.fifoStart = 0;
    if (at > t.nextSample + 480) {
        // The time before the first buffer, and a gap of more than 10 ms (a source that stalled,
        // a sound server that sends nothing while nothing plays), is held as silence, so the track
        // spans the movie and what follows stays in step with the picture.
        s.fillSilence(t, at);
    } else if (at < t.nextSample - 480) {
        skip = int(std::min<int64_t>(t.nextSample - at, converted));  // an overlap is cut
    }
    if (converted > skip) {
        void* planes[2] = {left.data() + skip, right.data() + skip};
        av_audio_fifo_write(t.fifo.get(), planes, converted - skip);
        t.nextSample += converted - skip;
    }
    s.sendWholeFrames(t);
}

void FFmpegMovieWriter::padAudio(int track, int64_t untilNanoseconds) {
    State& s = *s_;
    if (s.finished || track < 0 || track >= int(s.audio.size())) return;
    State::AudioTrack& t = s.audio[size_t(track)];
    if (t.nextSample < 0) t.nextSample = t.fifoStart = 0;
    s.fillSilence(t, av_rescale(untilNanoseconds, kAudioRate, 1000000000));
}

void FFmpegMovieWriter::finish(int64_t endNanoseconds) {
    State& s = *s_;
    if (s.finished) return;
    if (s.failedErrno < 0) {
        try {
            drainForFinish(endNanoseconds);
        } catch (const MovieWriterError&) {
            if (s.failedErrno < 0) throw;
            // A write failed while draining: the movie is closed with what was written.
        }
    }
    s.pendingVideo.reset();
    const int rc = av_write_trailer(s.output);
    s.finished = true;
    const bool failedBefore = s.failedErrno >= 0;
    if (!s.working) {
        if (rc < 0) fail("index", rc);
        if (s.output->pb) avio_closep(&s.output->pb);
        return;
    }
    s.output->pb = nullptr;
    const int error = s.working->io->error;
    s.working.reset();
    // After a failed write (a full disk) the trailer and the last fragment may be missing, but
    // the fragments before them play: the take is kept as far as it reached the disk.
    if (!failedBefore) {
        if (rc < 0) fail("index", rc);
        if (error < 0) fail("write", error);
    }
    try {
        FragmentedMovie::makeIndexed(s.path, FragmentedMovie::kCompactBelow,
                                     failedBefore ? std::nullopt : s.pictureEnd);
    } catch (const FragmentedMovie::Error& e) {
        // Indexing leaves the fragments as they were when it cannot finish: after a failed write
        // that playable working movie is the take.
        if (!failedBefore) throw MovieWriterError(std::string("index: ") + e.what());
    } catch (const std::system_error&) {
        if (!failedBefore) throw;
        // A disk that filled up has no room for a compact copy of a short take: its index goes in
        // place, in the few pages it takes, or else the playable fragments are the take.
        try {
            FragmentedMovie::makeIndexed(s.path, 0);
        } catch (const std::exception&) {
        }
    }
}

void FFmpegMovieWriter::drainForFinish(int64_t endNanoseconds) {
    State& s = *s_;
    const bool ends = endNanoseconds >= 0;
    for (auto& t : s.audio) {
        if (ends) {
            if (t.nextSample < 0) t.nextSample = t.fifoStart = 0;
            s.fillSilence(t, av_rescale(endNanoseconds, kAudioRate, 1000000000));
        }
        const int rest = av_audio_fifo_size(t.fifo.get());
        if (rest > 0) {
            Frame last(av_frame_alloc());
            last->format = AV_SAMPLE_FMT_FLTP;
            last->sample_rate = kAudioRate;
            av_channel_layout_default(&last->ch_layout, 2);
            last->nb_samples = rest;
            int rc = av_frame_get_buffer(last.get(), 0);
            if (rc < 0) fail("audio frame", rc);
            av_audio_fifo_read(t.fifo.get(), reinterpret_cast<void**>(last->data), rest);
            last->pts = t.fifoStart;
            t.fifoStart += rest;
            s.send(t.codec.get(), t.stream, last.get());
        }
        s.send(t.codec.get(), t.stream, nullptr);
    }
    s.send(s.video.get(), s.videoStream, nullptr);
    // The last frame lasts until the end; without one, its duration is the muxer's to choose.
    s.releaseVideo(nullptr, ends ? std::optional<int64_t>(toTimeBase(endNanoseconds, kVideoTimeBase))
                                 : std::optional<int64_t>(0));
    if (ends && s.videoShift) s.pictureEnd = endNanoseconds;
}

}  // namespace capture::platform
