#include "Platform/Camera/VideoDevices.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace capture::platform {

bool VideoDevices::isCapture(uint32_t capabilities, uint32_t deviceCaps) {
    uint32_t caps = (capabilities & V4L2_CAP_DEVICE_CAPS) ? deviceCaps : capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) != 0;
}

VideoDevices VideoDevices::scan(const std::string& folder) {
    VideoDevices result;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= 5 || name.compare(0, 5, "video") != 0) continue;
        if (!std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) continue;

        Node node;
        node.path = entry.path().string();
        // Read-write as the recorder opens it; non-blocking so a busy device never holds us.
        int fd = ::open(node.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == EACCES || errno == EPERM) node.kind = Node::Kind::unreadable;
            result.nodes.push_back(node);
            continue;
        }
        v4l2_capability caps{};
        int rc;
        do rc = ::ioctl(fd, VIDIOC_QUERYCAP, &caps);
        while (rc < 0 && errno == EINTR);
        ::close(fd);
        if (rc == 0) {
            node.card.assign(reinterpret_cast<const char*>(caps.card),
                             strnlen(reinterpret_cast<const char*>(caps.card), sizeof caps.card));
            if (isCapture(caps.capabilities, caps.device_caps)) node.kind = Node::Kind::capture;
        }
        result.nodes.push_back(node);
    }
    std::sort(result.nodes.begin(), result.nodes.end(),
              [](const Node& a, const Node& b) { return a.path < b.path; });
    return result;
}

int VideoDevices::captureCount() const {
    return static_cast<int>(std::count_if(nodes.begin(), nodes.end(),
                                          [](const Node& n) { return n.kind == Node::Kind::capture; }));
}

int VideoDevices::unreadableCount() const {
    return static_cast<int>(std::count_if(nodes.begin(), nodes.end(),
                                          [](const Node& n) { return n.kind == Node::Kind::unreadable; }));
}

}  // namespace capture::platform
