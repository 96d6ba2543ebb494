#include "Platform/FFmpeg/VideoSource.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "CaptureCore/Recording/VideoExportSettings.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "Platform/FFmpeg/FFmpegHandles.h"

namespace capture::platform {

namespace {

// The containers a recording, an edited export or an imported movie can have.
constexpr const char* kMovieFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi";

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t ticksOf(int64_t value, AVRational base) {
    return av_rescale_q_rnd(value, base, AVRational{1, int(kCompositionTimescale)},
                            AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

// Where the stream's samples lie on the file's time line: its first presentation time and its
// length, falling back to the container's length when the stream does not say.
StreamRange rangeOf(const AVFormatContext* format, const AVStream* stream) {
    StreamRange r;
    if (stream->start_time != AV_NOPTS_VALUE) r.start = ticksOf(stream->start_time, stream->time_base);
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        r.duration = ticksOf(stream->duration, stream->time_base);
    } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        r.duration = std::max<int64_t>(ticksOf(format->duration, AV_TIME_BASE_Q) - r.start, 0);
    }
    return r;
}

std::vector<int> audioStreams(const AVFormatContext* format) {
    std::vector<int> out;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) out.push_back(int(i));
    return out;
}

void appendAudio(VideoSource& source, const std::string& path, const AVFormatContext* format,
                 std::vector<int> streams) {
    if (streams.size() > VideoSource::kMaxAudioTracks) {
        source.audioTracksLeftOut = int(streams.size() - VideoSource::kMaxAudioTracks);
        streams.resize(VideoSource::kMaxAudioTracks);
    }
    const std::vector<AudioTrackRole> roles = VideoEditorSupport::roles(int64_t(streams.size()));
    for (size_t i = 0; i < streams.size(); ++i) {
        source.audio.push_back(
            VideoAudioSource{path, streams[i], rangeOf(format, format->streams[streams[i]]), roles[i]});
    }
}

// The part of [start, start + duration) inside [from, to), or nothing when they do not overlap.
std::optional<StreamRange> overlap(const StreamRange& range, int64_t from, int64_t to) {
    const int64_t begin = std::max(range.start, from), end = std::min(range.start + range.duration, to);
    if (end <= begin) return std::nullopt;
    return StreamRange{begin, end - begin};
}

}  // namespace

MovieErrorReason movieErrorReason(int code) {
    if (code > 0) code = AVERROR(code);
    switch (code) {
        case AVERROR_INVALIDDATA:
        case AVERROR_EOF:
        case AVERROR(EIO):
            return MovieErrorReason::damaged;
        case AVERROR(ENOENT):
        case AVERROR(ENOTDIR):
        case AVERROR(ESTALE):
            return MovieErrorReason::missing;
        case AVERROR(EACCES):
        case AVERROR(EPERM):
        case AVERROR(EROFS):
            return MovieErrorReason::permission;
        case AVERROR(ENOSPC):
        case AVERROR(EDQUOT):
        case AVERROR(EFBIG):
            return MovieErrorReason::diskFull;
        case AVERROR_DEMUXER_NOT_FOUND:
        case AVERROR_DECODER_NOT_FOUND:
        case AVERROR_ENCODER_NOT_FOUND:
        case AVERROR_PROTOCOL_NOT_FOUND:
        case AVERROR_STREAM_NOT_FOUND:
        case AVERROR_PATCHWELCOME:
        case AVERROR(ENOSYS):
            return MovieErrorReason::unsupported;
        default:
            return MovieErrorReason::other;
    }
}

