#pragma once
// CaptureCore/Recording: recording and video-edit values: encoding, media time, working movie, GIF plans.
// What a recording produces and the pure rules that turn a capture size, a frame rate and the
// user's choices into encoder parameters: output size, codec, bit rate, stream queue depth and the
// audio constants. The recording writer, the preparation toolbar, the settings and the video
// export all compute their numbers here, so a recording and an export of it agree.
//
// Thread: any (no state).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Settings/RawEnum.h"

namespace capture {

enum class RecordingFileFormat { mp4, mov };
enum class RecordingQuality { high, medium, low };
enum class RecordingMaxResolution { auto_, original, uhd4K, qhd1440, fhd1080, hd720, sd480 };
enum class RecordingOutput { video, gif };
enum class H264Profile { high, main, baseline };

template <>
struct RawEnumNames<RecordingFileFormat> {
    static constexpr std::array<std::string_view, 2> names{"mp4", "mov"};
};
template <>
struct RawEnumNames<RecordingQuality> {
    static constexpr std::array<std::string_view, 3> names{"high", "medium", "low"};
};
template <>
struct RawEnumNames<RecordingMaxResolution> {
    static constexpr std::array<std::string_view, 7> names{"auto",    "original", "uhd4K", "qhd1440",
                                                           "fhd1080", "hd720",    "sd480"};
};
template <>
struct RawEnumNames<RecordingOutput> {
    static constexpr std::array<std::string_view, 2> names{"video", "gif"};
};

// The Korean (or plain) texts that the toolbar and the settings list.
std::string_view title(RecordingFileFormat format);  // "MP4", "MOV"
std::string_view fileExtension(RecordingFileFormat format);
std::string_view title(RecordingQuality quality);  // "높음", "중간", "낮음"
double bitsPerPixel(RecordingQuality quality);
// Closed range of the average video bit rate, bit/s.
std::pair<int64_t, int64_t> bitrateRange(RecordingQuality quality);
std::string_view title(RecordingMaxResolution resolution);
// The landscape box of a limit, in pixels; none for auto and original.
std::optional<std::pair<int, int>> box(RecordingMaxResolution resolution);
std::string_view title(RecordingOutput output);  // "영상", "GIF"

struct RecordingCodec {
    enum class Kind { h264, hevc };
    Kind kind = Kind::h264;
    H264Profile profile = H264Profile::high;  // meaningful for H.264 only

    static RecordingCodec h264(H264Profile p) { return {Kind::h264, p}; }
    static RecordingCodec hevc() { return {Kind::hevc, H264Profile::high}; }
    bool isHEVC() const { return kind == Kind::hevc; }
    friend bool operator==(const RecordingCodec& a, const RecordingCodec& b) {
        return a.kind == b.kind && (a.kind == Kind::hevc || a.profile == b.profile);
    }
};

namespace RecordingEncoding {

inline constexpr int64_t trackAudioBitrate = 128000;  // each track written while recording
inline constexpr int64_t mixedAudioBitrate = 192000;  // the one track of the mixdown
inline constexpr double audioSampleRate = 48000.0;

// H.264 level 5.2: macroblocks a frame may have at `fps` (rates below 2 count as 1).
int64_t macroblockLimit(int64_t fps);
int64_t macroblocks(int64_t width, int64_t height);
bool exceedsH264Level(int64_t width, int64_t height, int64_t fps);
// Floor, at least 2, rounded down to even; a non-finite value gives 2.
int64_t even(double value);
// The encoded size of a capture of `pixels` at `fps` under the user's limit.
std::pair<int64_t, int64_t> outputSize(Size pixels, int64_t fps, RecordingMaxResolution limit);
// HEVC only for a high-quality MOV on a machine that may use it; on Linux the caller passes false.
RecordingCodec codec(RecordingFileFormat format, RecordingQuality quality, bool appleSilicon);
// The average video bit rate, bit/s, clamped to the quality's range.
int64_t bitrate(int64_t width, int64_t height, int64_t fps, RecordingQuality quality, bool hevc);
// How many frames the screen stream may hold before it drops.
int queueDepth(int64_t fps);

}  // namespace RecordingEncoding

}  // namespace capture
