#include "Platform/Camera/V4L2Camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "CaptureCore/Recording/CaptureDevices.h"

namespace capture::platform {

namespace {

int xioctl(int fd, unsigned long request, void* argument) {
    int rc;
    do rc = ::ioctl(fd, request, argument);
    while (rc < 0 && errno == EINTR);
    return rc;
}

[[noreturn]] void throwErrno(const std::string& what, int code) {
    throw CaptureDeviceFailure(what + ": " + std::strerror(code), code == EACCES || code == EPERM);
}

class V4L2Stream : public CameraStream {
public:
    V4L2Stream(int fd, CameraRawFrame shape, CameraBackend::Handlers handlers)
        : fd_(fd), shape_(shape), handlers_(std::move(handlers)) {}

    void start() {
        v4l2_requestbuffers request{};
        request.count = 4;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (xioctl(fd_, VIDIOC_REQBUFS, &request) < 0) throwErrno("VIDIOC_REQBUFS", errno);
        if (request.count < 2) throw CaptureDeviceFailure("the camera gave too few buffers", false);
        for (uint32_t i = 0; i < request.count; ++i) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (xioctl(fd_, VIDIOC_QUERYBUF, &buffer) < 0) throwErrno("VIDIOC_QUERYBUF", errno);
            void* memory =
                ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
            if (memory == MAP_FAILED) throwErrno("mmap", errno);
            mapped_.push_back({memory, buffer.length});
            if (xioctl(fd_, VIDIOC_QBUF, &buffer) < 0) throwErrno("VIDIOC_QBUF", errno);
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd_, VIDIOC_STREAMON, &type) < 0) throwErrno("VIDIOC_STREAMON", errno);
        streaming_ = true;
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake_ < 0) throwErrno("eventfd", errno);
        thread_ = std::thread([this] { run(); });
    }

    ~V4L2Stream() override {
        if (thread_.joinable()) {
            uint64_t one = 1;
            (void)!::write(wake_, &one, sizeof one);
            thread_.join();
        }
        if (streaming_) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            xioctl(fd_, VIDIOC_STREAMOFF, &type);
        }
        for (const Mapping& m : mapped_) ::munmap(m.memory, m.length);
        if (wake_ >= 0) ::close(wake_);
        ::close(fd_);
    }

private:
    struct Mapping {
        void* memory;
        size_t length;
    };

    void end(const std::string& reason) {
        if (handlers_.onEnded) handlers_.onEnded(reason);
    }

    void run() {
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
            // A camera that sends nothing for five seconds has stopped (some drivers never report
            // an unplug through poll).
            int ready = ::poll(fds, 2, 5000);
            if (ready < 0 && errno == EINTR) continue;
            if (fds[1].revents) return;
            if (ready == 0) return end("the camera stopped sending frames");
            if (ready < 0 || (fds[0].revents & (POLLERR | POLLHUP))) {
                if (!(fds[0].revents & POLLIN)) return end("the camera was disconnected");
            }
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (xioctl(fd_, VIDIOC_DQBUF, &buffer) < 0) {
                if (errno == EAGAIN) continue;
                return end(errno == ENODEV ? "the camera was disconnected"
                                           : std::string(std::strerror(errno)));
            }
            if (buffer.index < mapped_.size() && !(buffer.flags & V4L2_BUF_FLAG_ERROR) &&
                buffer.bytesused > 0) {
                CameraRawFrame frame = shape_;
                frame.data = static_cast<const uint8_t*>(mapped_[buffer.index].memory);
                frame.size = std::min<size_t>(buffer.bytesused, mapped_[buffer.index].length);
                if (handlers_.onFrame) handlers_.onFrame(frame);
            }
            if (xioctl(fd_, VIDIOC_QBUF, &buffer) < 0)
                return end(errno == ENODEV ? "the camera was disconnected"
                                           : std::string(std::strerror(errno)));
        }
    }

    int fd_;
    int wake_ = -1;
    CameraRawFrame shape_;
    CameraBackend::Handlers handlers_;
    std::vector<Mapping> mapped_;
    bool streaming_ = false;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<CameraStream> V4L2CameraBackend::open(const std::string& path, Handlers handlers) {
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throwErrno(path, errno);
    struct Closer {
        int fd;
        bool keep = false;
        ~Closer() {
            if (!keep) ::close(fd);
        }
    } closer{fd};

    v4l2_capability caps{};
    if (xioctl(fd, VIDIOC_QUERYCAP, &caps) < 0) throwErrno("VIDIOC_QUERYCAP", errno);
    const uint32_t nodeCaps =
        (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!(nodeCaps & V4L2_CAP_VIDEO_CAPTURE) || !(nodeCaps & V4L2_CAP_STREAMING))
        throw CaptureDeviceError(CaptureDeviceError::noCamera);

    bool mjpeg = false, yuyv = false;
    for (uint32_t i = 0;; ++i) {
        v4l2_fmtdesc description{};
        description.index = i;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd, VIDIOC_ENUM_FMT, &description) < 0) break;
        mjpeg |=
            description.pixelformat == V4L2_PIX_FMT_MJPEG || description.pixelformat == V4L2_PIX_FMT_JPEG;
        yuyv |= description.pixelformat == V4L2_PIX_FMT_YUYV;
    }
    if (!mjpeg && !yuyv) throw CaptureDeviceError(CaptureDeviceError::noCamera);

    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = 1280;
    format.fmt.pix.height = 720;
    format.fmt.pix.pixelformat = mjpeg ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    // The driver answers with the nearest size it has.
    if (xioctl(fd, VIDIOC_S_FMT, &format) < 0) throwErrno("VIDIOC_S_FMT", errno);
    CameraRawFrame shape;
    const uint32_t chosen = format.fmt.pix.pixelformat;
    if (chosen == V4L2_PIX_FMT_YUYV)
        shape.format = CameraPixelFormat::yuyv;
    else if (chosen == V4L2_PIX_FMT_MJPEG || chosen == V4L2_PIX_FMT_JPEG)
        shape.format = CameraPixelFormat::mjpeg;
    else
        throw CaptureDeviceError(CaptureDeviceError::noCamera);
    shape.width = int(format.fmt.pix.width);
    shape.height = int(format.fmt.pix.height);
    shape.bytesPerRow =
        int(format.fmt.pix.bytesperline ? format.fmt.pix.bytesperline : format.fmt.pix.width * 2);

    v4l2_streamparm rate{};
    rate.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    rate.parm.capture.timeperframe = {1, 30};
    xioctl(fd, VIDIOC_S_PARM, &rate);  // a camera without a rate setting runs at its own

    auto stream = std::make_unique<V4L2Stream>(fd, shape, std::move(handlers));
    closer.keep = true;  // the stream closes it now
    stream->start();
    return stream;
}

}  // namespace capture::platform
