#pragma once
// Shows the application's notice panel: a title and an optional detail, briefly, on the pointer's
// screen, without taking focus. Every notice is logged once, by the presenter or the delegate.

#include <optional>
#include <string>

namespace capture::app {

class NoticePresenter {
public:
    virtual ~NoticePresenter() = default;
    virtual void show(const std::string& title, const std::optional<std::string>& detail) = 0;
    // A presenter that writes the "notice" log line itself spares the delegate a second one.
    virtual bool logsNotices() const { return false; }
};

}  // namespace capture::app
