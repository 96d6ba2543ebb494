#pragma once
// One image editor window over the model fixture's manual services, shown offscreen at the
// window's size, with an edit assistant whose answers the test chooses.

#include <QApplication>
#include <QTest>

#include <deque>

#include "BriskletCapture/Editor/Bars/EditorAssistantBar.h"
#include "BriskletCapture/Editor/Bars/EditorBottomBar.h"
#include "BriskletCapture/Editor/Bars/EditorToolbar.h"
#include "BriskletCapture/Editor/Canvas/EditorCanvasView.h"
#include "BriskletCapture/Editor/ImageEditorView.h"
#include "CaptureCore/EditorModel/EditorModelFixture.h"

namespace capture::test {

// Answers the queued replies in turn; throws the queued failure instead when there is one.
class ScriptedAssistant : public LocalEditAssistant::LanguageModel {
public:
    bool available() const override { return isAvailable; }
    std::string respond(const std::string&, const std::string& request, const std::vector<std::string>&) override {
        requests.push_back(request);
        if (failure) throw std::runtime_error(*failure);
        if (replies.empty()) return "unsupported";
        std::string reply = replies.front();
        replies.pop_front();
        return reply;
    }
    bool isAvailable = true;
    std::deque<std::string> replies;
    std::optional<std::string> failure;
    std::vector<std::string> requests;
};

struct EditorWindowFixture : EditorModelFixture {
    ScriptedAssistant assistant;
    std::shared_ptr<ManualExecutor> assistantWork = std::make_shared<ManualExecutor>();
    std::vector<MediaItem> finished;
    int closes = 0;
    std::unique_ptr<app::ImageEditorView> view;

    app::ImageEditorView::Options options(EditorModel::Services s) {
        app::ImageEditorView::Options o;
        o.services = std::move(s);
        o.assistant = &assistant;
        o.assistantWork = assistantWork;
        return o;
    }

    app::ImageEditorView& openWindow(Image image = solidImage(400, 300), std::optional<EditorModel::Services> s = {},
                                     bool withAssistant = true) {
        app::ImageEditorView::Options o = options(s ? std::move(*s) : services());
        if (!withAssistant) o.assistant = nullptr;
        view = std::make_unique<app::ImageEditorView>(
            file, std::move(image), [this](const MediaItem& item) { finished.push_back(item); }, [this] { ++closes; },
            std::move(o));
        view->resize(980, 660);
        view->show();
        settle();
        return *view;
    }

    // Runs the queued work of the window (zoom publishing, layouts) and of the model.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            drain();
        }
    }
    void answer() {
        while (assistantWork->drain() + main->drain() > 0) {
        }
        settle();
    }

    EditorModel& model() const { return view->model(); }
    app::EditorToolbar& toolbar() const { return *view->toolbar(); }
    app::EditorBottomBar& bottomBar() const { return *view->bottomBar(); }
    app::EditorCanvasView& canvas() const { return *view->canvas(); }

    static int visibleChildren(QWidget* pill) {
        int n = 0;
        for (QWidget* child : pill->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->isVisibleTo(pill)) ++n;
        return n;
    }
};

}  // namespace capture::test
