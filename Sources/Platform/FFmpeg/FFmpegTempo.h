#pragma once
// Sound played faster or slower with its pitch kept, through libavfilter's atempo (a waveform
// similarity overlap-add): 48 kHz interleaved stereo in, the same out, `speed` times shorter. Each
// atempo stage is kept within 0.5 … 2, where it blends rather than skips, so other speeds chain
// stages (0.25 is two stages of 0.5).
//
// Thread: one at a time (the owner's).

#include <memory>
#include <vector>

namespace capture::platform {

class FFmpegTempo {
public:
    // The factors of the chain for `speed` (a speed that is not a positive number counts as 1):
    // none for 1, otherwise stages of 0.5 or 2 and one of the rest.
    static std::vector<double> stages(double speed);

    // MovieWriterError when the filter graph cannot be made.
    explicit FFmpegTempo(double speed);
    ~FFmpegTempo();
    FFmpegTempo(const FFmpegTempo&) = delete;
    FFmpegTempo& operator=(const FFmpegTempo&) = delete;

    // Stereo frames in; whatever the filter has ready is appended to `out`. After finish() the
    // rest comes out and push() is no longer taken. MovieWriterError when filtering fails.
    void push(const float* interleaved, int frames, std::vector<float>& out);
    void finish(std::vector<float>& out);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace capture::platform
