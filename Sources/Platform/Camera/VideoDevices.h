#pragma once
// The V4L2 video nodes a recording could take its camera from.

#include <cstdint>
#include <string>
#include <vector>

namespace capture::platform {

struct VideoDevices {
    struct Node {
        std::string path;
        std::string card;  // the driver's name of the device, when it could be asked
        enum class Kind { capture, other, unreadable } kind = Kind::other;
    };
    std::vector<Node> nodes;

    // Every character device named video<N> in `folder`, opened and asked for its capabilities.
    static VideoDevices scan(const std::string& folder = "/dev");

    // Whether a node with these capabilities delivers camera frames. A camera often has a second
    // node for metadata only; the capabilities of the node itself count, not those of the device.
    static bool isCapture(uint32_t capabilities, uint32_t deviceCaps);

    int captureCount() const;
    int unreadableCount() const;
};

}  // namespace capture::platform
