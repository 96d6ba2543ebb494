#include "BriskletCapture/Capture/CaptureController.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Capture/CountdownHUDView.h"
#include "BriskletCapture/Services/ScreenLocator.h"
#include "BriskletCapture/Capture/CountdownState.h"
#include "BriskletCapture/Library/MediaClipboard.h"
#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Shell/Permissions.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Capture/WindowBackdropRenderer.h"
#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "CaptureCore/Editor/EditorSessions.h"
#include "CaptureCore/Editor/Storage/EditorSidecars.h"
#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Files/FileNameTemplate.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "CaptureCore/Shared/Settings/RectString.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture::app {

namespace {

using Mode = CaptureMode;

bool isTimer(Mode mode) {
    return mode == Mode::timerArea || mode == Mode::timerScreen;
}

// What the user reads about a failure. Failures of the system itself (a full disk, a folder
// that went read-only) carry English texts of the C library; the notice says in Korean that
// the file could not be saved, and the log keeps the original.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& e) {
        // The cause, where the user can do something about it.
        const int code = e.code().value();
        if (e.code().category() == std::generic_category() || e.code().category() == std::system_category()) {
            if (code == ENOSPC || code == EDQUOT || code == EFBIG)
                return std::string(CaptureFileError::errorDescription(CaptureFileError::noSpace));
            if (code == EACCES || code == EPERM || code == EROFS)
                return CaptureController::kFolderUnusableTitle;
        }
        return std::string(CaptureFileError::errorDescription(CaptureFileError::saveFailed));
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return std::string(CaptureFileError::errorDescription(CaptureFileError::saveFailed));
    }
}

std::string trimmed(const std::string& text) {
    const char* space = " \t\n\r\v\f";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string integer(double value) {
    return std::to_string(std::llround(value));
}

}  // namespace

// MARK: errors

const char* CaptureController::CaptureError::what() const noexcept {
    switch (code_) {
        case noActiveWindow:
            return "맨 앞 앱의 창을 찾지 못했어요.";
        case cutoutUnsupported:
            return "피사체 추출은 이 시스템에서 쓸 수 없어요.";
        case noSubject:
            return "피사체를 찾지 못했어요.";
    }
    return "";
}

// MARK: life

std::shared_ptr<CaptureController> CaptureController::create(Services services) {
    return std::shared_ptr<CaptureController>(new CaptureController(std::move(services)));
}

CaptureController::CaptureController(Services services) : services_(std::move(services)) {
    if (!services_.bus) services_.bus = &AppBus::shared();
    if (!services_.clock) services_.clock = SystemClock::shared();
}

CaptureController::~CaptureController() {
    if (countdownTask_ && countdownTask_->timer) countdownTask_->timer->cancel();
    endCountdown();
}

// MARK: helpers

CapturePreferences CaptureController::preferences() const {
    return CapturePreferences::box(defaults()).load();
}

UserDefaults& CaptureController::defaults() const {
    return services_.defaults ? *services_.defaults : UserDefaults::standard();
}

Permissions& CaptureController::permissions() const {
    return services_.permissions ? *services_.permissions : Permissions::shared();
}

Date CaptureController::now() const {
    return services_.clock->now();
}

void CaptureController::log(Diagnostics::Level level, const std::string& message,
                            const std::string& category) const {
    if (services_.log)
        services_.log(level, category, message);
    else
        logEvent(category, message, level);
}

void CaptureController::play(AppSound::Case sound) const {
    if (services_.play)
        services_.play(sound);
    else
        AppSound::play(sound);
}

void CaptureController::notify(const std::string& title, const std::optional<std::string>& detail) const {
    if (services_.bus->notify) services_.bus->notify(title, detail);
}

QWidget* CaptureController::countdownWindow() const {
    return countdownWindow_.data();
}

std::optional<int> CaptureController::countdownRemaining() const {
    if (!countdownState_) return std::nullopt;
    return countdownState_->remaining();
}

bool CaptureController::refuses() {
    if (working_) return true;
    if (selection_) return true;
    if (markup_) return true;
    if (countdownTask_) return true;
    return !ensurePermission();
}

CaptureController::Done CaptureController::taskEnd() {
    return [weak = weak_from_this()](std::exception_ptr error) {
        auto self = weak.lock();
        if (!self) return;
        if (error && !isCancellation(error)) self->report(error);
        self->working_ = false;
    };
}

template <class T>
void CaptureController::detached(std::function<T()> work, std::function<void(T)> then, Done fail) {
    std::weak_ptr<CaptureController> weak = weak_from_this();
    auto success = [weak, then = std::move(then)](T value) {
        if (weak.lock()) then(std::move(value));
    };
    auto failure = [weak, fail = std::move(fail)](std::exception_ptr error) {
        if (weak.lock()) fail(error);
    };
    services_.background->post(
        [work = std::move(work), success = std::move(success), failure = std::move(failure)]() mutable {
            try {
                auto value = std::make_shared<T>(work());
                MainActor::post([success, value] { success(std::move(*value)); });
            } catch (...) {
                MainActor::post([failure, error = std::current_exception()] { failure(error); });
            }
        });
}

// MARK: commands

bool CaptureController::available(Mode mode) const {
    switch (mode) {
        case Mode::ocr:
            return bool(services_.recognize);
        case Mode::cutout:
            return bool(services_.cutout);
        case Mode::translate:
            return bool(services_.translate);
        case Mode::markup:
            return bool(services_.markup);
        default:
            return true;
    }
}

