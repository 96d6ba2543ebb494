#include "CaptureCore/Recording/AudioLevel.h"

#include <algorithm>
#include <cmath>

namespace capture::AudioLevel {

float rms(const float* samples, size_t count) {
    if (count == 0) return 0;
    double sum = 0;
    for (size_t i = 0; i < count; ++i) sum += double(samples[i]) * double(samples[i]);
    return float(std::sqrt(sum / double(count)));
}

float level(float rms) {
    const double db = 20.0 * std::log10(std::max(double(rms), 0.00001));
    const double value = (db + 50.0) / 50.0;
    if (std::isnan(value)) return 0;
    return float(std::clamp(value, 0.0, 1.0));
}

float next(float current, float measured) {
    return std::max(measured, current * 0.8f);
}

}  // namespace capture::AudioLevel
