#include "BriskletCapture/Services/AppBus.h"

namespace capture::app {

AppBus::AppBus()
    : captured([](const MediaItem&) {}),
      showQuickAccess([](const MediaItem&) {}),
      pin([](const MediaItem&) {}),
      openEditor([](const std::vector<Url>&) {}),
      openVideoEditor([](const Url&) {}),
      record([](const MediaItem&) {}),
      upload([](const Url&, UploadCompletion done) {
          if (done) done(std::make_exception_ptr(BusError{}));
      }),
      recognizeText([](const Url&, TextCompletion done) {
          if (done) done(std::string());
      }),
      translateImage([](const Url&) {}),
      showTextResult(
          [](const std::string&, const std::vector<Url>&, const std::vector<TextRecognition::Code>&) {}),
      startCapture([](const std::string&) {}),
      startRecording([](const std::string&) {}),
      openSettings([](const std::optional<std::string>&) {}),
      notify([](const std::string&, const std::optional<std::string>&) {}),
      showProcessing([](const Uuid&, const std::string&, double) {}),
      endProcessing([](const Uuid&, const std::optional<MediaItem>&) {}),
      fileMoved([](const Url&, const Url&) {}),
      presentRadialMenu([](const std::vector<Url>&, const Point&) {}) {}

AppBus& AppBus::shared() {
    static AppBus* bus = new AppBus();  // lives for the process; slots may be called during exit
    return *bus;
}

}  // namespace capture::app
