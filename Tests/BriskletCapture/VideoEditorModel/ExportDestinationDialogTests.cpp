// The export-as chooser with its real dialogs, answered by a script as they open: the folder it
// opens in is made and the chosen file looked for on the background executor (a manual one
// here, drained by the test), never on the main thread, and the dialog's choices come out as
// they did.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Video/VideoEditorModel.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "Platform/Qt/QtMainExecutor.h"
#include "Support/EventLoopWait.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;
namespace fs = std::filesystem;

namespace {

// Answers the modal windows as they come up, one scripted step each, in order. A window that a
// step left open (its check failed) or that no step expected is rejected, so that a fault fails
// the test instead of leaving it in the dialog's loop.
class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;
    explicit ModalScript(std::vector<Step> steps) : steps_(std::move(steps)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // A step may wait in a nested loop, where this timer fires again on the same window.
            if (inStep_) return;
            QPointer<QWidget> modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            inStep_ = true;
            if (next_ < steps_.size()) steps_[next_++](modal);
            else ++unexpected_;
            inStep_ = false;
            if (auto* dialog = qobject_cast<QDialog*>(modal.data()); dialog && dialog->isVisible()) dialog->done(0);
        });
        timer_.start(20);
    }
    size_t taken() const { return next_; }
    size_t unexpected() const { return unexpected_; }

private:
    size_t unexpected_ = 0;
    bool inStep_ = false;
    QTimer timer_;
    std::vector<Step> steps_;
    size_t next_ = 0;
};

}  // namespace

TEST(ExportDestinationDialog, TheDiskIsAskedOnTheBackgroundAndTheChoicesStayTheSame) {
    MainActor::setExecutor(std::make_shared<platform::QtMainExecutor>());
    enum class Reply { none, yes, no };
    struct Case {
        const char* name;
        std::vector<std::string> typed;  // the names typed in the dialog, dialog after dialog; "" cancels
        Reply reply;                     // the answer to the replace question, when it comes
        std::optional<std::string> chosen;  // file name in the folder
    };
    const Case cases[] = {
        {"clip.MOV is clip.mp4, which exists: replaced", {"clip.MOV"}, Reply::yes, "clip.mp4"},
        {"not replaced: the dialog comes back on clip.mp4", {"clip.MOV", "other"}, Reply::no, "other.mp4"},
        {"a new name is not asked about", {"new.mp4"}, Reply::none, "new.mp4"},
        {"cancelled", {""}, Reply::none, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir d;
        const std::string folder = d.file("home/Videos/Brisklet 녹화");  // not there yet
        // Armed first: a dialog that opened at once would be answered too, and fail its checks.
        size_t drains = 0, drainsWhenNamed = 0, dialogs = 0;
        std::vector<ModalScript::Step> steps;
        for (size_t i = 0; i < c.typed.size(); ++i) {
            const std::string name = c.typed[i];
            steps.push_back([&, i, name](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(dialog, nullptr) << "the save dialog";
                ++dialogs;
                EXPECT_GT(drains, 0u) << "the dialog opens once the folder was made on the background";
                EXPECT_EQ(QDir(dialog->directory()).absolutePath().toStdString(), folder);
                ASSERT_FALSE(dialog->selectedFiles().isEmpty());
                // The first opens on the suggested name, one that comes back on the fixed name.
                EXPECT_EQ(dialog->selectedFiles().first().toStdString(),
                          folder + (i == 0 ? "/colours 편집.mp4" : "/clip.mp4"));
                if (name.empty()) return dialog->reject();
                // The dialog lists its folder in the background and, once listed, selects the file it
                // was opened on again, over anything typed before: a person reads the list first.
                auto* listing = dialog->findChild<QFileSystemModel*>();
                ASSERT_NE(listing, nullptr);
                const auto entries = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
                ASSERT_TRUE(test::waitForEvents(
                    [&] { return listing->rowCount(listing->index(QString::fromStdString(folder))) >= entries; },
                    10000))
                    << "the folder listed";
                test::settleEvents(30);
                drainsWhenNamed = drains;
                // Typed into the name field, then the dialog's own accepting, as Return does.
                auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(field, nullptr);
                field->setText(QString::fromStdString(name));
                QMetaObject::invokeMethod(dialog, "accept");
            });
            if (i == 0 && c.reply != Reply::none)
                steps.push_back([&](QWidget* modal) {
                    auto* box = qobject_cast<QMessageBox*>(modal);
                    ASSERT_NE(box, nullptr) << "the replace question";
                    EXPECT_NE(box->text().indexOf(QStringLiteral("clip.mp4")), -1) << box->text().toStdString();
                    EXPECT_GT(drains, drainsWhenNamed) << "the file was looked for on the background";
                    box->button(c.reply == Reply::yes ? QMessageBox::Yes : QMessageBox::No)->click();
                });
        }
        ModalScript script(std::move(steps));
        auto background = std::make_shared<ManualExecutor>();
        std::shared_ptr<ExportDestinationChooser> chooser = makeDialogExportChooser(background);
        std::optional<std::optional<std::string>> answer;
        chooser->choose({folder, "colours 편집.mp4", "mp4"}, [&](std::optional<std::string> path) {
            EXPECT_FALSE(answer) << "answered once";
            answer = path;
        });
        // Nothing waits on the disk here, and the work does not need the chooser to stay.
        chooser.reset();
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_EQ(background->pending(), 1u);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        background->drain();
        ++drains;
        ASSERT_TRUE(fs::is_directory(folder));
        const std::string existing = d.write("home/Videos/Brisklet 녹화/clip.mp4", "old");

        ASSERT_TRUE(test::waitForEvents(
            [&] {
                if (background->pending()) {
                    background->drain();
                    ++drains;
                }
                return answer.has_value();
            },
            20000))
            << "taken " << script.taken();
        EXPECT_EQ(script.taken(), c.typed.size() + (c.reply != Reply::none ? 1 : 0));
        EXPECT_EQ(script.unexpected(), 0u);
        EXPECT_EQ(dialogs, c.typed.size());
        EXPECT_EQ(*answer, c.chosen ? std::optional<std::string>(folder + "/" + *c.chosen) : std::nullopt);
        EXPECT_TRUE(fs::exists(existing)) << "choosing writes nothing";
        test::settleEvents(50);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    MainActor::setExecutor(nullptr);
}
