#include "BriskletCapture/Capture/Selection/ScreenSelection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "CaptureCore/Tools/ColorFormats.h"

namespace capture::app {

namespace {

bool gActive = false;

constexpr uint32_t kKeypadEnter = 76;
constexpr uint32_t kLeft = 123, kRight = 124, kDown = 125, kUp = 126;
constexpr double kMinimum = SelectionGeometry::minimumAdjustSize;
constexpr double kCursorInterval = 0.3;
constexpr double kVisibilityDelay = 0.2;
constexpr double kCopiedFor = 1.2;
constexpr double kCopiedRefresh = 1.3;
constexpr double kMagnifierDefaultZoom = 7;
constexpr int kPreviewPixels = 512;
// The keyboard is asked for again while another client still holds it (a menu that is closing, a
// key still down in a grabbing tool), for about a second.
constexpr double kKeyboardRetry = 0.05;
constexpr int kKeyboardAttempts = 20;
constexpr const char* kJoin = "  ·  ";
// The colour picker's magnifier: 12-point cells, 140 points across, 11 pixels a side, with a grid.
const ColPickerSettings kPickerSettings;

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

long long rounded(double v) {
    return static_cast<long long>(std::llround(v));
}

bool freeOfModifiers(uint32_t modifiers) {
    return (modifiers & KeyCodes::allModifiers) == 0;
}

}  // namespace

const std::array<Size, 3> ScreenSelection::fixedSizePresets{Size{1280, 720}, Size{1920, 1080},
                                                            Size{1080, 1080}};

bool ScreenSelection::active() {
    return gActive;
}

Rect ScreenSelection::Result::rect() const {
    if (auto* w = windowValue()) return w->rect;
    return std::get<Rect>(value);
}

std::shared_ptr<ScreenSelection> ScreenSelection::create(Options options, Completion completion,
                                                         SelectionEnvironment environment) {
    std::shared_ptr<ScreenSelection> session(
        new ScreenSelection(std::move(options), std::move(completion), std::move(environment)));
    session->detection_ = session->env_.detection(*session);
    return session;
}

ScreenSelection::ScreenSelection(Options options, Completion completion, SelectionEnvironment environment)
    : windows_(std::move(options.windows)),
      selectingWindow_(options.selectingWindow && !windows_.empty()),
      snapshots_(std::move(options.snapshots)),
      adjust_(options.adjust),
      toolbar_(std::move(options.toolbar)),
      previousRegion_(options.previousRegion),
      allowsDisplay_(options.allowsDisplay),
      pickColor_(options.pickColor),
      callback_(std::move(completion)),
      env_(std::move(environment).completed()) {
    preferences_ = env_.loadPreferences();
    try {
        displays_ = env_.displays();
    } catch (const std::exception& error) {
        logEvent("capture", std::string("selection: displays unavailable: ") + error.what(),
                 Diagnostics::Level::warning);
    }
    bounds_ = Rect::null();
    for (const auto& d : displays_) bounds_ = bounds_.unionWith(d.frame);
    pointer_ = env_.pointer();
    tone_.film = SelectionFilm::dark;
    if (adjust_) {
        ratio_ = preferences_.lastRatio;
        fixedSize_ = preferences_.lastFixedSize;
    }
}

ScreenSelection::~ScreenSelection() {
    if (finished_) return;
    finished_ = true;
    callback_ = nullptr;
    teardown();
}

// --- Opening and ending ---

void ScreenSelection::show() {
    if (shown_ || finished_) return;
    auto keep = shared_from_this();
    shown_ = true;
    gActive = true;
    try {
        // Without a compositing manager the overlays cannot let the screen show through, so they
        // paint it themselves: the displays are frozen before anything is mapped.
        // Colour picking reads the frozen pixels, so it freezes every display as well: kept by the
        // window system where the overlays can show them from there, so that nothing of a whole
        // display travels before the first frame; the magnifier reads back only what it shows.
        if (pickColor_ && snapshots_.empty() && !displays_.empty() && env_.overlays->showsFrozenScreens()) {
            try {
                frozen_ = env_.freezeDisplays(displays_);
            } catch (const std::exception& error) {
                logEvent("capture", std::string("frozen displays unavailable: ") + error.what(),
                         Diagnostics::Level::warning);
            }
        }
        if ((pickColor_ || env_.overlays->needsBackdrop()) && snapshots_.empty() && frozen_.empty() &&
            !displays_.empty()) {
            try {
                snapshots_ = env_.grabDisplays(displays_);
            } catch (const std::exception& error) {
                logEvent("capture", std::string("overlay backdrop failed: ") + error.what(),
                         Diagnostics::Level::warning);
            }
        }
        screens_ = env_.overlays->open(weak_from_this(), snapshots_, frozen_);
        shownFrames_ = snapshots_;
        if (screens_.empty()) {
            finish(std::nullopt);
            return;
        }
        keyIndex_ = screenIndexAt(pointer_).value_or(0);
        takeKeyboard(*keyIndex_, 0);
        if (pickColor_) {
            zoom_ = kPickerSettings.cellSize;
        } else if (preferences_.magnifierByDefault) {
            zoom_ = kMagnifierDefaultZoom;
            if (snapshots_.empty() && !loadingSnapshots_) {
                loadingSnapshots_ = true;
                ensureSnapshots();
            }
        }
        if (!preferences_.showSelectionOverlay) loadPreviews();
        std::weak_ptr<ScreenSelection> weak = weak_from_this();
        cursorTimer_ = env_.scheduler->scheduleRepeating(kCursorInterval, [weak] {
            if (auto s = weak.lock(); s && s->isOpen()) s->applyCursor();
        });
        applyCursor();
        update();
        scheduleVisibilityCheck();
    } catch (const std::exception& error) {
        logEvent("capture", std::string("selection failed: ") + error.what(), Diagnostics::Level::error);
        finish(std::nullopt);
    }
}

void ScreenSelection::takeKeyboard(size_t index, int attempt) {
    if (!env_.keyboard || index >= screens_.size()) return;
    const uint64_t window = env_.overlays->makeKey(index);
    if (env_.keyboard->grab(window)) return;
    if (attempt + 1 >= kKeyboardAttempts) {
        logEvent("capture", "keyboard grab failed", Diagnostics::Level::warning);
        return;
    }
    std::weak_ptr<ScreenSelection> weak = weak_from_this();
    keyboardTimer_ = env_.scheduler->schedule(kKeyboardRetry, [weak, index, attempt] {
        if (auto s = weak.lock(); s && s->isOpen()) s->takeKeyboard(index, attempt + 1);
    });
}

void ScreenSelection::finish(std::optional<Result> result) {
    if (finished_) return;
    finished_ = true;
    Completion completion = std::move(callback_);
    callback_ = nullptr;
    teardown();
    if (result) result->frozen = shownFrames_;
    if (completion) completion(std::move(result));
}

void ScreenSelection::teardown() {
    // First of all: whatever happens below, the keyboard is the user's again.
    if (env_.keyboard) env_.keyboard->release();
    for (auto* timer : {&cursorTimer_, &visibilityTimer_, &keyboardTimer_})
        if (*timer) {
            (*timer)->cancel();
            timer->reset();
        }
    for (auto& timer : pending_) timer->cancel();
    pending_.clear();
    if (detection_) detection_->cancel();
    closeToolbar();
    if (shown_) {
        env_.overlays->setCursor(SelectionCursor::arrow);
        env_.overlays->close();
        gActive = false;
    }
    screens_.clear();
    // The window system's copies (32 MB each at 3840 × 2160) go with the overlays.
    frozen_.clear();
    tile_.reset();
}

void ScreenSelection::complete(const Result& result) {
    if (!isOpen()) return;
    if (!adjust_) {
        finish(result);
        return;
    }
    if (const auto* window = result.windowValue())
        selectedWindow_ = *window;
    else
        selectedWindow_.reset();
    Rect r = SelectionGeometry::clamp(result.rect().standardized(), bounds_);
    // At least 50 × 50, growing to the right and downwards from the top-left corner.
    const double top = r.maxY();
    const double width = std::max(r.width(), kMinimum), height = std::max(r.height(), kMinimum);
    r = SelectionGeometry::clamp(Rect(r.minX(), top - height, width, height), bounds_);
    selection_ = r;
    selectingWindow_ = false;
    selectingDisplay_ = false;
    phase_ = PhaseState{};
    phase_.kind = Phase::adjusting;
    showToolbar();
    update();
}

// --- Mouse ---

void ScreenSelection::mouseDown(Point point, int clicks, uint32_t modifiers) {
    if (!isOpen()) return;
    auto keep = shared_from_this();
    if (pickColor_) {
        // The pointer cannot reach a new place without moving, which drops the arrow keys' steps:
        // a click after arrow keys picks the pixel they moved to.
        if (nudgeX_ == 0 && nudgeY_ == 0) pointer_ = point;
        pick();
        return;
    }
    pointer_ = point;
    modifiers_ = modifiers;
    if (phase_.kind == Phase::adjusting && selection_) {
        if (clicks > 1 && selection_->contains(point)) {
            doubleClick();
            return;
        }
        const Rect original = *selection_;
        PhaseState next;
        if (auto handle = SelectionGeometry::handle(point, original, SelectionGeometry::handleHitSize)) {
            next.kind = Phase::resizing;
            next.handle = *handle;
            next.original = original;
        } else if (original.contains(point)) {
            next.kind = Phase::moving;
            next.original = original;
            next.down = point;
        } else {
            next.kind = Phase::outside;
            next.down = point;
        }
        phase_ = next;
        if (toolbarShown_ && env_.toolbar) env_.toolbar->orderOut();
        update();
        return;
    }
    if (selectingDisplay_) {
        if (auto frame = screenFrameAt(point)) complete(Result::region(*frame));
    } else if (selectingWindow_) {
        if (auto window = windowUnder(point)) complete(Result::window(*window));
    } else if (adjust_ && fixedSize_) {
        selection_ = SelectionGeometry::fixed(*fixedSize_, point, bounds_);
        phase_ = PhaseState{};
        phase_.kind = Phase::adjusting;
        showToolbar();
    } else {
        selection_.reset();
        PhaseState next;
        std::optional<ScreenSource::Window> window;
        if (preferences_.autoDetectWindows) window = windowUnder(point);
        if (window) {
            next.kind = Phase::pending;
            next.down = point;
            next.window = window;
        } else {
            next.kind = Phase::dragging;
            next.anchor = point;
        }
        phase_ = next;
    }
    update();
}

void ScreenSelection::dragTo(Point point, uint32_t modifiers) {
    pointer_ = point;
    modifiers_ = modifiers;
    switch (phase_.kind) {
        case Phase::pending:
            if (distance(point, phase_.down) >= SelectionGeometry::clickSlop) {
                const Point down = phase_.down;
                phase_ = PhaseState{};
                phase_.kind = Phase::dragging;
                phase_.anchor = down;
                drag();
            }
            break;
        case Phase::dragging:
            drag();
            break;
        case Phase::moving:
            selectedWindow_.reset();
            selection_ = SelectionGeometry::clamp(
                phase_.original.offsetBy(point.x - phase_.down.x, point.y - phase_.down.y), bounds_);
            break;
        case Phase::resizing:
            selectedWindow_.reset();
            selection_ =
                SelectionGeometry::resize(phase_.original, phase_.handle, point, ratio_, kMinimum, bounds_);
            break;
        case Phase::outside:
            if (distance(point, phase_.down) >= SelectionGeometry::clickSlop) {
                selectedWindow_.reset();
                const Point down = phase_.down;
                phase_ = PhaseState{};
                phase_.kind = Phase::dragging;
                phase_.anchor = down;
                drag();
            }
            break;
        case Phase::idle:
        case Phase::adjusting:
            break;
    }
}

void ScreenSelection::mouseDragged(Point point, uint32_t modifiers) {
    if (!isOpen()) return;
    auto keep = shared_from_this();
    dragTo(point, modifiers);
    applyCursor();
    update();
}

void ScreenSelection::drag() {
    if (space_) {
        selection_ = SelectionGeometry::spaceMove(space_->rect, space_->pressedAt, pointer_);
        phase_.kind = Phase::dragging;
        phase_.anchor = Point{space_->anchor.x + (pointer_.x - space_->pressedAt.x),
                              space_->anchor.y + (pointer_.y - space_->pressedAt.y)};
        return;
    }
    const SelectionRatio ratio = adjust_ ? ratio_ : SelectionRatio::free;
    selection_ =
        SelectionGeometry::dragRect(phase_.anchor, pointer_, ratio, (modifiers_ & KeyCodes::shift) != 0,
                                    (modifiers_ & KeyCodes::option) != 0);
}

void ScreenSelection::mouseUp(Point point, uint32_t modifiers) {
    if (!isOpen()) return;
    auto keep = shared_from_this();
    dragTo(point, modifiers);
    switch (phase_.kind) {
        case Phase::pending: {
            const ScreenSource::Window window = *phase_.window;
            phase_ = PhaseState{};
            if (element_ && element_->contains(point))
                complete(Result::region(*element_));
            else
                complete(Result::window(window));
            break;
        }
        case Phase::dragging:
            space_.reset();
            if (selection_ && SelectionGeometry::isConfirmable(*selection_)) {
                complete(Result::region(*selection_));
                update();
                return;
            }
            selection_.reset();
            phase_ = PhaseState{};
            break;
        case Phase::moving:
        case Phase::resizing:
            phase_ = PhaseState{};
            phase_.kind = Phase::adjusting;
            showToolbar();
            update();
            return;
        case Phase::outside:
            finish(std::nullopt);
            return;
        case Phase::idle:
        case Phase::adjusting:
            break;
    }
    update();
}

void ScreenSelection::doubleClick() {
    if (!toolbar_) {
        finish(Result::region(*selection_));
        return;
    }
    if (!toolbar_->doubleClick) return;
    confirmWithToolbar(*toolbar_->doubleClick);
}

void ScreenSelection::mouseMoved(Point point) {
    if (!isOpen()) return;
    auto keep = shared_from_this();
    // Qt reports a move before a press wherever it last saw the pointer elsewhere: a "move" that
    // stays on the same display pixel keeps the arrow keys' steps.
    if (!samePixel(point, pointer_)) nudgeX_ = nudgeY_ = 0;
    pointer_ = point;
    applyCursor();
    if (detection_ && !pickColor_) detection_->queryElement();
    update();
}

void ScreenSelection::rightMouseDown() {
    if (!isOpen()) return;
    auto keep = shared_from_this();
    finish(std::nullopt);
}

// --- Keys ---

bool ScreenSelection::overlayKeyDown(const platform::KeyPress& key) {
    if (!isOpen()) return false;
    auto keep = shared_from_this();
    const uint32_t code = key.keyCode;
    const bool adjustingWithSelection = phase_.kind == Phase::adjusting && selection_.has_value();
    if (pickColor_) {
        if (code == KeyCodes::escape) {
            finish(std::nullopt);
            return true;
        }
        if (code == kLeft || code == kRight || code == kDown || code == kUp) {
            nudgeX_ += code == kLeft ? -1 : code == kRight ? 1 : 0;
            nudgeY_ += code == kUp ? -1 : code == kDown ? 1 : 0;
            update();
            return true;
        }
        return false;
    }

    if (code == KeyCodes::returnKey || code == kKeypadEnter) {
        if (adjustingWithSelection) {
            if (auto button = firstVisibleButton())
                confirmWithToolbar(button->action);
            else
                finish(Result::region(*selection_));
            return true;
        }
        if (phase_.kind == Phase::idle && allowsDisplay_) {
            selectingDisplay_ = !selectingDisplay_;
            selectingWindow_ = false;
            update();
            return true;
        }
        if (selectingWindow_) {
            if (auto window = windowUnder(pointer_)) complete(Result::window(*window));
            return true;
        }
        if (phase_.kind == Phase::idle && previousRegion_) {
            const Rect previous = *previousRegion_;
            if (std::any_of(displays_.begin(), displays_.end(),
                            [&](const ScreenSource::Display& d) { return d.frame.intersects(previous); }))
                complete(Result::region(previous));
            return true;
        }
    }
    if (code == KeyCodes::tab) {
        toggleWindowMode();
        return true;
    }
    if (code == KeyCodes::space && phase_.kind == Phase::dragging && selection_ && !space_) {
        space_ = SpaceMove{pointer_, *selection_, phase_.anchor};
        return true;
    }
    if (code == KeyCodes::escape) {
        finish(std::nullopt);
        return true;
    }
    if (code == kLeft || code == kRight || code == kDown || code == kUp) {
        if (adjustingWithSelection) {
            using Arrow = SelectionGeometry::Arrow;
            const Arrow arrow = code == kLeft    ? Arrow::left
                                : code == kRight ? Arrow::right
                                : code == kDown  ? Arrow::down
                                                 : Arrow::up;
            selectedWindow_.reset();
            selection_ = SelectionGeometry::nudge(*selection_, arrow, (key.modifiers & KeyCodes::shift) != 0,
                                                  (key.modifiers & KeyCodes::option) != 0, kMinimum, bounds_);
            positionToolbar();
            update();
        }
        return true;
    }
    const std::string typed = upper(key.characters);
    if (phase_.kind == Phase::adjusting && toolbar_ &&
        (key.modifiers & (KeyCodes::control | KeyCodes::option | KeyCodes::command)) == 0 && !typed.empty()) {
        for (const ToolbarButtonSetting& button : toolbar_->buttons) {
            if (!button.visible || button.letter.empty() || upper(button.letter) != typed) continue;
            if (selection_) confirmWithToolbar(button.action);
            return true;
        }
    }
    if (typed == "C" && zoom_ > 1 && freeOfModifiers(key.modifiers)) {
        copyColor();
        return true;
    }
    if (!typed.empty() && freeOfModifiers(key.modifiers) && typed == upper(preferences_.windowToggleKey)) {
        toggleWindowMode();
        return true;
    }
    return false;
}

void ScreenSelection::overlayKeyUp(const platform::KeyPress& key) {
    if (!isOpen()) return;
    if (key.keyCode == KeyCodes::space && space_) {
        space_.reset();
        update();
    }
}

void ScreenSelection::overlayFlagsChanged(uint32_t modifiers) {
    if (!isOpen()) return;
    modifiers_ = modifiers;
    if (phase_.kind == Phase::dragging) {
        drag();
        update();
    }
}

void ScreenSelection::toggleWindowMode() {
    if (!isOpen() || windows_.empty() || phase_.kind != Phase::idle) return;
    selectingWindow_ = !selectingWindow_;
    selectingDisplay_ = false;
    selection_.reset();
    applyCursor();
    update();
}

// --- Toolbar ---

std::optional<ToolbarButtonSetting> ScreenSelection::firstVisibleButton() const {
    if (!toolbar_) return std::nullopt;
    for (const ToolbarButtonSetting& button : toolbar_->buttons)
        if (button.visible) return button;
    return std::nullopt;
}

std::optional<ScreenSelection::Result> ScreenSelection::toolbarResult() const {
    if (!selection_) return std::nullopt;
    if (selectedWindow_ && selectedWindow_->rect == *selection_) return Result::window(*selectedWindow_);
    return Result::region(*selection_);
}

void ScreenSelection::confirmWithToolbar(ToolbarAction action) {
    auto result = toolbarResult();
    if (!result) return;
    result->frozen = shownFrames_;
    auto handler = toolbar_ ? toolbar_->handler : nullptr;
    finish(std::nullopt);
    if (handler) handler(*result, action);
}

void ScreenSelection::perform(ToolbarAction action) {
    if (!isOpen() || !selection_) return;
    auto keep = shared_from_this();
    confirmWithToolbar(action);
}

void ScreenSelection::choose(const SizeChoice& choice) {
    if (!isOpen()) return;
    auto keep = shared_from_this();
    std::optional<Size> saved;
    switch (choice.kind) {
        case SizeChoice::Kind::ratio:
            selectedWindow_.reset();
            ratio_ = choice.ratio;
            fixedSize_.reset();
            if (selection_ && !ratio_.isFree()) {
                const double value = ratio_.width / ratio_.height;
                const double height = std::max(selection_->width() / value, kMinimum);
                const Rect r(selection_->minX(), selection_->midY() - height / 2, value * height, height);
                selection_ = SelectionGeometry::clamp(r, bounds_);
            }
            break;
        case SizeChoice::Kind::fixed:
            selectedWindow_.reset();
            fixedSize_ = choice.fixed;
            if (fixedSize_ && selection_)
                selection_ = SelectionGeometry::fixed(*fixedSize_,
                                                      Point{selection_->midX(), selection_->midY()}, bounds_);
            break;
        case SizeChoice::Kind::flip:
            selectedWindow_.reset();
            ratio_ = ratio_.flipped();
            if (selection_) {
                const Rect s = *selection_;
                selection_ = SelectionGeometry::clamp(
                    Rect(s.midX() - s.height() / 2, s.midY() - s.width() / 2, s.height(), s.width()),
                    bounds_);
            }
            break;
        case SizeChoice::Kind::saveCurrent:
            if (selection_)
                saved = Size{double(rounded(selection_->width())), double(rounded(selection_->height()))};
            break;
    }
    // One locked read-change-write of the stored preferences: a settings window or another
    // session writing meanwhile keeps its fields.
    const SelectionRatio ratio = ratio_;
    const std::optional<Size> fixed = fixedSize_;
    const CapturePreferences stored = env_.updatePreferences([&](CapturePreferences& p) {
        p.lastRatio = ratio;
        p.lastFixedSize = fixed;
        if (saved) {
            auto& sizes = p.customSizes;
            sizes.erase(std::remove(sizes.begin(), sizes.end(), *saved), sizes.end());
            sizes.insert(sizes.begin(), *saved);
            if (sizes.size() > 8) sizes.resize(8);
        }
    });
    preferences_.customSizes = stored.customSizes;
    preferences_.lastRatio = ratio_;
    preferences_.lastFixedSize = fixedSize_;
    closeToolbar();
    showToolbar();
    update();
}

void ScreenSelection::showToolbar() {
    if (!toolbar_ || !env_.toolbar || !isOpen()) return;
    toolbarShown_ = true;
    env_.toolbar->show(*this);
}

void ScreenSelection::positionToolbar() {
    if (!toolbarShown_ || !env_.toolbar || !selection_) return;
    env_.toolbar->position(*selection_);
}

void ScreenSelection::closeToolbar() {
    if (!toolbarShown_ || !env_.toolbar) return;
    toolbarShown_ = false;
    env_.toolbar->close();
}

// --- Detection ---

std::optional<ScreenSource::Window> ScreenSelection::windowUnder(Point point) {
    if (!detection_) return std::nullopt;
    return detection_->windowUnder(point);
}

double ScreenSelection::primaryDisplayHeight() const {
    if (!displays_.empty()) return displays_.front().frame.height();
    if (!screens_.empty()) return screens_.front().frame.height();
    return 0;
}

void ScreenSelection::setDetectedElement(std::optional<Rect> element) {
    if (!isOpen()) return;
    element_ = element;
    update();
}

// --- Drawing ---

std::optional<size_t> ScreenSelection::screenIndexAt(Point point) const {
    for (size_t i = 0; i < screens_.size(); ++i)
        if (screens_[i].frame.contains(point)) return i;
    return std::nullopt;
}

std::optional<Rect> ScreenSelection::screenFrameAt(Point point) const {
    if (auto i = screenIndexAt(point)) return screens_[*i].frame;
    return std::nullopt;
}

double ScreenSelection::scaleAt(Point point) const {
    for (const auto& d : displays_)
        if (d.frame.contains(point)) return d.scale;
    return 1;
}

std::string ScreenSelection::sizeText(const Rect& rect) const {
    const double scale = preferences_.sizeInPixels ? scaleAt(pointer_) : 1;
    return std::to_string(rounded(rect.width() * scale)) + " × " +
           std::to_string(rounded(rect.height() * scale)) + (preferences_.sizeInPixels ? " px" : " pt");
}

std::string ScreenSelection::coordinateText() const {
    const Rect frame = screenFrameAt(pointer_).value_or(bounds_);
    const double scale = preferences_.sizeInPixels ? scaleAt(pointer_) : 1;
    const auto x = static_cast<long long>(std::floor((pointer_.x - frame.minX()) * scale));
    const auto y = static_cast<long long>(std::floor(scale * (frame.maxY() - pointer_.y)));
    return "X " + std::to_string(x) + "\nY " + std::to_string(y);
}

std::string ScreenSelection::guide() const {
    const std::string key = upper(preferences_.windowToggleKey);
    const std::string enterKey = KeyCodes::pcLabel(KeyCodes::returnKey, 0);
    if (selectingDisplay_)
        return std::string("클릭해 화면 전체 선택") + kJoin + enterKey + " 영역 선택으로" + kJoin + "Esc 취소";
    if (selectingWindow_)
        return std::string("클릭해 창 캡처") + kJoin + key + " 영역 선택" + kJoin + "Esc 취소";
    if (phase_.kind == Phase::moving || phase_.kind == Phase::resizing || phase_.kind == Phase::adjusting) {
        std::string action = "캡처";
        if (auto button = firstVisibleButton())
            action = std::string(ToolbarButtonSetting::title(button->action));
        return enterKey + " " + action + kJoin + "방향키 이동" + kJoin +
               KeyCodes::pcCombination(KeyCodes::option, "방향키") + " 크기" + kJoin + "Esc 취소";
    }
    std::string text = "끌어서 영역 선택";
    if (!windows_.empty()) text += kJoin + key + " 창 선택";
    if (allowsDisplay_)
        text += kJoin + enterKey + " 화면 전체";
    else if (previousRegion_)
        text += kJoin + enterKey + " 직전 영역";
    text += kJoin + KeyCodes::pcCombination(KeyCodes::command, "스크롤") + " 돋보기";
    text += std::string(kJoin) + "Esc 취소";
    return text;
}

OverlayState ScreenSelection::drawingState() {
    if (pickColor_) {
        // The frozen screen as it was: no dimming, no crosshair, the magnifier at the pixel.
        OverlayState state;
        state.dim = false;
        state.pointer = pointer_;
        state.guide = pickGuide();
        state.loupe = loupe();
        return state;
    }
    OverlayState state;
    state.dim = preferences_.showSelectionOverlay;
    state.pointer = pointer_;
    state.guide = guide();
    state.loupe = loupe();
    const bool magnifier = state.loupe.has_value();

    if (selectingDisplay_) {
        if (auto frame = screenFrameAt(pointer_)) {
            state.hole = *frame;
            state.border = frame->insetBy(2, 2);
            state.windowHighlight = true;
            state.label = std::string("화면 전체") + kJoin + "클릭해 선택";
            return state;
        }
    }
    if (selectingWindow_) {
        if (auto window = windowUnder(pointer_)) {
            state.hole = state.border = window->rect;
            state.windowHighlight = true;
            state.label = window->title + "\n" + sizeText(window->rect);
        } else {
            state.label = coordinateText();
        }
        return state;
    }
    if (!selection_) {
        std::optional<Rect> highlighted;
        if (phase_.kind == Phase::pending && phase_.window)
            highlighted = phase_.window->rect;
        else if (phase_.kind == Phase::idle && preferences_.autoDetectWindows)
            if (auto window = windowUnder(pointer_)) highlighted = window->rect;
        if (highlighted && element_ && element_->contains(pointer_)) highlighted = element_;
        if (highlighted) {
            state.hole = state.border = highlighted;
            state.windowHighlight = true;
        }
        state.crosshair = !magnifier;
        if (!magnifier) state.label = coordinateText();
        return state;
    }
    state.hole = state.border = selection_;
    state.handles = phase_.kind == Phase::moving || phase_.kind == Phase::resizing ||
                    phase_.kind == Phase::outside || phase_.kind == Phase::adjusting;
    state.dashed = state.handles && toolbar_.has_value();
    if (!magnifier) state.label = sizeText(*selection_);
    if (!state.dim) {
        updateTone(*selection_);
        state.film = FilmColor{white(tone_.film), opacity(tone_.film)};
    }
    return state;
}

void ScreenSelection::update() {
    if (!isOpen()) return;
    const OverlayState state = drawingState();
    for (size_t i = 0; i < screens_.size(); ++i) env_.overlays->render(i, state);
}

SelectionCursor ScreenSelection::cursor() const {
    if (selectingWindow_) return SelectionCursor::camera;
    if (phase_.kind == Phase::moving) return SelectionCursor::closedHand;
    if (phase_.kind == Phase::adjusting && selection_) {
        auto handle = SelectionGeometry::handle(pointer_, *selection_, SelectionGeometry::handleHitSize);
        if (!handle)
            return selection_->contains(pointer_) ? SelectionCursor::openHand : SelectionCursor::crosshair;
        switch (*handle) {
            case SelectionHandle::top:
            case SelectionHandle::bottom:
                return SelectionCursor::resizeUpDown;
            case SelectionHandle::left:
            case SelectionHandle::right:
                return SelectionCursor::resizeLeftRight;
            case SelectionHandle::topRight:
            case SelectionHandle::bottomLeft:
                return SelectionCursor::resizeNESW;
            case SelectionHandle::topLeft:
            case SelectionHandle::bottomRight:
                return SelectionCursor::resizeNWSE;
        }
    }
    return SelectionCursor::crosshair;
}

void ScreenSelection::applyCursor() {
    if (!isOpen()) return;
    env_.overlays->setCursor(cursor());
}

void ScreenSelection::scheduleVisibilityCheck() {
    std::weak_ptr<ScreenSelection> weak = weak_from_this();
    visibilityTimer_ = env_.scheduler->schedule(kVisibilityDelay, [weak] {
        if (auto s = weak.lock(); s && s->isOpen()) s->verifyVisibility();
    });
}

void ScreenSelection::verifyVisibility() {
    if (!isOpen() || visibilityChecks_ > 1) return;
    ++visibilityChecks_;
    bool found = false;
    for (size_t i = 0; i < screens_.size(); ++i) {
        if (env_.overlays->isOnScreen(i)) continue;
        found = true;
        if (visibilityChecks_ == 1) {
            env_.overlays->orderFront(i);
        } else if (env_.overlays->replace(i) && keyIndex_ == i && env_.keyboard) {
            // The keys went to the panel that was just closed.
            env_.keyboard->grab(env_.overlays->makeKey(i));
        }
    }
    if (!found) return;
    logEvent("capture", "overlay was not on screen, restored (" + std::to_string(visibilityChecks_) + ")",
             Diagnostics::Level::warning);
    update();
    scheduleVisibilityCheck();
}

// --- Magnifier ---

void ScreenSelection::scrolled(const SelectionScroll& scroll) {
    if (!isOpen() || !(scroll.modifiers & KeyCodes::command)) return;
    const bool precise = scroll.preciseDelta != 0;
    const double delta = precise ? scroll.preciseDelta : scroll.delta;
    if (delta == 0) return;
    double step = precise ? 0.2 : 1;
    if (preferences_.magnifierInverted != (delta < 0)) step = -step;
    double zoom = (step > 0 && zoom_ == 1) ? 2 : zoom_ + step;
    // Steps of 0.2 would gather binary rounding errors; the factor lives on a fine decimal grid.
    zoom = std::clamp(std::round(zoom * 1e6) / 1e6, 1.0, 20.0);
    if (zoom == zoom_) return;
    zoom_ = zoom;
    if (zoom_ > 1 && snapshots_.empty() && !loadingSnapshots_) {
        loadingSnapshots_ = true;
        ensureSnapshots();
    }
    update();
}

void ScreenSelection::ensureSnapshots() {
    std::weak_ptr<ScreenSelection> weak = weak_from_this();
    pending_.push_back(env_.scheduler->schedule(0, [weak] {
        auto s = weak.lock();
        if (!s) return;
        try {
            auto slices = s->env_.grabDisplays(s->displays_);
            if (s->isOpen()) {
                s->snapshots_ = std::move(slices);
                s->update();
            }
        } catch (const std::exception& error) {
            logEvent("capture", std::string("magnifier snapshot failed: ") + error.what(),
                     Diagnostics::Level::warning);
        }
        s->loadingSnapshots_ = false;
    }));
}

std::optional<ScreenSelection::PixelHit> ScreenSelection::pixel(Point point) const {
    // Pixel rows run down from a display's top edge, so a point on that edge (where the window
    // system puts the pointer over the top row) lies in the first row, and one on the bottom edge
    // below the last.
    auto at = [&](const Rect& bounds, double scale, double width,
                  double height) -> std::optional<std::pair<int, int>> {
        const double x = std::floor(scale * (point.x - bounds.minX()));
        const double y = std::floor(scale * (bounds.maxY() - point.y));
        if (!(x >= 0 && y >= 0 && x < width && y < height)) return std::nullopt;
        return std::pair{int(x), int(y)};
    };
    for (const CaptureSlice& slice : snapshots_)
        if (auto p = at(slice.bounds, slice.scale(), slice.image.width(), slice.image.height()))
            return PixelHit{&slice, p->first, p->second};
    for (size_t i = 0; i < frozen_.size(); ++i) {
        const ScreenSource::FrozenDisplay& display = frozen_[i];
        if (!display.screen) continue;
        const Size size = display.screen->size();
        if (auto p = at(display.frame, display.scale, size.width, size.height))
            return PixelHit{nullptr, p->first, p->second, int(i)};
    }
    return std::nullopt;
}

Size ScreenSelection::pixelSize(const PixelHit& hit) const {
    if (hit.slice) return hit.slice->image.pixelSize();
    if (hit.frozen >= 0 && size_t(hit.frozen) < frozen_.size())
        return frozen_[size_t(hit.frozen)].screen->size();
    return Size{0, 0};
}

Image ScreenSelection::pixels(const PixelHit& hit, const Rect& area) const {
    if (hit.slice) return hit.slice->image.cropped(area);
    if (hit.frozen < 0 || size_t(hit.frozen) >= frozen_.size()) return Image();
    const Size size = pixelSize(hit);
    const Rect wanted = area.intersection(Rect(0, 0, size.width, size.height));
    if (wanted.isNull() || wanted.isEmpty()) return Image();
    if (!tile_ || tile_->display != hit.frozen || !tile_->pixels.contains(wanted)) {
        // A block around the area, so that the next moves of the pointer read nothing.
        constexpr double kTile = 96;
        const Rect around(std::floor(wanted.midX() - kTile / 2), std::floor(wanted.midY() - kTile / 2), kTile,
                          kTile);
        const Rect block = around.unionWith(wanted).intersection(Rect(0, 0, size.width, size.height));
        try {
            tile_ = FrozenTile{hit.frozen, block, frozen_[size_t(hit.frozen)].screen->read(block)};
        } catch (const std::exception& error) {
            tile_.reset();
            logEvent("capture", std::string("frozen display unreadable: ") + error.what(),
                     Diagnostics::Level::warning);
            return Image();
        }
    }
    return tile_->image.cropped(wanted.offsetBy(-tile_->pixels.minX(), -tile_->pixels.minY()));
}

std::optional<PixelBGRA> ScreenSelection::color(const PixelHit& hit) const {
    const Image image = pixels(hit, Rect(hit.x, hit.y, 1, 1));
    if (image.isNull()) return std::nullopt;
    return image.pixel(0, 0);
}

std::optional<std::string> ScreenSelection::hex(Point point) const {
    auto hit = pixel(point);
    if (!hit) return std::nullopt;
    // Premultiplied, as the pixel lands in an sRGB bitmap; the grabs are sRGB already.
    const std::optional<PixelBGRA> colour = color(*hit);
    if (!colour) return std::nullopt;
    const PixelBGRA p = *colour;
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", p.r, p.g, p.b);
    return std::string(text);
}

bool ScreenSelection::samePixel(Point a, Point b) const {
    const auto p = pixel(a), q = pixel(b);
    return p && q && p->slice == q->slice && p->frozen == q->frozen && p->x == q->x && p->y == q->y;
}

Point ScreenSelection::pickPoint() const {
    if (nudgeX_ == 0 && nudgeY_ == 0) return pointer_;
    const double scale = std::max(1.0, scaleAt(pointer_));
    Point p{pointer_.x + nudgeX_ / scale, pointer_.y - nudgeY_ / scale};
    // Held on the displays: a step off the desktop stays on its last pixel.
    if (!bounds_.isNull() && !bounds_.isEmpty()) {
        p.x = std::clamp(p.x, bounds_.minX(), std::nextafter(bounds_.maxX(), bounds_.minX()));
        p.y = std::clamp(p.y, std::nextafter(bounds_.minY(), bounds_.maxY()), bounds_.maxY());
    }
    return p;
}

std::string ScreenSelection::pickGuide() const {
    return std::string("클릭해 색상 추출") + kJoin + "방향키 1픽셀 이동" + kJoin + "Esc 취소";
}

void ScreenSelection::pick() {
    const Point at = pickPoint();
    auto hit = pixel(at);
    if (!hit) return;  // between displays: nothing to read yet
    const std::optional<PixelBGRA> colour = color(*hit);
    if (!colour) return;
    Result result = Result::region(Rect(at.x, at.y, 0, 0));
    // The displays' pixels are taken as sRGB, as they are shown.
    result.color = colour;
    finish(std::move(result));
}

std::optional<OverlayLoupe> ScreenSelection::loupe() const {
    if (pickColor_) {
        const Point at = pickPoint();
        auto hit = pixel(at);
        if (!hit) return std::nullopt;
        OverlayLoupe loupe;
        loupe.size = kPickerSettings.diameter;
        loupe.across = kPickerSettings.cellsAcross();
        const int half = loupe.across / 2;
        const Size size = pixelSize(*hit);
        loupe.crop = Rect(double(hit->x - half), double(hit->y - half), loupe.across, loupe.across);
        const Rect visible = loupe.crop.intersection(Rect(0, 0, size.width, size.height));
        loupe.visible = visible.isNull() ? Rect() : visible;
        if (!visible.isEmpty()) loupe.image = pixels(*hit, visible);
        loupe.grid = kPickerSettings.showsGrid();
        loupe.hex = hex(at);
        loupe.hint = "클릭해 추출";
        const Rect frame = screenFrameAt(at).value_or(bounds_);
        loupe.coordinates = "X " + std::to_string(static_cast<long long>(std::floor(at.x - frame.minX()))) + "\nY " +
                            std::to_string(static_cast<long long>(std::floor(frame.maxY() - at.y)));
        return loupe;
    }
    if (!(zoom_ > 1)) return std::nullopt;
    auto hit = pixel(pointer_);
    if (!hit || !hit->slice) return std::nullopt;
    OverlayLoupe loupe;
    const int64_t stored = preferences_.magnifierSize;
    loupe.size = (stored == 128 || stored == 160 || stored == 200) ? double(stored) : 160;
    long long n = rounded(hit->slice->scale() * loupe.size / zoom_);
    if (n < 4) n = 3;
    const long long half = n / 2;
    loupe.across = int(n | 1);
    const Image& image = hit->slice->image;
    loupe.crop = Rect(double(hit->x - half), double(hit->y - half), loupe.across, loupe.across);
    const Rect visible = loupe.crop.intersection(Rect(0, 0, image.width(), image.height()));
    loupe.visible = visible.isNull() ? Rect() : visible;
    if (!visible.isEmpty()) loupe.image = image.cropped(visible);
    loupe.grid = zoom_ >= 6;
    if (preferences_.magnifierColorPanel) loupe.hex = hex(pointer_);
    loupe.hint = (copiedUntil_ && *copiedUntil_ > env_.clock->now()) ? "복사됨" : "C로 복사";
    loupe.coordinates = coordinateText();
    return loupe;
}

void ScreenSelection::copyColor() {
    if (!isOpen()) return;
    auto text = hex(pointer_);
    if (!text) return;
    env_.copyText(*text);
    copiedUntil_ = env_.clock->now().adding(kCopiedFor);
    update();
    std::weak_ptr<ScreenSelection> weak = weak_from_this();
    pending_.push_back(env_.scheduler->schedule(kCopiedRefresh, [weak] {
        if (auto s = weak.lock(); s && s->isOpen()) s->update();
    }));
}

void ScreenSelection::loadPreviews() {
    std::weak_ptr<ScreenSelection> weak = weak_from_this();
    for (const ScreenSource::Display& display : displays_) {
        pending_.push_back(env_.scheduler->schedule(0, [weak, display] {
            auto s = weak.lock();
            if (!s || !s->isOpen()) return;
            try {
                Image image = s->env_.preview(display, kPreviewPixels);
                if (!s->isOpen()) return;
                if (auto sampler = BackdropSampler::make(image, BackdropSampler::maxSide)) {
                    s->previews_.insert_or_assign(display.id, Preview{display.frame, std::move(*sampler)});
                    s->update();
                }
            } catch (const std::exception&) {
                // That display keeps the film it has.
            }
        }));
    }
}

void ScreenSelection::updateTone(const Rect& rect) {
    const Point centre{rect.midX(), rect.midY()};
    for (const auto& [id, preview] : previews_) {
        if (!preview.frame.contains(centre)) continue;
        const Rect visible = rect.intersection(preview.frame);
        if (visible.isEmpty()) return;
        const Size source = preview.sampler.sourceSize();
        const double sx = source.width / preview.frame.width(), sy = source.height / preview.frame.height();
        const Rect sample((visible.minX() - preview.frame.minX()) * sx,
                          (preview.frame.maxY() - visible.maxY()) * sy, visible.width() * sx,
                          visible.height() * sy);
        if (auto luminance = preview.sampler.averageLuminance(sample)) tone_.update(*luminance);
        return;
    }
}

}  // namespace capture::app
