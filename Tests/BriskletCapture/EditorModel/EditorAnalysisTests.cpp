// The editor's analysis tasks with this system's recognition: text on a rendered page is found,
// redacted and copied to the desktop's clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "BriskletCapture/Editor/EditorAnalysisServices.h"
#include "CaptureCore/EditorModel/EditorModelFixture.h"
#include "Platform/Qt/QtImage.h"
#include "Support/TextImages.h"

using namespace capture;

namespace {

struct EditorAnalysis : test::EditorModelFixture {
    app::AppBus bus;
    std::vector<std::pair<std::string, std::optional<std::string>>> notices;

    std::shared_ptr<EditorModel> openPage(const std::vector<std::string>& lines) {
        bus.notify = [this](const std::string& title, const std::optional<std::string>& detail) {
            notices.emplace_back(title, detail);
        };
        EditorModel::Services s = services();
        app::addAnalysisServices(s, &bus);
        const test::TextPage page{900, 200, 30, true, lines};
        return open(platform::fromQImage(test::renderTextPage(page)), std::move(s));
    }
};

}  // namespace

TEST_F(EditorAnalysis, AMailAddressOnThePageIsBlurredAndTheTextCopied) {
    std::string mail = "brisk";  // appended: GCC 12 warns falsely (-Warray-bounds) about "a" + "b"
    mail += "@";
    mail += "example.com";
    auto model = openPage({"연락처 " + mail, "Recognise the text"});
    drain();
    EXPECT_TRUE(model->canRemoveBackground());
    model->redact({EditorModel::RedactTarget::text});
    drain();
    ASSERT_EQ(model->doc().annotations.size(), 1u) << model->message();
    const Rect blur = model->doc().annotations[0].rect;
    // The address stands on the first line, right of the word before it (points from the bottom).
    EXPECT_GT(blur.minY(), 100);
    EXPECT_GT(blur.minX(), 100);

    model->extractText();
    drain();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "연락처 " + mail + "\nRecognise the text");
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().first, "글자를 복사했어요");
    EXPECT_EQ(notices.back().second, std::optional<std::string>("2줄"));
}
