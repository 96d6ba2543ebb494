#include "BriskletCapture/Services/AppSound.h"

#include "BriskletCapture/Services/CanberraSoundPlayer.h"

namespace capture::app {

namespace {

struct State {
    std::shared_ptr<SoundPlayer> player;
    SoundGate gate;
};

State& state() {
    static State s{std::make_shared<CanberraSoundPlayer>(), {}};
    return s;
}

bool read(const std::function<bool()>& flag, bool otherwise) {
    return flag ? flag() : otherwise;
}

}  // namespace

void AppSound::configure(std::shared_ptr<SoundPlayer> player, SoundGate gate) {
    state().player = std::move(player);
    state().gate = std::move(gate);
}

bool AppSound::isCardSound(Case sound) {
    return sound >= cardShown && sound <= delete_;
}

AppSound::Source AppSound::source(Case sound) {
    switch (sound) {
        // The theme's screenshot sound, then its camera shutter, then the completion chime.
        case shutter:
            return {{"screen-capture", "camera-shutter", "complete"}, 1.0f};
        case cardShown:
            return {{"message-new-instant"}, 0.3f};
        case copy:
            return {{"message-new-instant"}, 0.5f};
        case save:
            return {{"message-new-instant"}, 0.4f};
        case dismiss:
            return {{"device-removed"}, 0.4f};
        case delete_:
            return {{"trash-empty"}, 0.3f};
        case success:
            return {{"complete"}, 1.0f};
        case failure:
            return {{"dialog-error"}, 1.0f};
    }
    return {{}, 0};
}

void AppSound::play(Case sound) {
    const State& s = state();
    if (!s.player) return;
    if (!read(s.gate.playSounds, true)) return;
    if (isCardSound(sound) && (!read(s.gate.cardSounds, true) || read(s.gate.reduceMotion, false))) return;
    const Source src = source(sound);
    for (const std::string& name : src.names)
        if (s.player->play(name, src.volume)) return;
}

}  // namespace capture::app
