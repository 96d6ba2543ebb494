#pragma once
// One stretch of one audio stream of a movie as 48 kHz stereo samples, pulled block by block, for
// a mixer that lays several tracks on one time line: decoding starts near the stretch (a seek to
// the packet before it), samples before its start are cut, and exactly its length comes out, with
// silence where the stream ends early or begins late, so every track stays on its sample clock.
//
// Thread: one at a time (the owner's).

#include <cstdint>
#include <memory>
#include <string>

namespace capture::platform {

class FFmpegAudioRange {
public:
    static constexpr int kSampleRate = 48000;

    // `startSeconds` on the file's own time line. MovieWriterError when the movie, the stream or
    // its decoder cannot be opened.
    FFmpegAudioRange(const std::string& path, int stream, double startSeconds, double durationSeconds);
    ~FFmpegAudioRange();
    FFmpegAudioRange(const FFmpegAudioRange&) = delete;
    FFmpegAudioRange& operator=(const FFmpegAudioRange&) = delete;

    // Stereo frames of the whole stretch.
    int64_t length() const;
    // Up to `frames` interleaved stereo frames into `out`; fewer only at the end of the stretch,
    // 0 after it. MovieWriterError when decoding fails.
    int read(float* out, int frames);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace capture::platform
