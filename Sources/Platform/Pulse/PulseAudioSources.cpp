#include "Platform/Pulse/PulseAudioSources.h"

#include "Platform/Pulse/PulseSourceList.h"

namespace capture::platform {

PulseAudioSources PulseAudioSources::list(std::chrono::milliseconds timeout) {
    PulseSourceList listed = PulseSourceList::take(timeout);
    PulseAudioSources result;
    result.error = listed.error;
    if (!listed.reached) {
        result.outcome = listed.timedOut ? Outcome::timedOut : Outcome::unreachable;
        return result;
    }
    result.outcome = Outcome::listed;
    for (const PulseSource& source : listed.sources) ++(source.monitor ? result.monitors : result.inputs);
    return result;
}

}  // namespace capture::platform
