#pragma once
// A grey picture handed to the real `brisklet-capture` on the test's X server, the editor window it
// opens, and the same editor laid out in this process at that window's size (never mapped), so a
// test finds where a control stands from the layout rather than from fixed numbers.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QApplication>

#include <memory>
#include <optional>
#include <string>

#include "BriskletCapture/Editor/ImageEditorView.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/X11User.h"
#include "Support/X11Windows.h"

namespace capture::test {

class X11RealEditorTest : public ::testing::Test {
protected:
    static Image grey(int width, int height) {
        ImageBuffer buffer(width, height);
        buffer.fill({128, 128, 128, 255});
        return Image(std::move(buffer));
    }

    std::string log() const { return h.log() + h.output(); }

    // Writes shot.png, starts the binary on it and waits until its editor window has settled;
    // then lays out `mirror` at that window's size.
    void openPicture(int width, int height) { openPicture(grey(width, height)); }
    void openPicture(const Image& image) {
        picture = dir.file("shot.png");
        ASSERT_FALSE(writeFileAtomically(picture, PngCodec::encode(image, PngCodec::Options{})));
        binary = std::make_unique<Process>(std::vector<std::string>{picture}, dir.path(), h.env,
                                           dir.file("app.txt"));
        ASSERT_GT(binary->pid(), 0);
        ::Display* d = user.display();
        ASSERT_TRUE(waitForEvents(
            [&] { return bool(editor = findWindow(d, DefaultRootWindow(d), "shot.png")); }, 20000))
            << "no editor window: " << log();
        settleEvents(800);
        editor = findWindow(d, DefaultRootWindow(d), "shot.png");
        ASSERT_TRUE(editor);
        mirror = std::make_unique<app::ImageEditorView>(
            Url::fileURL(picture), image, [](const MediaItem&) {}, [] {},
            app::ImageEditorView::standardOptions());
        mirror->setAttribute(Qt::WA_DontShowOnScreen);
        mirror->resize(editor->width, editor->height);
        mirror->show();
    }

    AppHome h{R"({"app.onboardingDone":true})"};
    TempDir& dir = h.dir;
    std::string picture;
    std::unique_ptr<Process> binary;
    X11User user{40};
    std::optional<FoundWindow> editor;
    std::unique_ptr<app::ImageEditorView> mirror;
};

}  // namespace capture::test
