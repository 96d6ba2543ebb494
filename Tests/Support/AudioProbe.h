#pragma once
// The sound of a movie as FFmpeg's own tool decodes it (48 kHz mono float), and the amplitude of
// one frequency in it (Goertzel), for tests that check where a tone went. Header-only.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Support/CommandOutput.h"

namespace capture::test {

// The amplitude of `frequency` in mono float samples.
inline double amplitudeAt(const std::vector<float>& samples, double frequency, int rate = 48000) {
    if (samples.empty()) return 0;
    const double w = 2 * M_PI * frequency / rate, coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(samples.size());
}

// `seconds` of the stream `map` ("0:a:0") from `from`, mixed to mono.
inline std::vector<float> decodedAudio(const std::string& movie, const std::string& map, double from, double seconds) {
    const std::string raw = commandOutput("ffmpeg -v error -ss " + std::to_string(from) + " -t " + std::to_string(seconds) +
                                          " -i '" + movie + "' -map " + map + " -ac 1 -ar 48000 -f f32le -");
    std::vector<float> out(raw.size() / 4);
    std::memcpy(out.data(), raw.data(), out.size() * 4);
    return out;
}

}  // namespace capture::test
