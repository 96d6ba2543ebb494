#pragma once
// The pointer presses on X11: XInput2 raw button presses selected on the root window through a
// connection of our own, so no other client loses a click and our own event loop is not touched.
// Thread: main (the callback runs on the thread whose event loop reads the connection).

#include <QObject>
#include <string>
#include <vector>

#include "Platform/PointerPresses.h"

struct _XDisplay;
class QSocketNotifier;

namespace capture::platform {

class X11PointerPresses : public QObject, public PointerPresses {
public:
    // `display` empty: $DISPLAY.
    explicit X11PointerPresses(std::string display = {});
    ~X11PointerPresses() override;

    bool start(Pressed pressed) override;
    void stop() override;
    bool watching() const override { return display_ != nullptr; }

private:
    void read();
    std::vector<unsigned long> windowsUnderPointer() const;

    std::string name_;
    _XDisplay* display_ = nullptr;
    int opcode_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    Pressed pressed_;
};

}  // namespace capture::platform
