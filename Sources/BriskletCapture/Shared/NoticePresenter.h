#pragma once
// Shows the application's notice panel: a title and an optional detail, briefly, on the pointer's
// screen, without taking focus. The delegate logs every notice before it is shown.

#include <optional>
#include <string>

namespace capture::app {

class NoticePresenter {
public:
    virtual ~NoticePresenter() = default;
    virtual void show(const std::string& title, const std::optional<std::string>& detail) = 0;
};

}  // namespace capture::app
