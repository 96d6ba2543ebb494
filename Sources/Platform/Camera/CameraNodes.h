#pragma once
// The cameras of the machine as a recording's camera list: the V4L2 nodes that capture video, each
// named by its stable link under /dev/v4l/by-id (which survives replugging and reboots, where
// /dev/videoN does not) or by its node path when it has none. A watch on /dev reports nodes coming
// and going.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace capture::platform {

struct CameraNode {
    std::string id;    // the by-id link, or the node path
    std::string path;  // the node itself
    std::string name;  // the driver's name of the device, or the node's file name

    friend bool operator==(const CameraNode&, const CameraNode&) = default;
};

struct CameraNodes {
    // The capture nodes in `deviceFolder`, in path order, with their ids from `byIdFolder`.
    static std::vector<CameraNode> list(const std::string& deviceFolder = "/dev",
                                        const std::string& byIdFolder = "/dev/v4l/by-id");
};

// Calls `onChange` on a thread of its own, shortly after a video node appears, goes or changes its
// permissions in `deviceFolder`. Thread: the constructor and destructor on any one thread; the
// destructor waits for a running call to finish.
class CameraNodeWatch {
public:
    CameraNodeWatch(std::string deviceFolder, std::function<void()> onChange);
    ~CameraNodeWatch();
    CameraNodeWatch(const CameraNodeWatch&) = delete;
    CameraNodeWatch& operator=(const CameraNodeWatch&) = delete;
    bool watching() const { return watching_; }

private:
    void run();
    std::function<void()> onChange_;
    int inotify_ = -1;
    int wake_ = -1;
    bool watching_ = false;
    struct Thread;
    std::unique_ptr<Thread> thread_;
};

}  // namespace capture::platform
