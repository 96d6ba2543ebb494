#pragma once
// BriskletCapture/Services: services behind interfaces: bus, commands, shortcuts, sounds, alerts, windows.
// How subsystems reach each other's services without holding each other: one shared object of
// closure slots that the application delegate fills once at start-up. Until then every slot keeps
// a harmless default, so a call that arrives early is lost rather than queued.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/MediaItem.h"
#include "CaptureCore/Shared/Url.h"
#include "CaptureCore/Shared/Uuid.h"
#include "CaptureCore/Tools/TextRecognitionCode.h"

namespace capture::app {

class AppBus {
public:
    // The error of a service that is not wired (yet).
    struct BusError : std::exception {
        enum class Code { unavailable };
        Code code = Code::unavailable;
        const char* what() const noexcept override { return "이 기능을 아직 쓸 수 없어요."; }
        friend bool operator==(const BusError& a, const BusError& b) { return a.code == b.code; }
    };

    // An upload ends with the shareable link or the error it failed with.
    using UploadResult = std::variant<Url, std::exception_ptr>;
    using UploadCompletion = std::function<void(UploadResult)>;
    using TextCompletion = std::function<void(std::string)>;

    AppBus();
    AppBus(const AppBus&) = delete;
    AppBus& operator=(const AppBus&) = delete;

    static AppBus& shared();

    // The 18 slots, in order.
    std::function<void(const MediaItem&)> captured;
    std::function<void(const MediaItem&)> showQuickAccess;
    std::function<void(const MediaItem&)> pin;
    std::function<void(const std::vector<Url>&)> openEditor;
    std::function<void(const Url&)> openVideoEditor;
    std::function<void(const MediaItem&)> record;
    std::function<void(const Url&, UploadCompletion)> upload;
    std::function<void(const Url&, TextCompletion)> recognizeText;
    std::function<void(const Url&)> translateImage;
    std::function<void(const std::string& text, const std::vector<Url>& links,
                       const std::vector<TextRecognition::Code>& codes)>
        showTextResult;
    std::function<void(const std::string& commandId)> startCapture;
    std::function<void(const std::string& commandId)> startRecording;
    std::function<void(const std::optional<std::string>& pane)> openSettings;
    std::function<void(const std::string& title, const std::optional<std::string>& detail)> notify;
    std::function<void(const Uuid& job, const std::string& title, double progress)> showProcessing;
    std::function<void(const Uuid& job, const std::optional<MediaItem>& item)> endProcessing;
    std::function<void(const Url& from, const Url& to)> fileMoved;
    // Never wired: the radial menu is opened by the cards themselves.
    std::function<void(const std::vector<Url>& files, const Point& at)> presentRadialMenu;
};

}  // namespace capture::app
