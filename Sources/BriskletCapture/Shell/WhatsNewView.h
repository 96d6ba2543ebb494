#pragma once
// The content of the window shown after an update, built from its rows.

#include <QWidget>
#include <functional>

#include "BriskletCapture/Shell/WhatsNewContent.h"

namespace capture::app {

class WhatsNewView : public QWidget {
public:
    // `openKeyboardSettings` is the button under the desktop-conflict warning.
    WhatsNewView(WhatsNewContent content, std::function<void()> openKeyboardSettings,
                 QWidget* parent = nullptr);

    const WhatsNewContent& content() const { return content_; }

private:
    WhatsNewContent content_;
    std::function<void()> openKeyboardSettings_;
};

}  // namespace capture::app
