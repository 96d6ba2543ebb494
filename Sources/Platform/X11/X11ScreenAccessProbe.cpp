#include "Platform/X11/X11ScreenAccessProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdlib>

namespace capture::platform {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Xlib's default handler ends the process on any protocol error; a refused grab must only be a "no".
std::atomic<bool> grabFailed{false};
int recordError(Display*, XErrorEvent*) {
    grabFailed = true;
    return 0;
}

}  // namespace

ScreenAccess X11ScreenAccessProbe::check() {
    const std::string display = environment("DISPLAY");
    if (display.empty()) {
        if (!environment("WAYLAND_DISPLAY").empty())
            return {
                false,
                "Wayland 세션에서는 화면을 캡처할 수 없어요. X11(Xorg) 세션으로 로그인하거나 XWayland를 켠 "
                "뒤 다시 실행해 주세요."};
        return {false, "X11 디스플레이가 없어요. 그래픽 세션 안에서 실행해 주세요."};
    }
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return {false, "X11 디스플레이 " + display + "에 연결할 수 없어요."};

    grabFailed = false;
    XErrorHandler previous = XSetErrorHandler(recordError);
    XImage* image = XGetImage(connection, DefaultRootWindow(connection), 0, 0, 1, 1, AllPlanes, ZPixmap);
    XSync(connection, False);
    XSetErrorHandler(previous);
    const bool readable = image != nullptr && !grabFailed;
    if (image) XDestroyImage(image);
    XCloseDisplay(connection);
    if (!readable) return {false, "X11 디스플레이 " + display + "의 화면 내용을 읽지 못했어요."};
    return {true, {}};
}

}  // namespace capture::platform