void CaptureController::start(Mode mode) {
    // Before the busy test and the access request: a mode whose tool is missing must not ask for
    // anything, freeze the screen or let the user select for nothing.
    if (!available(mode)) {
        log(Diagnostics::Level::warning, "capture mode " + std::string(name(mode)) + " is not available");
        notify(kUnavailable);
        return;
    }
    if (refuses()) return;
    ScreenSource::prefetch();
    if (isTimer(mode)) {
        startCountdown(mode);
        return;
    }
    working_ = true;
    MainActor::post([weak = weak_from_this(), mode] {
        if (auto self = weak.lock()) self->run(mode);
    });
}

void CaptureController::shoot(const Rect& rect) {
    if (refuses()) return;
    working_ = true;
    MainActor::post([weak = weak_from_this(), rect] {
        if (auto self = weak.lock())
            self->finish(SelectionResult::region(rect), Mode::area, {}, self->taskEnd());
    });
}

bool CaptureController::ensurePermission() {
    Permissions& access = permissions();
    if (access.screenCaptureAllowed()) {
        if (access.cachedAllowed()) return true;
        access.setCachedAllowed(true);
        std::optional<std::string> problem = access.identityProblem();
        if (!problem) return true;
        log(Diagnostics::Level::warning, "identity problem: " + *problem, "permissions");
    } else {
        access.setCachedAllowed(false);
    }
    MainActor::post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->permissions().requestScreenRecording();
    });
    if (services_.bus->openSettings) services_.bus->openSettings(std::string("permissions"));
    return false;
}

void CaptureController::chooseRegion(bool forRecording, std::function<void(std::optional<Rect>)> completion) {
    if (refuses()) {
        if (completion) completion(std::nullopt);
        return;
    }
    ScreenSource::prefetch();
    working_ = true;
    MainActor::post([weak = weak_from_this(), forRecording, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) return;
        std::vector<ScreenSource::Window> windows;
        if (forRecording) {
            try {
                windows = ScreenSource::windows();
            } catch (const std::exception&) {
            }
        }
        self->working_ = false;
        SelectionRequest request;
        request.windows = std::move(windows);
        request.allowsDisplay = forRecording;
        self->open(std::move(request), [completion](std::optional<SelectionResult> result) {
            if (!completion) return;
            completion(result ? std::optional<Rect>(result->rect()) : std::nullopt);
        });
    });
}

// MARK: the capture task

void CaptureController::run(Mode mode) {
    Done done = taskEnd();
    try {
        const CapturePreferences prefs = preferences();
        const std::vector<ScreenSource::Display> displays = ScreenSource::displays();
        switch (mode) {
            case Mode::screen:
            case Mode::timerScreen: {
                std::optional<ScreenSource::Display> pointer = ScreenSource::pointerDisplay();
                if (!pointer) throw CaptureFileError(CaptureFileError::noAvailableContent);
                std::vector<ScreenSource::Display> targets =
                    prefs.allDisplays ? displays : std::vector<ScreenSource::Display>{*pointer};
                captureDisplays(mode, std::move(targets), 0, std::make_shared<std::vector<uint32_t>>(),
                                prefs.cursor, done);
                return;
            }
            case Mode::previous: {
                std::optional<Rect> region = lastRegion();
                const bool visible = region && std::any_of(displays.begin(), displays.end(),
                                                           [&](const ScreenSource::Display& d) {
                                                               return d.frame.intersects(*region);
                                                           });
                if (!visible) {
                    notify(kNoPreviousRegion);
                    done(nullptr);
                    return;
                }
                finish(SelectionResult::region(*region), mode, {}, done);
                return;
            }
            case Mode::activeWindow: {
                std::vector<ScreenSource::Window> windows = ScreenSource::windows();
                std::optional<platform::ActiveWindow> front = ScreenSource::activeWindow();
                if (!front) throw CaptureError(CaptureError::noActiveWindow);
                // The frontmost application is the owner of the focused window; a window that
                // names no owner stands for itself.
                auto owned = [&](const ScreenSource::Window& w) {
                    if (front->pid && front->local) return w.source.pid == front->pid && w.source.local;
                    return w.source.id == front->id || w.source.topLevel == front->id;
                };
                auto it = std::find_if(windows.begin(), windows.end(), owned);
                if (it == windows.end()) throw CaptureError(CaptureError::noActiveWindow);
                finish(SelectionResult::window(*it), mode, {}, done);
                return;
            }
            default: {
                std::vector<ScreenSource::Window> windows;
                try {
                    windows = ScreenSource::windows();
                } catch (const std::exception&) {
                }
                std::vector<CaptureSlice> frames;
                if (prefs.freeze || mode == Mode::frozen || mode == Mode::timerArea)
                    frames = ScreenSource::captureDisplays(displays, prefs.cursor);
                // Without the toolbar's actions an area stays a plain area capture rather than
                // a selection whose every button would fail.
                const bool toolbar = mode == Mode::toolbar ||
                                     (mode == Mode::area && prefs.toolbarForArea && available(Mode::toolbar));
                const Mode handed = toolbar ? Mode::toolbar : mode;
                // The task ends here: from now on the open selection keeps the controller busy.
                working_ = false;
                select(handed, std::move(windows), std::move(frames));
                return;
            }
        }
    } catch (...) {
        done(std::current_exception());
    }
}

