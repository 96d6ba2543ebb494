#pragma once
// The microphone meter: how loud a buffer of samples is, on a scale the meter draws directly.
// −50 dBFS and below read 0, full scale reads 1, linearly in decibels between; the meter rises at
// once and falls by at most a fifth per buffer.
//
// Thread: any (pure functions; nothing is allocated, they run on every buffer).

#include <cstddef>

namespace capture::AudioLevel {

// Root mean square of `count` samples; 0 for none.
float rms(const float* samples, size_t count);
// The meter reading of a buffer whose loudest channel block has this rms; 0…1, a non-number reads 0.
float level(float rms);
// The meter after a buffer that measured `measured`: it follows a rise at once and decays by 0.8.
float next(float current, float measured);

}  // namespace capture::AudioLevel
