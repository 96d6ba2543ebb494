#include "BriskletCapture/Recording/RecordingBarModel.h"

namespace capture::app {

void RecordingBarModel::setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    emit pausedChanged(paused);
}

void RecordingBarModel::setElapsed(const QString& elapsed) {
    if (elapsed == elapsed_) return;
    elapsed_ = elapsed;
    emit elapsedChanged(elapsed);
}

}  // namespace capture::app