void CaptureController::captureDisplays(Mode mode, std::vector<ScreenSource::Display> targets, size_t index,
                                        std::shared_ptr<std::vector<uint32_t>> failures, bool cursor,
                                        Done done) {
    if (index >= targets.size()) {
        if (failures->size() >= targets.size()) {
            done(std::make_exception_ptr(CaptureFileError(CaptureFileError::noAvailableContent)));
            return;
        }
        if (!failures->empty())
            notify(kSomeDisplaysTitle, std::to_string(failures->size()) + kSkippedDisplaysSuffix);
        done(nullptr);
        return;
    }
    const ScreenSource::Display display = targets[index];
    std::weak_ptr<CaptureController> weak = weak_from_this();
    Done next = [weak, mode, targets, index, failures, cursor, done, display](std::exception_ptr error) {
        auto self = weak.lock();
        if (!self) return;
        if (error) {
            failures->push_back(display.id);
            self->log(Diagnostics::Level::error,
                      "display " + std::to_string(display.id) + " failed: " + describe(error));
            if (targets.size() == 1) {
                done(error);
                return;
            }
        }
        self->captureDisplays(mode, targets, index + 1, failures, cursor, done);
    };
    try {
        std::vector<CaptureSlice> slices = ScreenSource::captureDisplays({display}, cursor);
        if (slices.empty() || slices.front().image.isNull())
            throw CaptureFileError(CaptureFileError::noAvailableContent);
        const CaptureSlice& slice = slices.front();
        publish(slice.image, slice.scale(), display.frame,
                mode == Mode::timerScreen ? MediaItem::Source::timer : MediaItem::Source::screen, mode,
                std::nullopt, std::nullopt, next);
    } catch (...) {
        next(std::current_exception());
    }
}

// MARK: selection

void CaptureController::select(Mode mode, std::vector<ScreenSource::Window> windows,
                               std::vector<CaptureSlice> frames) {
    const CapturePreferences prefs = preferences();
    std::weak_ptr<CaptureController> weak = weak_from_this();
    SelectionRequest request;
    if (mode == Mode::toolbar) {
        SelectionToolbar toolbar;
        // A button whose tool is not there is not offered: recording and scrolling capture need
        // their hand-off, upload a storage.
        auto offered = [this](ToolbarAction action) {
            switch (action) {
                case ToolbarAction::upload:
                    return canUpload && canUpload();
                case ToolbarAction::record:
                case ToolbarAction::gif:
                    return bool(startRecordingRegion);
                case ToolbarAction::scroll:
                    return bool(startScrollRegion);
                default:
                    return true;
            }
        };
        for (const ToolbarButtonSetting& button : prefs.toolbarButtons)
            if (offered(button.action)) toolbar.buttons.push_back(button);
        toolbar.doubleClick = prefs.toolbarDoubleClick;
        toolbar.handler = [weak, frames](const SelectionResult& result, ToolbarAction action) {
            if (auto self = weak.lock()) self->toolbarAction(result, action, frames);
        };
        request.toolbar = std::move(toolbar);
        request.ratio = prefs.lastRatio;
        request.fixedSize = prefs.lastFixedSize;
    }
    request.selectingWindow = mode == Mode::window && !windows.empty();
    request.windows = std::move(windows);
    request.snapshots = frames;
    request.adjust = request.toolbar.has_value();
    request.previousRegion = lastRegion();
    request.allowsDisplay = false;
    const bool withToolbar = request.toolbar.has_value();

    open(std::move(request), [weak, mode, frames, withToolbar](std::optional<SelectionResult> result) {
        auto self = weak.lock();
        if (!self || !result || withToolbar) return;
        if (mode == Mode::markup) {
            // On-screen markup is the toolbar's edit action on the chosen region.
            self->toolbarAction(*result, ToolbarAction::edit, frames);
            return;
        }
        self->working_ = true;
        MainActor::post([weak, result = *result, mode, frames] {
            if (auto again = weak.lock()) again->finish(result, mode, frames, again->taskEnd());
        });
    });
}

void CaptureController::open(SelectionRequest request, SelectionCompletion completion) {
    auto slot = std::make_shared<OpenSelection>();
    selection_ = slot;
    std::weak_ptr<CaptureController> weak = weak_from_this();
    std::weak_ptr<OpenSelection> weakSlot = slot;
    auto answered = std::make_shared<bool>(false);
    SelectionCompletion once = [weak, weakSlot, answered,
                                completion = std::move(completion)](std::optional<SelectionResult> result) {
        if (*answered) return;
        *answered = true;
        auto self = weak.lock();
        if (!self) return;
        if (auto open = weakSlot.lock(); open && self->selection_ == open) {
            self->selection_.reset();
            // The session is still inside its own call: let it go once that has returned.
            if (open->session) MainActor::post([session = std::move(open->session)] {});
        }
        if (completion) completion(std::move(result));
    };
    if (!services_.selection) {
        once(std::nullopt);
        return;
    }
    std::shared_ptr<SelectionSession> session = services_.selection->present(std::move(request), once);
    if (selection_ == slot) slot->session = std::move(session);
}

