#pragma once
// Sounds of the freedesktop sound theme through libcanberra (which finds the theme's files,
// inherits from "freedesktop" and caches samples in the sound server). Silent, and false, when
// the theme, the sound or an audio output is missing.

#include <string>

#include "BriskletCapture/Services/AppSound.h"

struct ca_context;

namespace capture::app {

class CanberraSoundPlayer : public SoundPlayer {
public:
    CanberraSoundPlayer() = default;
    ~CanberraSoundPlayer() override;
    CanberraSoundPlayer(const CanberraSoundPlayer&) = delete;
    CanberraSoundPlayer& operator=(const CanberraSoundPlayer&) = delete;

    bool play(const std::string& name, float volume) override;

    // Canberra's volume is a gain in decibels: 1 → "0.00", 0.5 → "-6.02"; 0 or less is silence.
    static std::string decibels(float volume);

private:
    ca_context* context_ = nullptr;
};

}  // namespace capture::app
