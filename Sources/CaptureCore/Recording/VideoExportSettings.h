#pragma once
// The export choices of the video editor and the pure rules around them: the output format, the
// size option resolved against the source, the settings record the editor keeps and the exporter
// reads, the size estimates shown before exporting, and the small helpers the loader, the model
// and the timeline share (track roles by count, frame rate, time labels, ruler steps).
//
// Thread: any (values and pure functions).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/Recording/RecordingEncoding.h"
#include "CaptureCore/Recording/VideoEditModel.h"
#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Shared/Settings/RawEnum.h"

namespace capture {

enum class VideoExportFormat { mp4, mov, gif };

template <>
struct RawEnumNames<VideoExportFormat> {
    static constexpr std::array<std::string_view, 3> names{"mp4", "mov", "gif"};
};

std::string_view title(VideoExportFormat format);  // "MP4", "MOV", "GIF"
inline std::string_view fileExtension(VideoExportFormat format) { return rawValue(format); }
inline bool isMovie(VideoExportFormat format) { return format != VideoExportFormat::gif; }

struct ExportSizeOption {
    enum class Kind { original, ratio, percent, custom };
    Kind kind = Kind::original;
    int64_t first = 0;   // ratio: width part; percent: the percent; custom: width
    int64_t second = 0;  // ratio: height part; custom: height

    static ExportSizeOption original() { return {}; }
    static ExportSizeOption ratio(int64_t w, int64_t h) { return {Kind::ratio, w, h}; }
    static ExportSizeOption percent(int64_t p) { return {Kind::percent, p, 0}; }
    static ExportSizeOption custom(int64_t w, int64_t h) { return {Kind::custom, w, h}; }

    static const std::vector<ExportSizeOption>& ratios();    // 1:1, 4:3, 3:4, 3:2, 2:3, 16:9, 9:16
    static const std::vector<ExportSizeOption>& percents();  // 90 … 20

    std::string title() const;
    // Even sides of at least 2.
    Size resolve(Size source) const;
    // Where a source shows whole, centred, at the largest scale inside a frame.
    static Rect fitRect(Size source, Size frame);

    friend bool operator==(const ExportSizeOption& a, const ExportSizeOption& b) {
        return a.kind == b.kind && a.first == b.first && a.second == b.second;
    }
};
// {"ratio":{"_0":16,"_1":9}}; decoding needs exactly one known case key and every payload key.
void to_json(Json& j, const ExportSizeOption& o);
void from_json(const Json& j, ExportSizeOption& o);

struct VideoExportSettings {
    VideoExportFormat format = VideoExportFormat::mp4;
    RecordingQuality quality = RecordingQuality::high;
    ExportSizeOption size = ExportSizeOption::original();
    double gifFPS = 15;
    int64_t gifMaxWidth = 960;

    RecordingFileFormat recordingFormat() const {
        return format == VideoExportFormat::mov ? RecordingFileFormat::mov : RecordingFileFormat::mp4;
    }
    friend bool operator==(const VideoExportSettings&, const VideoExportSettings&) = default;
};
void to_json(Json& j, const VideoExportSettings& s);
// Lenient key by key; throws only for a value that is not an object.
void from_json(const Json& j, VideoExportSettings& s);

namespace ExportEstimate {
int64_t movieBytes(Size size, double fps, double duration, RecordingQuality quality, bool hevc, bool audio);
int64_t gifBytes(Size size, double duration, double fps);
}  // namespace ExportEstimate

namespace VideoEditorSupport {
// One track: mixed; two or more: system, microphone, then extra.
std::vector<AudioTrackRole> roles(int64_t count);
// The option resolved, then held to the H.264 level for `fps` when the encoder is H.264.
Size exportSize(Size source, const ExportSizeOption& option, int64_t fps, bool h264);
// 30 for a rate below 1 or no number; else rounded and held to 1…120.
int64_t frameRate(double nominal);
// "01:15.3", "1:02:05.9".
std::string timeLabel(double seconds);
// The first of 0.1 s … 1 h that leaves at most `maximumTicks` ticks.
double rulerStep(double duration, double maximumTicks);
}  // namespace VideoEditorSupport

}  // namespace capture
