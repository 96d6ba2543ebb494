#include "BriskletCapture/Shared/CanberraSoundPlayer.h"

#include <canberra.h>

#include <cmath>
#include <cstdio>

namespace capture::app {

CanberraSoundPlayer::~CanberraSoundPlayer() {
    if (context_) ca_context_destroy(context_);
}

std::string CanberraSoundPlayer::decibels(float volume) {
    const double db = volume <= 0 ? -120.0 : 20.0 * std::log10(std::min(1.0f, volume));
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", db == 0 ? 0.0 : db);
    return text;
}

bool CanberraSoundPlayer::play(const std::string& name, float volume) {
    if (!context_) {
        // Tried again at the next sound when it fails, so a sound server started later is found.
        if (ca_context_create(&context_) != CA_SUCCESS) {
            context_ = nullptr;
            return false;
        }
        ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Brisklet Capture",
                                CA_PROP_APPLICATION_ID, "com.brisklet.capture", nullptr);
    }
    const std::string gain = decibels(volume);
    const int result = ca_context_play(context_, 0, CA_PROP_EVENT_ID, name.c_str(), CA_PROP_CANBERRA_VOLUME,
                                       gain.c_str(), CA_PROP_MEDIA_ROLE, "event", nullptr);
    return result == CA_SUCCESS;
}

}  // namespace capture::app