VideoSource VideoSource::load(const std::string& path, bool separateAudio) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) {
        const int error = errno;
        throw MovieReadError(std::strerror(error), AVERROR(error));
    }
    if (!S_ISREG(facts.st_mode)) throw MovieReadError("not a regular file");
    ffmpeg::Input input;
    if (const int rc = ffmpeg::openLocalMovie(path, kMovieFormats, input); rc < 0)
        throw MovieReadError(ffmpeg::failureText(rc), rc);
    AVFormatContext* format = input.get();

    VideoSource source;
    source.path = path;
    source.videoStream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (source.videoStream < 0) throw VideoFileError(VideoFileError::empty);
    const AVStream* video = format->streams[source.videoStream];

    double duration = format->duration != AV_NOPTS_VALUE ? double(format->duration) / AV_TIME_BASE : 0;
    if (!(duration > 0)) {
        // Some containers only know their streams' lengths.
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const StreamRange r = rangeOf(format, format->streams[i]);
            duration = std::max(duration, double(r.start + r.duration) / double(kCompositionTimescale));
        }
    }
    if (!std::isfinite(duration) || !(duration > 0)) throw VideoFileError(VideoFileError::empty);
    source.duration = duration;
    source.videoRange = rangeOf(format, video);
    source.rotation = ffmpeg::displayRotation(video);
    const double w = std::abs(double(video->codecpar->width)), h = std::abs(double(video->codecpar->height));
    const bool sideways = source.rotation == 90 || source.rotation == 270;
    source.pixelSize = Size{std::floor((sideways ? h : w) + 0.5), std::floor((sideways ? w : h) + 0.5)};
    AVRational rate = video->avg_frame_rate.num > 0 && video->avg_frame_rate.den > 0 ? video->avg_frame_rate
                                                                                     : video->r_frame_rate;
    source.fps = VideoEditorSupport::frameRate(rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0);

    if (separateAudio) {
        const std::string tracks = AppFolders::separateAudio(Url::fileURL(path)).path();
        ffmpeg::Input separate;
        // An unreadable separate-track movie counts as one without tracks.
        if (isRegularFile(tracks) && ffmpeg::openLocalMovie(tracks, kMovieFormats, separate) >= 0) {
            const std::vector<int> streams = audioStreams(separate.get());
            if (!streams.empty()) {
                appendAudio(source, tracks, separate.get(), streams);
                source.usesSeparateAudio = true;
            }
        }
    }
    if (!source.usesSeparateAudio) appendAudio(source, path, format, audioStreams(format));
    return source;
}

std::vector<EditorAudioTrack> VideoSource::defaultAudioSettings() const {
    std::vector<EditorAudioTrack> out;
    for (size_t i = 0; i < audio.size(); ++i)
        out.push_back(EditorAudioTrack{int64_t(i), audio[i].role, AudioVolumeMode::original, 1.0});
    return out;
}

namespace VideoComposer {

Built build(const VideoSource& source, const VideoTimeMap& map, const std::vector<EditorAudioTrack>& audio,
            bool includeSilent) {
    const int64_t from = compositionTicks(map.trimStart), to = compositionTicks(map.trimEnd);
    const std::optional<StreamRange> picture = overlap(source.videoRange, from, to);
    if (!picture) throw VideoFileError(VideoFileError::empty);

    Built built;
    VideoComposition& c = built.composition;
    c.video = CompositionTrack{source.path, source.videoStream, picture->start, picture->duration, picture->start - from};
    c.rotation = source.rotation;
    for (size_t i = 0; i < source.audio.size(); ++i) {
        const auto id = int64_t(i);
        const auto setting = std::find_if(audio.begin(), audio.end(), [id](const auto& t) { return t.id == id; });
        const EditorAudioTrack track = setting != audio.end() ? *setting : EditorAudioTrack{id};
        const bool silent = track.mode == AudioVolumeMode::mute ||
                            (track.mode == AudioVolumeMode::custom && !(track.volume > 0));
        if (silent && !includeSilent) continue;
        const VideoAudioSource& a = source.audio[i];
        const std::optional<StreamRange> part = overlap(a.range, from, to);
        if (!part) continue;
        c.audio.push_back(CompositionAudioTrack{id, {a.path, a.streamIndex, part->start, part->duration, part->start - from}});
    }
    c.speed = map.speed > 0 && std::isfinite(map.speed) ? map.speed : 1;
    return built;
}

}  // namespace VideoComposer

}  // namespace capture::platform
