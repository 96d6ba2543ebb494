#include "BriskletCapture/Shell/NoticePanelPresenter.h"

#include <QObject>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Shell/NoticePanel.h"

namespace capture::app {

NoticePanelPresenter::NoticePanelPresenter() : panel_(std::make_unique<NoticePanel>()) {
    QObject::connect(panel_.get(), &NoticePanel::windowShown,
                     [](WId window) { ChromeWindows::insert(static_cast<int64_t>(window)); });
    QObject::connect(panel_.get(), &NoticePanel::windowHidden,
                     [](WId window) { ChromeWindows::remove(static_cast<int64_t>(window)); });
}

NoticePanelPresenter::~NoticePanelPresenter() = default;

void NoticePanelPresenter::show(const std::string& title, const std::optional<std::string>& detail) {
    std::optional<QString> text;
    if (detail) text = QString::fromStdString(*detail);
    panel_->notify(QString::fromStdString(title), text);
}

}  // namespace capture::app
