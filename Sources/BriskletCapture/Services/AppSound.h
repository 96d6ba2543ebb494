#pragma once
// The eight short sounds that confirm what the user just did, from the desktop's sound theme
// (freedesktop names), played only as the user's sound settings allow:
//
//   AppSound::play(AppSound::shutter);
//
// The settings are read at every call through the gate that the application installs once:
//
//   AppSound::configure(player, {.playSounds = [] { return prefs().playSounds; },
//                                .cardSounds = [] { return prefs().cardSounds; }});

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace capture::app {

// Plays one named sound of the sound theme at a volume from 0 to 1, without waiting for it to
// end; sounds may overlap. False when the sound cannot be found or played.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual bool play(const std::string& name, float volume) = 0;
};

// The switches a sound depends on, each read at every play. A missing switch counts as on for
// the two preferences and off for reduce motion.
struct SoundGate {
    std::function<bool()> playSounds;
    std::function<bool()> cardSounds;
    std::function<bool()> reduceMotion;
};

struct AppSound {
    enum Case { shutter, cardShown, copy, save, dismiss, delete_, success, failure };

    // The theme names tried in order (the first that plays wins) and the volume.
    struct Source {
        std::vector<std::string> names;
        float volume;
    };

    // Plays the sound when the gate allows it. Never fails visibly.
    static void play(Case sound);
    // Installs the player and the gate (a libcanberra player and an open gate until then).
    static void configure(std::shared_ptr<SoundPlayer> player, SoundGate gate);

    // cardShown … delete_: also silenced by the card-sound switch and by reduce motion.
    static bool isCardSound(Case sound);
    static Source source(Case sound);
};

}  // namespace capture::app
