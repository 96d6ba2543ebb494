#pragma once
// The content of a "캡처 번역" window: the recognised text beside its translation into the
// language the user picks, with "번역" to translate and "번역 복사" to put the translation on the
// clipboard. Nothing is translated until "번역" is pressed; the translator runs off the UI thread
// and its answer comes back to the main thread, where only the newest request's answer counts.
// The state lives in TranslationPanel; this widget lays it out and turns clicks into its calls.
// Closing the window drops everything. Main thread.
//
//   auto* view = new TranslationView(text, {translator});   // the window around it is the caller's

#include <QWidget>
#include <functional>
#include <memory>

#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Tools/Translation.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;

namespace capture::app {

class TranslationView : public QWidget {
public:
    struct Services {
        std::shared_ptr<const Translator> translator;  // required
        std::shared_ptr<Executor> work;                // where it translates; null: the task pool
        std::shared_ptr<Executor> main;                // where answers land; null: the main actor
        // Replaces the clipboard's content with plain text; null: the desktop's clipboard.
        std::function<void(const QString&)> copyText;
    };

    TranslationView(const QString& source, Services services, QWidget* parent = nullptr);
    ~TranslationView() override;

    const TranslationPanel& panel() const { return panel_; }
    // What the picker, "번역" and "번역 복사" do.
    void chooseLanguage(const std::string& identifier);
    void translate();
    void copy();

private:
    void land(uint64_t id, bool ok, std::string text);
    void refresh();

    TranslationPanel panel_;
    Services services_;
    // Answers that arrive after the view is gone find this cleared.
    std::shared_ptr<TranslationView*> self_;
    QComboBox* picker_ = nullptr;
    QPushButton* translateButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPlainTextEdit* sourceText_ = nullptr;
    QPlainTextEdit* resultText_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace capture::app
