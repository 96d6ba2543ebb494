// The desktop's handler started for an address: what it says goes to the log, never to the
// terminal the application runs in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "BriskletCapture/Services/UrlOpener.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Support/TempDir.h"

namespace {

int linesInTheLog(const std::string& needle) {
    capture::Diagnostics::shared().flush();
    int count = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(capture::Diagnostics::shared().folder(), ec)) {
        if (e.path().extension() != ".log") continue;
        std::ifstream in(e.path());
        std::string line;
        while (std::getline(in, line)) count += line.find(needle) != std::string::npos;
    }
    return count;
}

TEST(DesktopOpener, WhatTheHandlerSaysAndAMissingHandlerGoToTheLogNotTheTerminal) {
    capture::test::TempDir dir;
    const std::string tools = dir.file("bin"), none = dir.file("empty");
    std::filesystem::create_directories(tools);
    std::filesystem::create_directories(none);
    {
        std::ofstream script(tools + "/xdg-open");
        script << "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";
    }
    std::filesystem::permissions(tools + "/xdg-open", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";

    struct Case {
        const char* name;
        std::string path;
        std::string logged;
    } cases[] = {
        {"a handler that complains", tools + ":" + path, "xdg-open ended 3: xdg-open: no method available for opening"},
        {"no handler at all", none, "xdg-open could not start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = linesInTheLog(c.logged);
        setenv("PATH", c.path.c_str(), 1);
        const std::string caught = dir.file("stderr.txt");
        std::fflush(stderr);
        const int saved = ::dup(2);
        const int file = ::open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(file, 0);
        ::dup2(file, 2);
        capture::app::openWithDesktop(QUrl::fromLocalFile(QString::fromStdString(dir.path())));
        QElapsedTimer waited;
        waited.start();
        while (linesInTheLog(c.logged) == before && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        ::close(file);
        setenv("PATH", path.c_str(), 1);
        std::ifstream in(caught);
        const std::string terminal((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(terminal, "");
        EXPECT_EQ(linesInTheLog(c.logged), before + 1);
    }
}

}  // namespace
