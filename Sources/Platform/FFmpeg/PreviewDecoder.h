#pragma once
// The decoding half of the video editor's preview, over libavformat, libavcodec, libswscale,
// libswresample and libavfilter: a video stream decoded forward or from an exact seek, with only
// the frames that are shown converted to upright BGRA; an audio stream decoded to 48 kHz
// interleaved float stereo; and a tempo changer that plays audio faster or slower with its pitch
// kept (the atempo filter, chained where one stage cannot reach the rate).
//
//   PreviewVideoDecoder video(path, stream, rotation);
//   video.seekExact(12.5);                  // the frame that covers 12.5 s
//   Image shown = video.convert({1280, 720});
//
// Thread: one at a time (the owner's); blocks on the file system.
// Errors: MovieReadError when the file or its stream cannot be opened.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::platform {

class PreviewVideoDecoder {
public:
    // `rotation`: clockwise degrees that turn the stored picture upright.
    PreviewVideoDecoder(const std::string& path, int streamIndex, int rotation);
    ~PreviewVideoDecoder();
    PreviewVideoDecoder(const PreviewVideoDecoder&) = delete;
    PreviewVideoDecoder& operator=(const PreviewVideoDecoder&) = delete;

    // Upright size of the stream's pictures.
    Size displaySize() const;

    // Decodes the following frame; false at the end of the stream.
    bool next();
    // The current frame's time and length in seconds of the file's own time line (the length
    // from the next frame when known, else from the frame rate).
    double frameTime() const;
    double frameDuration() const;
    bool hasFrame() const;

    // To the frame that covers `seconds`: the last one starting at or before it (the first frame
    // when `seconds` lies before it). False when the stream has no frame at all.
    bool seekExact(double seconds);
    // To the first frame at or after `seconds − tolerance`: cheaper, for thumbnails.
    bool seekNear(double seconds, double tolerance);

    // The current frame upright, fitted inside `maximum` (never enlarged), opaque. A null image
    // without a current frame, or when the decoder gave one of no size or of a format that cannot
    // be converted (a damaged movie).
    Image convert(Size maximum);

private:
    struct State;
    std::unique_ptr<State> s_;
};

class PreviewAudioDecoder {
public:
    static constexpr int kSampleRate = 48'000;
    PreviewAudioDecoder(const std::string& path, int streamIndex);
    ~PreviewAudioDecoder();
    PreviewAudioDecoder(const PreviewAudioDecoder&) = delete;
    PreviewAudioDecoder& operator=(const PreviewAudioDecoder&) = delete;

    // Samples from `seconds` on (file time line); the first read() starts there exactly.
    void seek(double seconds);
    // Appends at most `frames` stereo frames to `out`; fewer (maybe 0) only at the end.
    int64_t read(std::vector<float>& out, int64_t frames);

private:
    struct State;
    std::unique_ptr<State> s_;
};

// Interleaved stereo float at 48 kHz in, the same out, `rate` times faster (0.25 … 4), pitch kept.
class AudioTempo {
public:
    explicit AudioTempo(double rate);
    ~AudioTempo();
    AudioTempo(const AudioTempo&) = delete;
    AudioTempo& operator=(const AudioTempo&) = delete;
    double rate() const { return rate_; }
    // Feeds `frames` frames and appends what is ready to `out`.
    void process(const float* samples, int64_t frames, std::vector<float>& out);

private:
    struct State;
    std::unique_ptr<State> s_;
    double rate_;
};

}  // namespace capture::platform
