#pragma once
// Every left or right button press on the whole display, wherever it lands, without grabbing
// the pointer: the history panel hides when the user clicks into another program. On X11 these
// are XInput2 raw button presses selected on the root window through a connection of our own,
// so no other client loses a click and our own event loop is not touched.
//
//   auto presses = std::make_shared<X11PointerPresses>();
//   presses->start([](const std::vector<unsigned long>& windows) { ... });
//
// Thread: main (the callback runs on the thread whose event loop reads the connection).

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;
class QSocketNotifier;

namespace capture::platform {

class PointerPresses {
public:
    // Gets the windows under the pointer at the press, from the root's child down to the
    // deepest; empty when the pointer was over the bare root.
    using Pressed = std::function<void(const std::vector<unsigned long>& windows)>;
    virtual ~PointerPresses() = default;
    // False when the display offers no way to watch (no X11, no XInput 2); nothing is watched.
    virtual bool start(Pressed pressed) = 0;
    virtual void stop() = 0;
    virtual bool watching() const = 0;
};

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
