#pragma once
// One movie file written with libavformat: an H.264 video stream from x264 (BGRA frames converted
// to yuv420p with the BT.709 matrix, which libswscale does not use unless told, and tagged BT.709)
// and any number of AAC audio streams (48 kHz stereo, fed through a FIFO in the encoder's frame
// size). The movie header goes before the media data, so the file plays while it downloads.
//
// Times are nanoseconds from the movie's start. Frames of another size than the movie are fitted
// whole, centred on black. The calls block while they encode: the recording writer makes them on
// its encoder thread, never the UI thread.
//
// Thread: one at a time (the owner's).

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "CaptureCore/Recording/EncoderSettings.h"
#include "CaptureCore/Recording/RecordingEncoding.h"
#include "CaptureCore/Shared/Image.h"

namespace capture::platform {

struct MovieWriterError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class FFmpegMovieWriter {
public:
    struct Configuration {
        std::string path;
        RecordingFileFormat container = RecordingFileFormat::mp4;
        EncoderSettings video;
        int audioTracks = 0;
        int64_t audioBitrate = RecordingEncoding::trackAudioBitrate;
        // At most this many x264 frame threads (0: as many as the settings' rule for the machine
        // gives). Work that need not keep pace with a clock caps them: each thread holds frames of
        // its own, hundreds of megabytes at 1080p, for speed it does not need.
        int maximumEncoderThreads = 0;
    };

    // Creates the file and opens the encoders; MovieWriterError when any of it fails (nothing is
    // left at the path then).
    explicit FFmpegMovieWriter(const Configuration& configuration);
    ~FFmpegMovieWriter();  // an unfinished movie is closed as it is; the caller deletes the file
    FFmpegMovieWriter(const FFmpegMovieWriter&) = delete;
    FFmpegMovieWriter& operator=(const FFmpegMovieWriter&) = delete;

    int width() const;
    int height() const;
    // The encoder's H.264 profile as FFmpeg numbers it (FF_PROFILE_H264_HIGH …).
    int profile() const;

    // `pts` must grow from frame to frame. MovieWriterError when encoding or writing fails.
    void writeVideo(const Image& frame, int64_t ptsNanoseconds);
    // Interleaved float samples of any rate and channel count; they are laid on the track's own
    // sample clock at `pts` (a gap is filled with silence, an overlap is cut).
    void writeAudio(int track, const float* interleaved, int frames, int sampleRate, int channels,
                    int64_t ptsNanoseconds);
    // Drains the encoders and writes the index; the movie is complete only after this.
    void finish();

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace capture::platform
