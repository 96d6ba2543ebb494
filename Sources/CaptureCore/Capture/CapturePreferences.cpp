#include "CaptureCore/Capture/CapturePreferences.h"

#include <algorithm>

namespace capture {

namespace {

struct ActionInfo {
    ToolbarButtonSetting::Action action;
    const char* raw;
    const char* title;
    const char* shortTitle;
    const char* symbol;
};

constexpr ActionInfo kActions[] = {
    {ToolbarButtonSetting::Action::screenshot, "screenshot", "스크린샷", "캡처", "camera"},
    {ToolbarButtonSetting::Action::copy, "copy", "복사", "복사", "doc.on.doc"},
    {ToolbarButtonSetting::Action::save, "save", "저장", "저장", "square.and.arrow.down"},
    {ToolbarButtonSetting::Action::pin, "pin", "고정", "고정", "pin"},
    {ToolbarButtonSetting::Action::edit, "edit", "화면에 바로 주석", "주석", "pencil.tip.crop.circle"},
    {ToolbarButtonSetting::Action::ocr, "ocr", "글자 인식", "글자", "text.viewfinder"},
    {ToolbarButtonSetting::Action::record, "record", "녹화", "녹화", "record.circle"},
    {ToolbarButtonSetting::Action::gif, "gif", "GIF", "GIF", "livephoto"},
    {ToolbarButtonSetting::Action::scroll, "scroll", "스크롤 캡처", "스크롤",
     "arrow.up.and.down.text.horizontal"},
    {ToolbarButtonSetting::Action::upload, "upload", "업로드", "업로드", "icloud.and.arrow.up"},
};

const ActionInfo& info(ToolbarButtonSetting::Action a) {
    return kActions[static_cast<size_t>(a)];
}

struct CardActionInfo {
    CardAction action;
    const char* raw;
    const char* title;
    const char* symbol;
};

constexpr CardActionInfo kCardActions[] = {
    {CardAction::copy, "copy", "복사", "doc.on.doc"},
    {CardAction::save, "save", "저장", "square.and.arrow.down"},
    {CardAction::close, "close", "닫기", "xmark"},
    {CardAction::delete_, "delete", "삭제", "trash"},
    {CardAction::edit, "edit", "편집", "pencil"},
    {CardAction::upload, "upload", "업로드", "icloud.and.arrow.up"},
    {CardAction::pin, "pin", "고정", "pin"},
    {CardAction::shrink, "shrink", "용량 줄이기", "arrow.down.right.and.arrow.up.left"},
    {CardAction::copyText, "copyText", "글자 복사", "text.viewfinder"},
    {CardAction::none, "none", "없음", "circle.dashed"},
};

const CardActionInfo& info(CardAction a) {
    return kCardActions[static_cast<size_t>(a)];
}

// Written for a double-click that runs nothing; never a raw value of an action.
constexpr const char* kNoDoubleClick = "none";

ToolbarButtonSetting::Action decodeAction(const Json& j) {
    return coding::decodeRaw<ToolbarButtonSetting::Action>(j, ToolbarButtonSetting::actionFromRaw);
}

CardAction decodeCardAction(const Json& j) {
    return coding::decodeRaw<CardAction>(j, CardActions::fromRaw);
}

CardAction requireCardAction(const Json& obj, const char* key) {
    coding::requireObject(obj);
    auto it = obj.find(key);
    if (it == obj.end()) throw DecodingError(std::string("missing key ") + key);
    return decodeCardAction(*it);
}

template <class T>
T backdropValue(const Json& obj, const char* key, T fallback) {
    return coding::lenient<T>(obj, key, fallback);
}

}  // namespace

// MARK: toolbar buttons

const std::array<ToolbarButtonSetting::Action, 10>& ToolbarButtonSetting::allActions() {
    static const std::array<Action, 10> all = [] {
        std::array<Action, 10> a{};
        for (size_t i = 0; i < a.size(); ++i) a[i] = kActions[i].action;
        return a;
    }();
    return all;
}

std::string_view ToolbarButtonSetting::rawValue(Action a) {
    return info(a).raw;
}
std::string_view ToolbarButtonSetting::title(Action a) {
    return info(a).title;
}
std::string_view ToolbarButtonSetting::shortTitle(Action a) {
    return info(a).shortTitle;
}
std::string_view ToolbarButtonSetting::symbol(Action a) {
    return info(a).symbol;
}

std::optional<ToolbarButtonSetting::Action> ToolbarButtonSetting::actionFromRaw(std::string_view raw) {
    for (const auto& entry : kActions)
        if (raw == entry.raw) return entry.action;
    return std::nullopt;
}

void to_json(Json& j, const ToolbarButtonSetting& b) {
    j = Json{{"action", std::string(ToolbarButtonSetting::rawValue(b.action))},
             {"visible", b.visible},
             {"letter", b.letter}};
}

void from_json(const Json& j, ToolbarButtonSetting& b) {
    coding::requireObject(j);
    auto it = j.find("action");
    if (it == j.end()) throw DecodingError("missing key action");
    b.action = decodeAction(*it);
    b.visible = coding::require<bool>(j, "visible");
    b.letter = coding::require<std::string>(j, "letter");
}

// MARK: card actions and slots

namespace CardActions {

const std::array<CardAction, 10>& all() {
    static const std::array<CardAction, 10> list = [] {
        std::array<CardAction, 10> a{};
        for (size_t i = 0; i < a.size(); ++i) a[i] = kCardActions[i].action;
        return a;
    }();
    return list;
}

std::string_view rawValue(CardAction a) {
    return info(a).raw;
}
std::string_view title(CardAction a) {
    return info(a).title;
}
std::string_view symbol(CardAction a) {
    return info(a).symbol;
}

std::optional<CardAction> fromRaw(std::string_view raw) {
    for (const auto& entry : kCardActions)
        if (raw == entry.raw) return entry.action;
    return std::nullopt;
}

}  // namespace CardActions

void to_json(Json& j, const CardSlots& s) {
    auto raw = [](CardAction a) { return std::string(CardActions::rawValue(a)); };
    j = Json{{"centerTop", raw(s.centerTop)},   {"centerBottom", raw(s.centerBottom)},
             {"topLeft", raw(s.topLeft)},       {"topRight", raw(s.topRight)},
             {"bottomLeft", raw(s.bottomLeft)}, {"bottomRight", raw(s.bottomRight)}};
}

void from_json(const Json& j, CardSlots& s) {
    s.centerTop = requireCardAction(j, "centerTop");
    s.centerBottom = requireCardAction(j, "centerBottom");
    s.topLeft = requireCardAction(j, "topLeft");
    s.topRight = requireCardAction(j, "topRight");
    s.bottomLeft = requireCardAction(j, "bottomLeft");
    s.bottomRight = requireCardAction(j, "bottomRight");
}




// MARK: capture preferences

const char* const CapturePreferences::kImageFormats[6] = {"png", "jpeg", "heic", "avif", "webp", "tiff"};

const SettingsBox<CapturePreferences>& CapturePreferences::box() {
    static const SettingsBox<CapturePreferences> shared(kDefaultsKey, CapturePreferences{});
    return shared;
}

SettingsBox<CapturePreferences> CapturePreferences::box(UserDefaults& defaults) {
    return SettingsBox<CapturePreferences>(kDefaultsKey, CapturePreferences{}, &defaults);
}

CapturePreferences CapturePreferences::update(const std::function<void(CapturePreferences&)>& change) {
    return box().update(change);
}

CapturePreferences CapturePreferences::update(UserDefaults& defaults,
                                              const std::function<void(CapturePreferences&)>& change) {
    return box(defaults).update(change);
}

std::vector<ToolbarButtonSetting> CapturePreferences::defaultToolbarButtons() {
    using A = ToolbarButtonSetting::Action;
    return {{A::screenshot, true, ""}, {A::copy, true, "C"},  {A::save, true, "S"},   {A::pin, true, "P"},
            {A::edit, true, "A"},      {A::ocr, true, "T"},   {A::record, true, "R"}, {A::gif, true, "G"},
            {A::scroll, true, "L"},    {A::upload, true, "U"}};
}

void to_json(Json& j, const CapturePreferences& p) {
    using coding::encode;
    j = Json::object();
    j["format"] = p.format;
    j["folder"] = encode(p.folder);
    if (p.folderBookmark) j["folderBookmark"] = coding::base64Encode(*p.folderBookmark);
    j["fileNameTemplate"] = p.fileNameTemplate;
    j["cursor"] = p.cursor;
    j["freeze"] = p.freeze;
    j["shadows"] = p.shadows;
    j["allDisplays"] = p.allDisplays;
    j["timer"] = p.timer;
    j["includeOwnApp"] = p.includeOwnApp;
    j["hideDesktopIcons"] = p.hideDesktopIcons;
    j["hideWidgets"] = p.hideWidgets;
    j["showSelectionOverlay"] = p.showSelectionOverlay;
    j["magnifierByDefault"] = p.magnifierByDefault;
    j["magnifierInverted"] = p.magnifierInverted;
    j["magnifierColorPanel"] = p.magnifierColorPanel;
    j["magnifierSize"] = p.magnifierSize;
    j["autoDetectWindows"] = p.autoDetectWindows;
    j["detectElements"] = p.detectElements;
    j["windowToggleKey"] = p.windowToggleKey;
    j["sizeInPixels"] = p.sizeInPixels;
    j["lastRatio"] = encode(p.lastRatio);
    coding::encodeIfPresent(j, "lastFixedSize", p.lastFixedSize);
    j["customSizes"] = encode(p.customSizes);
    j["toolbarForArea"] = p.toolbarForArea;
    j["toolbarButtons"] = encode(p.toolbarButtons);
    j["toolbarDoubleClick"] = p.toolbarDoubleClick
                                  ? std::string(ToolbarButtonSetting::rawValue(*p.toolbarDoubleClick))
                                  : std::string(kNoDoubleClick);
    j["windowBackdrop"] = encode(p.windowBackdrop);
    j["cutoutAutoCrop"] = p.cutoutAutoCrop;
    j["editorClipboard"] = p.editorClipboard;
    j["showCard"] = p.showCard;
    j["copy"] = p.copy;
    j["copyFileAlongsideImage"] = p.copyFileAlongsideImage;
    j["save"] = p.save;
    j["openEditor"] = p.openEditor;
    j["recordingCard"] = p.recordingCard;
    j["recordingCopy"] = p.recordingCopy;
    j["recordingSave"] = p.recordingSave;
    j["cardLifetime"] = p.cardLifetime;
    j["cardAutoClose"] = p.cardAutoClose;
    j["cardHoverPause"] = p.cardHoverPause;
    j["cardHideWhileEditing"] = p.cardHideWhileEditing;
    j["cardOnLeft"] = p.cardOnLeft;
    j["cardScale"] = coding::encodeDouble(p.cardScale);
    j["cardDrag"] = p.cardDrag;
    j["cardSwipe"] = p.cardSwipe;
    j["cardSwipeSensitivity"] = coding::encodeDouble(p.cardSwipeSensitivity);
    j["cardSlots"] = encode(p.cardSlots);
    j["revealAfterSave"] = p.revealAfterSave;
    j["pinGrowsWindow"] = p.pinGrowsWindow;
    j["ocrNotify"] = p.ocrNotify;
    j["ocrDetectLinks"] = p.ocrDetectLinks;
    j["ocrLanguages"] = encode(p.ocrLanguages);
    j["useShortcuts"] = p.useShortcuts;
    j["playSounds"] = p.playSounds;
    j["cardSounds"] = p.cardSounds;
    j["showMenuBarIcon"] = p.showMenuBarIcon;
    j["menuBarSymbol"] = p.menuBarSymbol;
    j["appearance"] = p.appearance;
    j["diagnostics"] = p.diagnostics;
    j["diagnosticsDays"] = p.diagnosticsDays;
    j["systemShortcutWarningShown"] = p.systemShortcutWarningShown;
    j["hiddenMenuItems"] = encode(p.hiddenMenuItems);
    j["menuOrder"] = encode(p.menuOrder);
}

void from_json(const Json& j, CapturePreferences& p) {
    using coding::require;
    coding::requireObject(j);

    p.format = "png";
    if (auto it = j.find("format"); it != j.end() && it->is_string()) {
        const std::string raw = it->get<std::string>();
        for (const char* known : CapturePreferences::kImageFormats)
            if (raw == known) p.format = raw;
    }
    p.folder = require<Url>(j, "folder");
    p.folderBookmark.reset();
    if (auto text = coding::optional<std::string>(j, "folderBookmark")) {
        auto bytes = coding::base64Decode(*text);
        if (!bytes) throw DecodingError("folderBookmark: not Base64");
        p.folderBookmark = std::move(*bytes);
    }
    p.fileNameTemplate = require<std::string>(j, "fileNameTemplate");
    p.cursor = require<bool>(j, "cursor");
    p.freeze = require<bool>(j, "freeze");
    p.shadows = require<bool>(j, "shadows");
    p.allDisplays = require<bool>(j, "allDisplays");
    p.timer = require<int64_t>(j, "timer");
    p.includeOwnApp = require<bool>(j, "includeOwnApp");
    p.hideDesktopIcons = require<bool>(j, "hideDesktopIcons");
    p.hideWidgets = require<bool>(j, "hideWidgets");
    p.showSelectionOverlay = require<bool>(j, "showSelectionOverlay");
    p.magnifierByDefault = require<bool>(j, "magnifierByDefault");
    p.magnifierInverted = require<bool>(j, "magnifierInverted");
    p.magnifierColorPanel = require<bool>(j, "magnifierColorPanel");
    p.magnifierSize = require<int64_t>(j, "magnifierSize");
    p.autoDetectWindows = require<bool>(j, "autoDetectWindows");
    p.detectElements = require<bool>(j, "detectElements");
    p.windowToggleKey = require<std::string>(j, "windowToggleKey");
    p.sizeInPixels = require<bool>(j, "sizeInPixels");
    p.lastRatio = require<SelectionRatio>(j, "lastRatio");
    p.lastFixedSize = coding::optional<Size>(j, "lastFixedSize");
    p.customSizes = require<std::vector<Size>>(j, "customSizes");
    p.toolbarForArea = require<bool>(j, "toolbarForArea");
    p.toolbarButtons = require<std::vector<ToolbarButtonSetting>>(j, "toolbarButtons");
    p.toolbarDoubleClick.reset();
    if (auto raw = coding::optional<std::string>(j, "toolbarDoubleClick"); raw && *raw != kNoDoubleClick) {
        p.toolbarDoubleClick = ToolbarButtonSetting::actionFromRaw(*raw);
        if (!p.toolbarDoubleClick) throw DecodingError("toolbarDoubleClick: unknown action " + *raw);
    }
    p.windowBackdrop = require<WindowBackdrop>(j, "windowBackdrop");
    p.cutoutAutoCrop = require<bool>(j, "cutoutAutoCrop");
    p.editorClipboard = require<std::string>(j, "editorClipboard");
    p.showCard = require<bool>(j, "showCard");
    p.copy = require<bool>(j, "copy");
    p.copyFileAlongsideImage = require<bool>(j, "copyFileAlongsideImage");
    p.save = require<bool>(j, "save");
    p.openEditor = require<bool>(j, "openEditor");
    p.recordingCard = require<bool>(j, "recordingCard");
    p.recordingCopy = require<bool>(j, "recordingCopy");
    p.recordingSave = require<bool>(j, "recordingSave");
    p.cardLifetime = require<int64_t>(j, "cardLifetime");
    p.cardAutoClose = require<bool>(j, "cardAutoClose");
    p.cardHoverPause = require<bool>(j, "cardHoverPause");
    p.cardHideWhileEditing = require<bool>(j, "cardHideWhileEditing");
    p.cardOnLeft = require<bool>(j, "cardOnLeft");
    p.cardScale = require<double>(j, "cardScale");
    p.cardDrag = require<bool>(j, "cardDrag");
    p.cardSwipe = require<bool>(j, "cardSwipe");
    p.cardSwipeSensitivity = require<double>(j, "cardSwipeSensitivity");
    p.cardSlots = require<CardSlots>(j, "cardSlots");
    p.revealAfterSave = require<bool>(j, "revealAfterSave");
    p.pinGrowsWindow = require<bool>(j, "pinGrowsWindow");
    p.ocrNotify = require<bool>(j, "ocrNotify");
    p.ocrDetectLinks = require<bool>(j, "ocrDetectLinks");
    p.ocrLanguages = require<std::vector<std::string>>(j, "ocrLanguages");
    p.useShortcuts = require<bool>(j, "useShortcuts");
    p.playSounds = require<bool>(j, "playSounds");
    p.cardSounds = require<bool>(j, "cardSounds");
    p.showMenuBarIcon = require<bool>(j, "showMenuBarIcon");
    p.menuBarSymbol = require<std::string>(j, "menuBarSymbol");
    p.appearance = require<std::string>(j, "appearance");
    p.diagnostics = require<bool>(j, "diagnostics");
    p.diagnosticsDays = require<int64_t>(j, "diagnosticsDays");
    p.systemShortcutWarningShown = require<bool>(j, "systemShortcutWarningShown");
    p.hiddenMenuItems = require<std::vector<std::string>>(j, "hiddenMenuItems");
    p.menuOrder = require<std::vector<std::string>>(j, "menuOrder");
}

}  // namespace capture
