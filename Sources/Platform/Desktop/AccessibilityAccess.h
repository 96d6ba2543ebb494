#pragma once
// Whether the desktop's accessibility bus (AT-SPI) is switched on: element detection reads the
// other applications' trees through it, and most toolkits publish them only while it is enabled.

#include <QDBusConnection>
#include <string>

namespace capture::platform {

struct AccessibilityAccess {
    bool enabled = false;
    // Korean, for the user: what is missing; empty when enabled.
    std::string reason;
};

class AccessibilityProbe {
public:
    virtual ~AccessibilityProbe() = default;
    virtual AccessibilityAccess check() = 0;
};

// Reads org.a11y.Status.IsEnabled of org.a11y.Bus on the given bus, waiting at most `timeoutMs`.
class AtSpiAccessibilityProbe : public AccessibilityProbe {
public:
    explicit AtSpiAccessibilityProbe(QDBusConnection connection = QDBusConnection::sessionBus(),
                                     int timeoutMs = 500)
        : connection_(std::move(connection)), timeoutMs_(timeoutMs) {}
    AccessibilityAccess check() override;

private:
    QDBusConnection connection_;
    int timeoutMs_;
};

}  // namespace capture::platform
