#pragma once
// The editor model's services as tests and benchmarks give them: one manual executor runs both the
// main thread's and the background's work when drained, the scheduler's manual clock, preferences,
// sessions and assets of the caller's own. The caller adds what its case needs (measure, render,
// pasteboard, ...).
#include <memory>

#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"

namespace capture::test {

inline EditorModel::Services editorServices(const std::shared_ptr<ManualExecutor>& main,
                                            const std::shared_ptr<ManualScheduler>& scheduler,
                                            UserDefaults& defaults, EditorSessions& sessions,
                                            EditorAssets& assets) {
    EditorModel::Services s;
    s.mainThread = main;
    s.background = main;
    s.scheduler = scheduler;
    s.clock = scheduler->clock();
    s.defaults = &defaults;
    s.sessions = &sessions;
    s.assets = &assets;
    return s;
}

}  // namespace capture::test