void CaptureController::toolbarAction(const SelectionResult& result, ToolbarAction action,
                                      const std::vector<CaptureSlice>& selectedFrames) {
    const std::vector<CaptureSlice>& frames = result.frozen.empty() ? selectedFrames : result.frozen;
    const Rect rect = result.rect();
    if (action == ToolbarAction::record || action == ToolbarAction::gif) {
        if (startRecordingRegion && startRecordingRegion(rect, action == ToolbarAction::gif)) return;
        notify(kRecordingRefused);
        action = ToolbarAction::screenshot;
    } else if (action == ToolbarAction::scroll) {
        if (startScrollRegion && startScrollRegion(rect)) return;
        notify(kScrollRefused);
        action = ToolbarAction::screenshot;
    }
    working_ = true;
    MainActor::post([weak = weak_from_this(), result, action, frames] {
        auto self = weak.lock();
        if (!self) return;
        self->toolbarCapture(result, action, frames, self->taskEnd());
    });
}

void CaptureController::toolbarCapture(const SelectionResult& result, ToolbarAction action,
                                       std::vector<CaptureSlice> frames, Done done) {
    // A tool that is not built yet says so before anything is grabbed or written.
    if ((action == ToolbarAction::edit && !services_.markup) ||
        (action == ToolbarAction::ocr && !services_.recognize)) {
        log(Diagnostics::Level::warning,
            "toolbar action " + std::string(ToolbarButtonSetting::rawValue(action)) + " is not available");
        notify(kUnavailable);
        done(nullptr);
        return;
    }
    std::weak_ptr<CaptureController> weak = weak_from_this();
    const bool frozen = !frames.empty();
    auto grab = [weak, result, action, frames = std::move(frames), frozen, done]() mutable {
        auto self = weak.lock();
        if (!self) return;
        self->image(
            result, std::move(frames),
            [weak, result, action, frozen, done](Captured captured) {
                if (auto self = weak.lock())
                    self->toolbarPerform(result, action, frozen, std::move(captured), done);
            },
            done);
    };
    // Over a live screen the closed overlays must be gone from it before the grab.
    if (frozen || !services_.scheduler) {
        grab();
        return;
    }
    auto timer = std::make_shared<std::shared_ptr<TimerHandle>>();
    *timer = services_.scheduler->schedule(kToolbarSettle, [grab, timer]() mutable {
        grab();
        timer->reset();
    });
}

void CaptureController::toolbarPerform(const SelectionResult& result, ToolbarAction action, bool frozen,
                                       Captured captured, Done done) {
    try {
        if (result.regionValue()) rememberRegion(captured.bounds);
        // Markup lies exactly over the window on the screen, so it marks the window as it is there.
        if (captured.window && action != ToolbarAction::ocr && action != ToolbarAction::edit)
            captured.image = WindowBackdropRenderer::applyWithDesktopPicture(captured.image, captured.scale,
                                                                             preferences().windowBackdrop);
        const MediaItem::Source source = frozen            ? MediaItem::Source::freeze
                                         : captured.window ? MediaItem::Source::window
                                                           : MediaItem::Source::area;
        std::optional<std::string> appName, title;
        if (captured.window) {
            if (!captured.window->appName.empty()) appName = captured.window->appName;
            title = captured.window->title;
        }
        switch (action) {
            case ToolbarAction::ocr:
                services_.recognize(captured.image);
                done(nullptr);
                return;
            case ToolbarAction::edit:
                openMarkup(std::move(captured), source, done);
                return;
            case ToolbarAction::copy:
            case ToolbarAction::save:
            case ToolbarAction::pin:
            case ToolbarAction::upload:
                break;
            default:
                publish(captured.image, captured.scale, captured.bounds, source, Mode::area, appName, title,
                        done);
                return;
        }
        const CapturePreferences prefs = preferences();
        const CaptureImageFormat format = CaptureImageFormat::fromRawValue(prefs.format)
                                              .value_or(CaptureImageFormat(CaptureImageFormat::png));
        const bool toExport = action == ToolbarAction::save;
        std::weak_ptr<CaptureController> weak = weak_from_this();
        store(
            captured.image, captured.scale, captured.bounds, source, format, toExport, appName, title,
            [weak, action, done, toExport](MediaItem item) {
                auto self = weak.lock();
                if (!self) return;
                std::function<bool(const Url&)> preset = self->services_.applyDefaultPreset;
                const Url file = item.url;
                self->detached<bool>(
                    [preset, file] { return preset ? preset(file) : false; },
                    [weak, action, done, toExport, item](bool) {
                        auto self = weak.lock();
                        if (!self) return;
                        self->play(AppSound::shutter);
                        AppBus& bus = *self->services_.bus;
                        if (bus.record) bus.record(item);
                        const CapturePreferences prefs = self->preferences();
                        switch (action) {
                            case ToolbarAction::copy: {
                                platform::Pasteboard& board = self->services_.pasteboard
                                                                  ? *self->services_.pasteboard
                                                                  : platform::SystemPasteboard::general();
                                // The region's file was just encoded from the grabbed pixels.
                                const bool copied = MediaClipboard::copy(item, prefs.copyFileAlongsideImage, board,
                                                                         MediaClipboard::Source::ownEncoding);
                                self->notify(copied ? kCopied : kCopyFailed);
                                break;
                            }
                            case ToolbarAction::save: {
                                // A capture kept with the unsaved ones (the export folder could not be
                                // used) was already reported by store(): it was not saved.
                                const Url managed =
                                    self->services_.managedFolder.value_or(AppFolders::managedCaptures());
                                const Url memory =
                                    self->services_.memoryFolder.value_or(AppFolders::memoryCaptures());
                                const std::string kept = item.url.deletingLastPathComponent().path();
                                if (!toExport || kept == managed.path() || kept == memory.path()) break;
                                if (prefs.revealAfterSave && self->services_.revealer)
                                    self->services_.revealer->reveal(item.url);
                                self->notify(kSaved, item.url.lastPathComponent());
                                break;
                            }
                            case ToolbarAction::pin:
                                if (bus.pin) bus.pin(item);
                                break;
                            case ToolbarAction::upload:
                                if (bus.upload)
                                    bus.upload(item.url, [weak](AppBus::UploadResult result) {
                                        if (auto self = weak.lock()) self->uploaded(std::move(result));
                                    });
                                break;
                            default:
                                break;
                        }
                        done(nullptr);
                    },
                    done);
            },
            done);
    } catch (...) {
        done(std::current_exception());
    }
}

