#pragma once
// BriskletCapture/Library/Pins: pinned pictures.
// The pinned pictures: one floating window per media item, opened from the card dock, the capture
// toolbar, the editor or the history (through the bus), closed one by one or all together from
// the status menu. Pinning an item that is already pinned only brings its window forward.
//
//   auto pins = PinController::create(services);
//   pins->pin(item, cardRectangle);   // grows out of the card
//
// Thread: main.

#include <QPointer>
#include <map>
#include <memory>

#include "BriskletCapture/Library/Pins/PinService.h"
#include "BriskletCapture/Library/Pins/PinServices.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture::app {

class PinWindow;

class PinController : public PinService, public std::enable_shared_from_this<PinController> {
public:
    static constexpr const char* unreadableNotice = "고정할 이미지를 열지 못했어요";

    static std::shared_ptr<PinController> create(PinServices services);
    ~PinController() override;
    PinController(const PinController&) = delete;
    PinController& operator=(const PinController&) = delete;

    void pin(const MediaItem& item, const std::optional<Rect>& from) override;
    size_t count() const override { return windows_.size(); }
    void closeAll() override;
    void fileMoved(const Url& from, const Url& to) override;

    PinWindow* window(const Uuid& item) const;

private:
    explicit PinController(PinServices services);
    std::shared_ptr<PinServices> services_;
    std::map<Uuid, QPointer<PinWindow>> windows_;
};

}  // namespace capture::app
