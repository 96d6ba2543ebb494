#pragma once
// Routes every quit that reaches the application object (QCoreApplication::quit(), a quit from
// the desktop) through the delegate's quit check instead of ending the event loop directly.

#include <QObject>
#include <memory>

namespace capture::app {

class AppDelegate;

class QuitRequests : public QObject {
public:
    explicit QuitRequests(std::weak_ptr<AppDelegate> delegate) : delegate_(std::move(delegate)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::weak_ptr<AppDelegate> delegate_;
};

}  // namespace capture::app
