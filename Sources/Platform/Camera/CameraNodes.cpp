#include "Platform/Camera/CameraNodes.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <thread>

#include "Platform/Camera/VideoDevices.h"

namespace capture::platform {

std::vector<CameraNode> CameraNodes::list(const std::string& deviceFolder, const std::string& byIdFolder) {
    namespace fs = std::filesystem;
    // Node path → by-id link; the first link in name order wins, so the choice is stable.
    std::map<std::string, std::string> links;
    std::error_code error;
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(byIdFolder, error)) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    for (const fs::path& link : names) {
        std::error_code e;
        if (!fs::is_symlink(fs::symlink_status(link, e))) continue;
        fs::path target = fs::canonical(link, e);
        if (e) continue;
        links.emplace(target.string(), link.string());
    }

    std::vector<CameraNode> result;
    for (const VideoDevices::Node& node : VideoDevices::scan(deviceFolder).nodes) {
        // A node this account may not open is still a camera: opening it later gives the
        // permission error that answers the access question.
        if (node.kind == VideoDevices::Node::Kind::other) continue;
        CameraNode camera;
        camera.path = node.path;
        std::error_code e;
        fs::path canonical = fs::canonical(node.path, e);
        auto link = links.find(e ? node.path : canonical.string());
        camera.id = link != links.end() ? link->second : node.path;
        camera.name = node.card.empty() ? fs::path(node.path).filename().string() : node.card;
        result.push_back(std::move(camera));
    }
    return result;
}

struct CameraNodeWatch::Thread {
    std::thread thread;
};

CameraNodeWatch::CameraNodeWatch(std::string deviceFolder, std::function<void()> onChange)
    : onChange_(std::move(onChange)), thread_(std::make_unique<Thread>()) {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (inotify_ < 0 || wake_ < 0) return;
    if (::inotify_add_watch(inotify_, deviceFolder.c_str(),
                            IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO) < 0)
        return;
    watching_ = true;
    thread_->thread = std::thread([this] { run(); });
}

CameraNodeWatch::~CameraNodeWatch() {
    if (thread_->thread.joinable()) {
        uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
        thread_->thread.join();
    }
    if (inotify_ >= 0) ::close(inotify_);
    if (wake_ >= 0) ::close(wake_);
}

void CameraNodeWatch::run() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        bool relevant = false;
        for (;;) {
            ssize_t n = ::read(inotify_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (char* p = buffer; p < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                if (event->len > 0 && std::string_view(event->name).substr(0, 5) == "video") relevant = true;
                p += sizeof(inotify_event) + event->len;
            }
        }
        if (!relevant) continue;
        // udev makes the node, then sets its group and mode, then its by-id link: wait for it to
        // settle so one plug-in is one change with the final permissions.
        pollfd wake{wake_, POLLIN, 0};
        if (::poll(&wake, 1, 300) > 0) return;
        while (::read(inotify_, buffer, sizeof buffer) > 0) {
        }
        onChange_();
    }
}

}  // namespace capture::platform
