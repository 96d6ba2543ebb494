#include "BriskletCapture/Services/CanberraSoundPlayer.h"

#include <alsa/asoundlib.h>
#include <canberra.h>
#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/Shared/Diagnostics.h"

namespace capture::app {

namespace {

// ALSA prints every failed device lookup on stderr, several lines a sound on a machine without a
// sound card. Its messages go to our log instead (the first ones; after that only a count would
// say the same); our own errors still reach stderr as before.
constexpr int kLoggedAlsaMessages = 40;
std::atomic<int> alsaMessages{0};

void logAlsaMessage(const char* file, int line, const char* function, int err, const char* format, ...) {
    const int n = alsaMessages.fetch_add(1);
    if (n > kLoggedAlsaMessages) return;
    if (n == kLoggedAlsaMessages) {
        logEvent("sound", "further ALSA messages are not logged", Diagnostics::Level::debug);
        return;
    }
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::string message = std::string("ALSA ") + (file ? file : "") + ":" + std::to_string(line) + " " +
                          (function ? function : "") + ": " + text;
    if (err != 0) message += std::string(": ") + snd_strerror(err);
    logEvent("sound", message, Diagnostics::Level::debug);
}

void routeAlsaMessages() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&logAlsaMessage); });
}

// libcanberra plays each sound on a detached thread of its backend module (libcanberra-alsa and
// its kin, loaded when the context opens). Destroying the context waits until every such thread
// has unlinked itself, then unloads the module at once, while the last thread may still be on its
// way out of the module's code: the process then dies in code that is no longer mapped (seen when
// the application quits right after a sound). The loaded backends are made permanent instead, so
// what is left of a playback thread always has its code; the context itself is still destroyed.
void keepBackendsLoaded() {
    std::vector<std::string> backends;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
            const size_t slash = path.rfind('/');
            if (slash == std::string_view::npos || slash == 0) return 0;
            // <libdir>/libcanberra-0.30/libcanberra-alsa.so: a backend in the modules' folder.
            const size_t folder = path.rfind('/', slash - 1);
            const std::string_view folderName = path.substr(folder + 1, slash - folder - 1);
            if (folderName.starts_with("libcanberra-") && path.substr(slash + 1).starts_with("libcanberra-"))
                static_cast<std::vector<std::string>*>(found)->emplace_back(path);
            return 0;
        },
        &backends);
    // RTLD_NOLOAD: only a module already loaded; the handle is never closed, on purpose.
    for (const std::string& backend : backends) ::dlopen(backend.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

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
    routeAlsaMessages();
    if (!context_) {
        // Tried again at the next sound when it fails, so a sound server started later is found.
        if (ca_context_create(&context_) != CA_SUCCESS) {
            context_ = nullptr;
            return false;
        }
        ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Brisklet Capture",
                                CA_PROP_APPLICATION_ID, "com.brisklet.capture", nullptr);
        // Opened here rather than by the first play, so its backend is pinned before any sound
        // thread of it exists.
        if (ca_context_open(context_) != CA_SUCCESS) {
            ca_context_destroy(context_);
            context_ = nullptr;
            return false;
        }
        keepBackendsLoaded();
    }
    const std::string gain = decibels(volume);
    const int result = ca_context_play(context_, 0, CA_PROP_EVENT_ID, name.c_str(), CA_PROP_CANBERRA_VOLUME,
                                       gain.c_str(), CA_PROP_MEDIA_ROLE, "event", nullptr);
    return result == CA_SUCCESS;
}

}  // namespace capture::app
