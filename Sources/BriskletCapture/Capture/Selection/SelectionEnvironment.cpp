#include "BriskletCapture/Capture/Selection/SelectionEnvironment.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>

#include "BriskletCapture/Capture/Selection/OverlayPool.h"
#include "BriskletCapture/Capture/Selection/QtSelectionOverlays.h"
#include "BriskletCapture/Capture/Selection/QtSelectionToolbar.h"
#include "Platform/Qt/QtScheduler.h"
#include "Platform/WindowSystem.h"

namespace capture::app {

namespace {

std::shared_ptr<Scheduler> mainScheduler() {
    static std::shared_ptr<Scheduler> scheduler = std::make_shared<platform::QtScheduler>();
    return scheduler;
}

Point qtPointer(OverlayPool& pool) {
    return OverlayPool::globalAt(pool.screens(), QCursor::pos());
}

}  // namespace

SelectionEnvironment SelectionEnvironment::standard(OverlayPool* pool) {
    SelectionEnvironment env;
    OverlayPool& overlays = pool ? *pool : OverlayPool::shared();
    env.overlays = std::make_shared<QtSelectionOverlays>(overlays);
    env.pointer = [&overlays] { return qtPointer(overlays); };
    env.toolbar = std::make_shared<QtSelectionToolbar>();
    return env.completed();
}

SelectionEnvironment SelectionEnvironment::completed() const {
    SelectionEnvironment env = *this;
    if (!env.overlays) {
        OverlayPool& pool = OverlayPool::shared();
        env.overlays = std::make_shared<QtSelectionOverlays>(pool);
        if (!env.pointer) env.pointer = [&pool] { return qtPointer(pool); };
    }
    if (!env.scheduler) env.scheduler = mainScheduler();
    if (!env.clock) env.clock = SystemClock::shared();
    if (!env.keyboard) env.keyboard = platform::windowSystem::keyboardGrab();
    if (!env.loadPreferences) env.loadPreferences = [] { return CapturePreferences::box().load(); };
    if (!env.updatePreferences)
        env.updatePreferences = [](const std::function<void(CapturePreferences&)>& change) {
            return CapturePreferences::update(change);
        };
    if (!env.displays) env.displays = [] { return ScreenSource::displays(); };
    if (!env.pointer) env.pointer = [] { return qtPointer(OverlayPool::shared()); };
    if (!env.grabDisplays)
        env.grabDisplays = [](const std::vector<ScreenSource::Display>& displays) {
            return ScreenSource::captureDisplays(displays, false);
        };
    if (!env.freezeDisplays)
        env.freezeDisplays = [](const std::vector<ScreenSource::Display>& displays) {
            return ScreenSource::freezeDisplays(displays);
        };
    if (!env.preview)
        env.preview = [](const ScreenSource::Display& d, int maxPixels) {
            return ScreenSource::preview(d, maxPixels);
        };
    if (!env.copyText)
        env.copyText = [](const std::string& text) {
            if (auto* clipboard = QGuiApplication::clipboard())
                clipboard->setText(QString::fromStdString(text));
        };
    if (!env.detection)
        env.detection = env.scheduler ? accessibilitySelectionDetector(env.scheduler) : ListSelectionDetector::factory();
    return env;
}

}  // namespace capture::app