// MARK: on-screen markup

void CaptureController::openMarkup(Captured captured, MediaItem::Source source, Done done) {
    try {
        auto slot = std::make_shared<OpenMarkup>();
        slot->markup = std::make_shared<InlineMarkup>(std::move(captured.image), captured.scale);
        std::weak_ptr<CaptureController> weak = weak_from_this();
        std::weak_ptr<OpenMarkup> weakSlot = slot;
        const Rect bounds = captured.bounds;
        auto completion = [weak, weakSlot, bounds, source](std::optional<InlineMarkupOutput> output) {
            auto self = weak.lock();
            auto open = weakSlot.lock();
            if (!self || !open || self->markup_ != open) return;
            std::shared_ptr<InlineMarkup> markup = open->markup;
            self->markup_.reset();
            // The session is still inside its own call: let it go once that has returned.
            if (open->session) MainActor::post([session = std::move(open->session)] {});
            if (!output) {
                markup->releaseLenses();
                return;
            }
            self->working_ = true;
            self->finishMarkup(std::move(markup), bounds, source, *output, self->taskEnd());
        };
        markup_ = slot;
        std::shared_ptr<void> session = services_.markup(slot->markup, bounds, completion);
        if (markup_ == slot) slot->session = std::move(session);
        // The capture task is over; the open markup keeps the controller busy from here.
        done(nullptr);
    } catch (...) {
        markup_.reset();
        done(std::current_exception());
    }
}

void CaptureController::finishMarkup(std::shared_ptr<InlineMarkup> markup, Rect bounds, MediaItem::Source source,
                                     InlineMarkupOutput output, Done done) {
    const AnnotationDocument doc = markup->document;
    const Image base = markup->base;
    std::weak_ptr<CaptureController> weak = weak_from_this();
    detached<Image>(
        [doc, base] {
            Image flat = EditorRenderer::exportImage(doc, base, base, false);
            if (flat.isNull()) throw CaptureFileError(CaptureFileError::encodingFailed);
            return flat;
        },
        [weak, doc, base, bounds, source, output, done](Image flat) {
            auto self = weak.lock();
            if (!self) return;
            try {
                const CapturePreferences prefs = self->preferences();
                const CaptureImageFormat format = CaptureImageFormat::fromRawValue(prefs.format)
                                                      .value_or(CaptureImageFormat(CaptureImageFormat::png));
                // A save whose folder cannot be used and whose chooser was backed out of keeps
                // the marked capture with the unsaved ones, never lost; the user backed out, so
                // nothing is said: the capture's card (the save's routing) is where it went.
                self->store(
                    std::move(flat), doc.scale, bounds, source, format, output == InlineMarkupOutput::save,
                    std::nullopt, std::nullopt,
                    [weak, doc, base, output, done](MediaItem item) {
                        auto self = weak.lock();
                        if (!self) return;
                        // Opening the file in the editor shows the marks as items over the clean capture.
                        EditorSessions::shared().store(item.url, doc, base, std::nullopt);
                        EditorSidecars::shared().write(item.url, doc, base);
                        self->deliverMarkup(std::move(item), output, done);
                    },
                    done, false);
            } catch (...) {
                done(std::current_exception());
            }
        },
        done);
}

void CaptureController::deliverMarkup(MediaItem item, InlineMarkupOutput output, Done done) {
    play(AppSound::shutter);
    const Size pixels = item.pixelSize.value_or(Size{});
    log(Diagnostics::Level::info, "saved " + item.url.pathExtension() + " " + integer(pixels.width) + "x" +
                                      integer(pixels.height) + " mode=markup");
    AppBus& bus = *services_.bus;
    const CapturePreferences prefs = preferences();
    switch (output) {
        case InlineMarkupOutput::copy: {
            if (bus.record) bus.record(item);
            platform::Pasteboard& board =
                services_.pasteboard ? *services_.pasteboard : platform::SystemPasteboard::general();
            // The marked capture was just encoded into its file.
            notify(MediaClipboard::copy(item, prefs.copyFileAlongsideImage, board, MediaClipboard::Source::ownEncoding)
                       ? kCopied
                       : kCopyFailed);
            break;
        }
        case InlineMarkupOutput::save: {
            if (bus.captured) bus.captured(item);
            const Url managed = services_.managedFolder.value_or(AppFolders::managedCaptures());
            // Kept with the unsaved captures: not saved, so not said to be.
            if (item.url.deletingLastPathComponent().path() == managed.path()) break;
            if (prefs.revealAfterSave && services_.revealer) services_.revealer->reveal(item.url);
            notify(kSaved, item.url.lastPathComponent());
            break;
        }
        case InlineMarkupOutput::editor:
            if (bus.record) bus.record(item);
            if (bus.openEditor) bus.openEditor({item.url});
            break;
        case InlineMarkupOutput::keep:
            if (bus.record) bus.record(item);
            notify(kMarkupKeptTitle, std::string(kMarkupKeptDetail));
            break;
    }
    done(nullptr);
}


