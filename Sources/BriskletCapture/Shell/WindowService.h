#pragma once
// The windows the application delegate opens: editors, settings, onboarding, what's new, the
// problem-report offer and the result panels. Each opener brings an existing window of the same
// id to the front instead of opening a second one.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Editor/Imaging/CombineLayout.h"
#include "CaptureCore/Shared/Url.h"
#include "CaptureCore/Tools/ColorFormats.h"
#include "CaptureCore/Tools/TextRecognitionCode.h"

namespace capture::app {

class WindowService {
public:
    virtual ~WindowService() = default;

    virtual void openImageEditor(const std::vector<Url>& files) = 0;
    virtual void openVideoEditor(const Url& file) = 0;
    virtual void openSettings(const std::optional<std::string>& pane) = 0;
    virtual void showOnboarding() = 0;
    // The alert offering a problem report after an unexpected end of the previous run.
    virtual void offerReport() = 0;
    virtual void showWhatsNew(const std::string& version) = 0;
    virtual void showTextResult(const std::string& text, const std::vector<Url>& links,
                                const std::vector<TextRecognition::Code>& codes) = 0;
    // The translation panel over a recognised text (an empty text is ignored).
    virtual void translate(const std::string& text) = 0;
    // A new window "화면 색상" over a picked colour, every time.
    virtual void showColor(const ColRGB& colour) = 0;
    virtual bool hasVisibleWindows() const = 0;
    // Whether this build has the video editor and the translation panel; without them the tool
    // commands that end there say that the feature cannot be used yet.
    virtual bool hasVideoEditor() const { return false; }
    virtual bool hasTranslation() const { return false; }
    // The options window of image combining over the chosen files, entered under "combine" (a
    // later call replaces it); its confirmation closes it and hands the options to `combine`, its
    // cancel closes it. False, showing nothing, where this build has no such window.
    virtual bool openCombine(const std::vector<Url>& files, std::function<void(const CombineOptions&)> combine) {
        (void)files;
        (void)combine;
        return false;
    }
    // The list of every command with its key; false where this service has no such window.
    virtual bool showShortcutSheet() { return false; }

    // Set by the delegate. Quick access holds the cards of a file while an editor has it open
    // and releases them when that editor closes; closing the settings window ends a shortcut
    // recording that was in progress there.
    std::function<void(const Url&)> editorOpened = [](const Url&) {};
    std::function<void(const Url&)> editorClosed = [](const Url&) {};
    std::function<void()> settingsClosed = [] {};
    // The settings window's changes of the capture preferences (old, new), applied to the running
    // system, and its update button (unset while no updater is built: the button is not shown).
    std::function<void(const CapturePreferences& from, const CapturePreferences& to)> preferencesChanged =
        [](const CapturePreferences&, const CapturePreferences&) {};
    std::function<void()> checkForUpdates;
};

}  // namespace capture::app
