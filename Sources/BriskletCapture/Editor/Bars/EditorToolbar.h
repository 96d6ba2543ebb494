#pragma once
// BriskletCapture/Editor/Bars: the editor's bars: toolbar, bottom bar, assistant bar, side panel.
// The strip across the top of an image editor window: undo and redo, the fourteen tools in four
// groups, the rotate/flip/layer menu, the automatic tools, the assistant toggle (only while the
// edit assistant can answer), the backdrop button and the side-panel toggle. It keeps no state:
// every control shows the model's published state, refreshed after each change, and calls one of
// the model's operations; the assistant toggle flips a flag the window owns.
//
// No key works these controls: the canvas handles Ctrl+Z, Ctrl+Shift+Z and the tool letters
// that the help texts name.
//
// Thread: main.
//
//   auto* bar = new EditorToolbar(model, [] { return assistant.available(); });
//   bar->showingAssistantChanged = [view](bool on) { view->setShowingAssistant(on); };

#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "BriskletCapture/Editor/Bars/EditorBarParts.h"
#include "CaptureCore/Editor/EditorModel.h"

namespace capture::app {

class EditorToolbar : public QWidget {
public:
    // `assistantAvailable` is asked at every refresh; the toggle is absent while it says no.
    EditorToolbar(std::shared_ptr<EditorModel> model, std::function<bool()> assistantAvailable,
                  QWidget* parent = nullptr);
    ~EditorToolbar() override;

    // The window's flag, shown by the toggle; the toggle asks for the opposite through
    // showingAssistantChanged.
    void setShowingAssistant(bool showing);
    bool showingAssistant() const { return showingAssistant_; }
    std::function<void(bool)> showingAssistantChanged;

    // Reads the model again (also run after every published change).
    void refresh();

    // "선택 (V)": the title, a blank and the key in capitals in parentheses.
    static QString toolHelp(EditorTool tool);
    // The backdrop button: closes the panel shown on the background tab, else opens it there.
    static void toggleBackdrop(EditorModel& model);

    HoverPillButton* undoButton() const { return undo_; }
    HoverPillButton* redoButton() const { return redo_; }
    HoverPillButton* toolButton(EditorTool tool) const { return tools_.at(tool); }
    EditorBarParts::MenuPillButton* rotateMenu() const { return rotate_; }
    EditorBarParts::MenuPillButton* automaticMenu() const { return automatic_; }
    HoverPillButton* assistantToggle() const { return assistant_; }
    HoverPillButton* backdropButton() const { return backdrop_; }
    HoverPillButton* sidebarToggle() const { return sidebar_; }
    QWidget* progressIndicator() const { return progress_; }
    EditorBarParts::Pill* actionPill() const { return actions_; }

private:
    HoverPillButton* iconButton(const std::string& symbol, const QString& help, std::function<void()> action);

    std::shared_ptr<EditorModel> model_;
    std::function<bool()> assistantAvailable_;
    bool showingAssistant_ = false;
    int observer_ = 0;
    HoverPillButton* undo_ = nullptr;
    HoverPillButton* redo_ = nullptr;
    std::map<EditorTool, HoverPillButton*> tools_;
    EditorBarParts::MenuPillButton* rotate_ = nullptr;
    EditorBarParts::MenuPillButton* automatic_ = nullptr;
    HoverPillButton* assistant_ = nullptr;
    HoverPillButton* backdrop_ = nullptr;
    HoverPillButton* sidebar_ = nullptr;
    QWidget* progress_ = nullptr;
    EditorBarParts::Pill* actions_ = nullptr;
};

}  // namespace capture::app
