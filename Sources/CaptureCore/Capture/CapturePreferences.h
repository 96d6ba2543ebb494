#pragma once
// The one settings value of capturing, of what follows a capture, of the quick-access cards, of
// text recognition, of the status menu and of general behaviour, stored as one JSON object under
// "settings.capture". Every reader loads it afresh at each use; nothing caches it.
//
// Decoding is strict (every key required except the three optionals; lists accepted or refused
// whole) so the settings box's key-by-key repair decides what survives a bad value. Two places are
// lenient by design: the nested window backdrop (key by key) and the image format, kept here as
// its raw text until the format type is shared, which falls back to "png". A double-click action
// of "none" is written out explicitly so a repair can never turn it back into "copy". Nothing is
// clamped while decoding: readers clamp where they use a value.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/Capture/SelectionRatio.h"
#include "CaptureCore/Capture/WindowBackdrop.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Shared/Settings/SettingsBox.h"
#include "CaptureCore/Shared/Url.h"

namespace capture {

// One button of the selection toolbar.
struct ToolbarButtonSetting {
    enum class Action { screenshot, copy, save, pin, edit, ocr, record, gif, scroll, upload };
    static const std::array<Action, 10>& allActions();
    static std::string_view rawValue(Action action);
    static std::optional<Action> actionFromRaw(std::string_view raw);
    static std::string_view title(Action action);
    static std::string_view shortTitle(Action action);
    static std::string_view symbol(Action action);

    Action action = Action::screenshot;
    bool visible = true;
    std::string letter;  // the key that runs the action while the toolbar shows; empty: none

    std::string id() const { return std::string(rawValue(action)); }
    friend bool operator==(const ToolbarButtonSetting&, const ToolbarButtonSetting&) = default;
};

void to_json(Json& j, const ToolbarButtonSetting& b);
void from_json(const Json& j, ToolbarButtonSetting& b);

// What a card button does.
enum class CardAction { copy, save, close, delete_, edit, upload, pin, shrink, copyText, none };

namespace CardActions {
const std::array<CardAction, 10>& all();
std::string_view rawValue(CardAction action);
std::optional<CardAction> fromRaw(std::string_view raw);
std::string_view title(CardAction action);
std::string_view symbol(CardAction action);
}  // namespace CardActions

// The action of each button position on a card.
struct CardSlots {
    CardAction centerTop = CardAction::copy;
    CardAction centerBottom = CardAction::save;
    CardAction topLeft = CardAction::delete_;
    CardAction topRight = CardAction::close;
    CardAction bottomLeft = CardAction::edit;
    CardAction bottomRight = CardAction::pin;
    friend bool operator==(const CardSlots&, const CardSlots&) = default;
};

void to_json(Json& j, const CardSlots& s);
void from_json(const Json& j, CardSlots& s);

struct CapturePreferences {
    using ToolbarAction = ToolbarButtonSetting::Action;

    static constexpr const char* kDefaultsKey = "settings.capture";
    static const char* const kImageFormats[6];  // png, jpeg, heic, avif, webp, tiff

    // The shared box over the standard defaults store.
    static const SettingsBox<CapturePreferences>& box();
    // A box over another store (tests, tools).
    static SettingsBox<CapturePreferences> box(UserDefaults& defaults);
    // Every writer changes the preferences through here: the stored value is loaded, changed and
    // saved in one step, so a window holding an older copy never writes it back over a field that
    // another writer changed meanwhile. Returns the value saved.
    static CapturePreferences update(const std::function<void(CapturePreferences&)>& change);
    static CapturePreferences update(UserDefaults& defaults,
                                     const std::function<void(CapturePreferences&)>& change);

    static std::vector<ToolbarButtonSetting> defaultToolbarButtons();

    std::string format = "png";  // raw value of the image format
    Url folder = AppFolders::defaultCaptures();
    std::optional<std::vector<uint8_t>> folderBookmark;
    std::string fileNameTemplate;
    bool cursor = false;
    bool freeze = false;
    bool shadows = true;
    bool allDisplays = false;
    int64_t timer = 3;
    bool includeOwnApp = false;
    bool hideDesktopIcons = false;
    bool hideWidgets = false;
    bool showSelectionOverlay = true;
    bool magnifierByDefault = false;
    bool magnifierInverted = false;
    bool magnifierColorPanel = true;
    int64_t magnifierSize = 160;
    bool autoDetectWindows = false;
    bool detectElements = false;
    std::string windowToggleKey = "A";
    bool sizeInPixels = false;
    SelectionRatio lastRatio = SelectionRatio::free;
    std::optional<Size> lastFixedSize;
    std::vector<Size> customSizes;
    bool toolbarForArea = false;
    std::vector<ToolbarButtonSetting> toolbarButtons = defaultToolbarButtons();
    std::optional<ToolbarAction> toolbarDoubleClick = ToolbarAction::copy;  // none: no action
    WindowBackdrop windowBackdrop;
    bool cutoutAutoCrop = true;
    std::string editorClipboard = "ask";
    bool showCard = true;
    bool copy = true;
    bool copyFileAlongsideImage = true;
    bool save = true;
    bool openEditor = false;
    bool recordingCard = true;
    bool recordingCopy = true;
    bool recordingSave = true;
    int64_t cardLifetime = 10;
    bool cardAutoClose = true;
    bool cardHoverPause = true;
    bool cardHideWhileEditing = true;
    bool cardOnLeft = false;
    double cardScale = 1.0;
    bool cardDrag = true;
    bool cardSwipe = true;
    double cardSwipeSensitivity = 1.0;
    CardSlots cardSlots;
    bool revealAfterSave = true;
    bool pinGrowsWindow = false;
    bool ocrNotify = true;
    bool ocrDetectLinks = true;
    std::vector<std::string> ocrLanguages;
    bool useShortcuts = true;
    bool playSounds = true;
    bool cardSounds = true;
    bool showMenuBarIcon = true;
    std::string menuBarSymbol = "camera.viewfinder";
    std::string appearance = "system";
    bool diagnostics = true;
    int64_t diagnosticsDays = 3;
    bool systemShortcutWarningShown = false;
    std::vector<std::string> hiddenMenuItems;
    std::vector<std::string> menuOrder;

    friend bool operator==(const CapturePreferences&, const CapturePreferences&) = default;
};

void to_json(Json& j, const CapturePreferences& p);
void from_json(const Json& j, CapturePreferences& p);

}  // namespace capture
