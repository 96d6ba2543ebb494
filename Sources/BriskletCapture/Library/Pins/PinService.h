#pragma once
// What the card dock needs of the pinned windows: pinning an image (growing out of a card when
// given its screen rectangle), counting and closing them, and following a file that moved.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/MediaItem.h"
#include "CaptureCore/Shared/Url.h"

namespace capture::app {

class PinService {
public:
    virtual ~PinService() = default;
    virtual void pin(const MediaItem& item, const std::optional<Rect>& from) = 0;
    virtual size_t count() const = 0;
    virtual void closeAll() = 0;
    // Every open pin showing `from` shows `to` from now on.
    virtual void fileMoved(const Url& from, const Url& to) = 0;
};

// Until pinned windows exist: pinning says so through the shell's notice and nothing is open.
class UnavailablePins : public PinService {
public:
    static constexpr const char* notice = "이 기능을 아직 쓸 수 없어요.";
    explicit UnavailablePins(std::function<void(const std::string&, const std::optional<std::string>&)> notify)
        : notify_(std::move(notify)) {}
    void pin(const MediaItem&, const std::optional<Rect>&) override {
        if (notify_) notify_(notice, std::string("고정"));
    }
    size_t count() const override { return 0; }
    void closeAll() override {}
    void fileMoved(const Url&, const Url&) override {}

private:
    std::function<void(const std::string&, const std::optional<std::string>&)> notify_;
};

}  // namespace capture::app