void CaptureController::uploaded(AppBus::UploadResult result) {
    if (const Url* link = std::get_if<Url>(&result)) {
        platform::Pasteboard& board =
            services_.pasteboard ? *services_.pasteboard : platform::SystemPasteboard::general();
        auto content = std::make_unique<QMimeData>();
        content->setText(QString::fromStdString(link->absoluteString()));
        board.setContent(std::move(content));
        notify(kLinkCopied);
        return;
    }
    try {
        std::rethrow_exception(std::get<std::exception_ptr>(result));
    } catch (const CancellationError&) {
    } catch (const AppBus::BusError&) {
        // No storage in this build: the shell's notice, not a failed upload.
        notify(kUnavailable);
    } catch (const std::exception& error) {
        notify(kLinkFailed, std::string(error.what()));
    } catch (...) {
        notify(kLinkFailed);
    }
}

void CaptureController::finish(const SelectionResult& result, Mode mode, std::vector<CaptureSlice> frames,
                               Done done) {
    // The overlays may have frozen the screen themselves (no compositing manager): the user chose
    // on those frames, so the file is cut from them and not from whatever the screen shows now.
    if (!result.frozen.empty()) frames = result.frozen;
    const bool frozen = !frames.empty();
    std::weak_ptr<CaptureController> weak = weak_from_this();
    image(
        result, std::move(frames),
        [weak, mode, frozen, done, isRegion = result.regionValue() != nullptr](Captured captured) {
            auto self = weak.lock();
            if (!self) return;
            try {
                if (isRegion && mode != Mode::previous) self->rememberRegion(captured.bounds);
                MediaItem::Source source = MediaItem::Source::area;
                if (mode == Mode::timerArea)
                    source = MediaItem::Source::timer;
                else if (mode == Mode::previous)
                    source = MediaItem::Source::previousArea;
                else if (captured.window)
                    source = MediaItem::Source::window;
                else if (frozen)
                    source = MediaItem::Source::freeze;
                std::optional<std::string> appName, title;
                if (captured.window) {
                    captured.image = WindowBackdropRenderer::applyWithDesktopPicture(
                        captured.image, captured.scale, self->preferences().windowBackdrop);
                    if (!captured.window->appName.empty()) appName = captured.window->appName;
                    title = captured.window->title;
                }
                self->publish(captured.image, captured.scale, captured.bounds, source, mode, appName, title,
                              done);
            } catch (...) {
                done(std::current_exception());
            }
        },
        done);
}

void CaptureController::report(std::exception_ptr error) {
    log(Diagnostics::Level::error, "failed: " + exceptionText(error));
    play(AppSound::failure);
    notify(kFailureTitle, describe(error));
}

// MARK: pixels

void CaptureController::image(const SelectionResult& result, std::vector<CaptureSlice> frames,
                              std::function<void(Captured)> then, Done fail) {
    try {
        const CapturePreferences prefs = preferences();
        if (const ScreenSource::Window* window = result.windowValue()) {
            // Windows are always grabbed live, never cut from frozen frames.
            ScreenSource::WindowImage grabbed =
                ScreenSource::captureWindow(*window, prefs.cursor, prefs.shadows, true);
            then(Captured{grabbed.image, grabbed.scale, window->rect, *window});
            return;
        }
        const Rect region = result.regionValue()->standardized();
        std::vector<CaptureSlice> slices;
        if (!frames.empty()) {
            slices = std::move(frames);
        } else {
            std::vector<ScreenSource::Display> under;
            for (const ScreenSource::Display& d : ScreenSource::displays())
                if (d.frame.intersects(region)) under.push_back(d);
            if (under.empty()) throw CaptureFileError(CaptureFileError::invalidRegion);
            slices = ScreenSource::captureDisplays(under, prefs.cursor);
        }
        Rect clip = Rect::null();
        for (const CaptureSlice& slice : slices) clip = clip.unionWith(slice.bounds.intersection(region));
        if (clip.isNull() || clip.isEmpty()) throw CaptureFileError(CaptureFileError::invalidRegion);
        detached<CaptureComposition>(
            [clip, slices, gaps = ScreenSource::scaleGaps()] {
                return CaptureSurface::composition(clip, slices, true, gaps);
            },
            [then, clip](CaptureComposition composed) {
                then(Captured{composed.image, composed.scale, clip, std::nullopt});
            },
            fail);
    } catch (...) {
        fail(std::current_exception());
    }
}

// MARK: publishing

