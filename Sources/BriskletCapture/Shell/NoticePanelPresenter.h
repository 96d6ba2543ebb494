#pragma once
// The application's notices on screen: the notice panel, kept out of every screen grab while it
// is shown.

#include <memory>

#include "BriskletCapture/Shell/NoticePresenter.h"

namespace capture::app {

class NoticePanel;

class NoticePanelPresenter : public NoticePresenter {
public:
    NoticePanelPresenter();
    ~NoticePanelPresenter() override;
    // The panel logs every notice under "notice" itself.
    void show(const std::string& title, const std::optional<std::string>& detail) override;
    bool logsNotices() const override { return true; }

private:
    std::unique_ptr<NoticePanel> panel_;
};

}  // namespace capture::app
