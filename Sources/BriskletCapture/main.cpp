#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "BriskletCapture/Tools/CommandLine.h"
#include "Platform/Display.h"
#include "Platform/ScreenAccess.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--cli") {
        std::vector<std::string> rest(argv + 2, argv + argc);
        return capture::app::CommandLine::run(rest, std::cout, std::cerr);
    }
    // Asked by a running instance: could a fresh process read the screen?
    if (argc >= 2 && std::string(argv[1]) == "--check-screen")
        return capture::platform::X11ScreenAccessProbe().check().allowed ? 0 : 1;
    if (!capture::platform::x11DisplayAvailable()) {
        std::string name = capture::platform::displayName();
        if (name.empty())
            std::cerr << "브리스클릿 캡처를 시작하지 못했어요: X11 디스플레이가 없어요 (DISPLAY가 설정되지 않았어요).\n";
        else
            std::cerr << "브리스클릿 캡처를 시작하지 못했어요: X11 디스플레이 " << name << "에 연결할 수 없어요.\n";
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Brisklet Capture");
    QApplication::setQuitOnLastWindowClosed(false);
    return app.exec();
}