void CaptureController::publish(Image image, double scale, Rect bounds, MediaItem::Source source, Mode mode,
                                std::optional<std::string> appName, std::optional<std::string> title,
                                Done done) {
    try {
        if (mode == Mode::ocr) {
            if (!services_.recognize) throw AppBus::BusError{};
            play(AppSound::shutter);
            services_.recognize(image);
            done(nullptr);
            return;
        }
        const CapturePreferences prefs = preferences();
        std::weak_ptr<CaptureController> weak = weak_from_this();
        auto storeAndAnnounce = [weak, scale, bounds, source, mode, appName, title, done, save = prefs.save](
                                    Image picture, CaptureImageFormat format) {
            auto self = weak.lock();
            if (!self) return;
            self->store(
                std::move(picture), scale, bounds, source, format, save, appName, title,
                [weak, mode, done](MediaItem item) {
                    auto self = weak.lock();
                    if (!self) return;
                    if (mode == Mode::cutout) {
                        self->announce(std::move(item), mode, done);
                        return;
                    }
                    // The default preset may replace the file by a larger render: what is announced
                    // is the file as it is now.
                    std::function<bool(const Url&)> preset = self->services_.applyDefaultPreset;
                    const Url file = item.url;
                    self->detached<std::optional<Size>>(
                        [preset, file]() -> std::optional<Size> {
                            if (!preset || !preset(file)) return std::nullopt;
                            try {
                                return CaptureFiles::readImage(file).pixelSize();
                            } catch (const std::exception&) {
                                return std::nullopt;
                            }
                        },
                        [weak, item, mode, done](std::optional<Size> replaced) mutable {
                            auto self = weak.lock();
                            if (!self) return;
                            if (replaced) item.pixelSize = replaced;
                            self->announce(std::move(item), mode, done);
                        },
                        done);
                },
                done);
        };

        if (mode == Mode::cutout) {
            if (!services_.cutout) throw CaptureError(CaptureError::cutoutUnsupported);
            std::function<Image(const Image&, bool)> cut = services_.cutout;
            const bool tight = prefs.cutoutAutoCrop;
            detached<Image>(
                [cut, image, tight] {
                    try {
                        return cut(image, tight);
                    } catch (const CaptureFileError& error) {
                        if (error.code() == CaptureFileError::unreadable)
                            throw CaptureError(CaptureError::noSubject);
                        throw;
                    }
                },
                [storeAndAnnounce](Image cut) { storeAndAnnounce(std::move(cut), CaptureImageFormat::png); },
                done);
            return;
        }
        const CaptureImageFormat format = CaptureImageFormat::fromRawValue(prefs.format)
                                              .value_or(CaptureImageFormat(CaptureImageFormat::png));
        storeAndAnnounce(std::move(image), format);
    } catch (...) {
        done(std::current_exception());
    }
}

void CaptureController::announce(MediaItem item, Mode mode, Done done) {
    play(AppSound::shutter);
    const Size pixels = item.pixelSize.value_or(Size{});
    log(Diagnostics::Level::info, "saved " + item.url.pathExtension() + " " + integer(pixels.width) + "x" +
                                      integer(pixels.height) + " mode=" + std::string(name(mode)));
    AppBus& bus = *services_.bus;
    switch (mode) {
        case Mode::translate:
            if (bus.record) bus.record(item);
            if (services_.translate) services_.translate(item.url);
            break;
        case Mode::editor:
            if (bus.record) bus.record(item);
            if (bus.openEditor) bus.openEditor({item.url});
            break;
        default:
            if (bus.captured) bus.captured(item);
            break;
    }
    done(nullptr);
}

void CaptureController::store(Image image, double scale, Rect bounds, MediaItem::Source source,
                              CaptureImageFormat format, bool toExportFolder,
                              std::optional<std::string> appName, std::optional<std::string> title,
                              std::function<void(MediaItem)> then, Done fail, bool sayKeptUnsaved) {
    try {
        const Url managed = services_.managedFolder.value_or(AppFolders::managedCaptures());
        Url folder = managed;
        bool keptUnsaved = false;
        if (toExportFolder) {
            try {
                if (!services_.exportFolder) throw CancellationError();
                folder = services_.exportFolder();
            } catch (const CancellationError&) {
                // Backing out of the folder choice must not throw the capture away: it is kept
                // with the unsaved captures, where its card can still save it.
                folder = managed;
                keptUnsaved = true;
                log(Diagnostics::Level::warning, "export folder unusable, kept as unsaved capture");
            }
        }
        const CapturePreferences prefs = preferences();
        const FileNameTemplate pattern = trimmed(prefs.fileNameTemplate).empty()
                                             ? FileNameTemplate::screenshot
                                             : FileNameTemplate(prefs.fileNameTemplate);
        const Date date = now();
        FileNameTemplate::Context context;
        context.date = date;
        context.kind = FileNameTemplate::Kind::screenshot;
        context.appName = appName;
        context.windowTitle = title;
        context.locale = "ko_KR";
        context.timeZone = services_.timeZone;
        const std::string name = pattern.render(context);

        std::weak_ptr<CaptureController> weak = weak_from_this();
        const Size pixels = image.pixelSize();
        // A write that fails (a full disk, a folder gone read-only) never loses the capture: it is
        // kept with the unsaved captures, or failing that in the session's memory-backed folder.
        std::vector<Url> places{folder};
        if (folder.path() != managed.path()) places.push_back(managed);
        const Url memory = services_.memoryFolder.value_or(AppFolders::memoryCaptures());
        if (!memory.isEmpty()) places.push_back(memory);
        struct Stored {
            Url file;
            std::string cause;  // empty: written where it was meant to go
            bool inMemory = false;
            std::string failure;  // the first write's error, for the log
        };
        detached<Stored>(
            [image = std::move(image), places, memory, format, date, scale, name] {
                std::exception_ptr first;
                for (const Url& place : places) {
                    try {
                        Url file = CaptureFiles::saveImage(image, place, format, date, scale, kFilePrefix,
                                                           name, kQuality);
                        if (!first) return Stored{file, {}, false, {}};
                        return Stored{file, describe(first), place.path() == memory.path(), exceptionText(first)};
                    } catch (...) {
                        if (!first) first = std::current_exception();
                    }
                }
                std::rethrow_exception(first);
            },
            [weak, then, source, bounds, pixels, keptUnsaved, sayKeptUnsaved](Stored stored) {
                auto self = weak.lock();
                if (!self) return;
                const Url file = stored.file;
                if (!stored.cause.empty()) {
                    // The write's own line says what failed there; this one, where the capture is.
                    self->log(Diagnostics::Level::warning, "kept as " + file.path() + " after: " + stored.failure);
                    self->play(AppSound::failure);
                    self->notify(stored.cause,
                                 std::string(stored.inMemory ? kKeptInMemoryDetail : kFolderUnusableDetail));
                }
                MediaItem item;
                item.id = Uuid::random();
                item.url = file;
                item.kind = MediaItem::Kind::image;
                item.source = source;
                item.created = self->now();
                item.pixelSize = pixels;
                item.duration = std::nullopt;
                item.screenRect = bounds;
                if (keptUnsaved && sayKeptUnsaved && stored.cause.empty())
                    self->notify(kFolderUnusableTitle, std::string(kFolderUnusableDetail));
                then(std::move(item));
            },
            fail);
    } catch (...) {
        fail(std::current_exception());
    }
}

// MARK: the previous region

std::optional<Rect> CaptureController::lastRegion() const {
    std::optional<std::string> text = defaults().string(kLastRegionKey);
    if (!text) return std::nullopt;
    return RectString::decodeNonEmpty(*text);
}

void CaptureController::rememberRegion(const Rect& bounds) {
    defaults().setString(kLastRegionKey, RectString::encode(bounds));
}

// MARK: countdown

void CaptureController::startCountdown(Mode mode) {
    std::optional<ScreenSource::Display> display;
    try {
        display = ScreenSource::pointerDisplay();
    } catch (const std::exception&) {
    }
    if (!display) return;
    const int total = int(std::clamp<int64_t>(preferences().timer, 1, 10));

    auto task = std::make_shared<CountdownTask>();
    std::weak_ptr<CaptureController> weak = weak_from_this();
    std::weak_ptr<CountdownTask> weakTask = task;
    auto cancel = [weak, weakTask] {
        auto self = weak.lock();
        auto running = weakTask.lock();
        if (self && running) self->cancelCountdown(running);
    };

    auto* state = new CountdownState(total);
    GlassPanel* panel = CountdownHUDView::makePanel(state, cancel);
    panel->setSurfaceGeometry(CountdownHUDView::surfaceRect(QtScreenLocator().space().fromGlobal(display->frame)));
    countdownWindow_ = panel;
    countdownState_ = state;
    // Known before the panel maps, so no grab can catch it.
    ChromeWindows::insert(static_cast<int64_t>(panel->winId()));
    panel->show();
    panel->raise();

    if (GlobalShortcuts* shortcuts = GlobalShortcuts::shared()) {
        countdownShortcuts_ = shortcuts;
        countdownEscape_ = shortcuts->addTemporary(KeyCodes::escape, 0, cancel);
    }
    countdownTask_ = task;
    countdownStep(task, total, mode);
}

void CaptureController::countdownStep(std::shared_ptr<CountdownTask> task, int remaining, Mode mode) {
    if (countdownState_) countdownState_->setRemaining(remaining);
    std::weak_ptr<CaptureController> weak = weak_from_this();
    std::weak_ptr<CountdownTask> weakTask = task;
    task->timer = services_.scheduler->schedule(kCountdownStep, [weak, weakTask, remaining, mode] {
        auto self = weak.lock();
        auto task = weakTask.lock();
        if (!self || !task || self->countdownTask_ != task) return;
        if (remaining > 1) {
            self->countdownStep(task, remaining - 1, mode);
            return;
        }
        // Off the screen before anything is grabbed.
        if (self->countdownWindow_) {
            ChromeWindows::leaving(static_cast<int64_t>(self->countdownWindow_->winId()));
            self->countdownWindow_->hide();
        }
        task->timer = self->services_.scheduler->schedule(kCountdownSettle, [weak, weakTask, mode] {
            auto self = weak.lock();
            auto task = weakTask.lock();
            if (!self || !task || self->countdownTask_ != task) return;
            self->countdownTask_.reset();
            self->working_ = true;
            MainActor::post([weak, mode] {
                if (auto again = weak.lock()) again->run(mode);
            });
            self->endCountdown();
        });
    });
}

void CaptureController::cancelCountdown(const std::shared_ptr<CountdownTask>& task) {
    if (countdownTask_ != task) return;
    if (task->timer) task->timer->cancel();
    endCountdown();
}

void CaptureController::endCountdown() {
    if (countdownEscape_ && countdownShortcuts_) countdownShortcuts_->removeTemporary(countdownEscape_);
    countdownEscape_.reset();
    countdownShortcuts_.clear();
    if (QWidget* panel = countdownWindow_.data()) {
        ChromeWindows::remove(static_cast<int64_t>(panel->winId()));
        panel->hide();
        panel->deleteLater();
    }
    countdownWindow_.clear();
    countdownState_.clear();
    countdownTask_.reset();
}

}  // namespace capture::app
