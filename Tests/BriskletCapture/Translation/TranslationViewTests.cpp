// The translation window's content over a scripted translator, and the window the shell opens
// around it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <memory>

#include "BriskletCapture/Services/DocumentWindows.h"
#include "BriskletCapture/Tools/TranslationView.h"
#include "CaptureCore/Shared/Uuid.h"
#include "Platform/Recognition/ApertiumTranslator.h"
#include "Support/FakeTranslator.h"

using namespace capture;
using app::TranslationView;

namespace {

struct Panel {
    std::shared_ptr<test::FakeTranslator> translator;
    std::shared_ptr<ManualExecutor> work = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::vector<QString> copied;
    std::unique_ptr<TranslationView> view;

    explicit Panel(std::vector<std::string> answers = {"traducción"}, QString source = QStringLiteral("Open the file"))
        : translator(std::make_shared<test::FakeTranslator>(std::move(answers))) {
        view = std::make_unique<TranslationView>(
            source, TranslationView::Services{translator, work, main, [this](const QString& t) { copied.push_back(t); }});
        view->resize(720, 475);
        view->show();
    }
    template <typename T>
    T* child(const char* name) const {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
    QComboBox* picker() const { return child<QComboBox>("language"); }
    QPushButton* translateButton() const { return child<QPushButton>("translate"); }
    QPushButton* copyButton() const { return child<QPushButton>("copy"); }
    QString result() const { return child<QPlainTextEdit>("result.text")->toPlainText(); }
    QLabel* status() const { return child<QLabel>("status"); }
    void choose(const char* label) {
        const int index = picker()->findText(QString::fromUtf8(label));
        ASSERT_GE(index, 0) << label;
        picker()->setCurrentIndex(index);
    }
    // The translation task runs, then its answer lands on the main thread.
    void finish() {
        work->drain();
        main->drain();
    }
};

}  // namespace

TEST(TranslationView, OpensWithTheSourceAndTranslatesNothingUntilAsked) {
    Panel p;
    EXPECT_EQ(p.child<QPlainTextEdit>("source.text")->toPlainText(), QStringLiteral("Open the file"));
    EXPECT_TRUE(p.child<QPlainTextEdit>("source.text")->isReadOnly());
    EXPECT_EQ(p.child<QLabel>("source.title")->text(), QStringLiteral("원문"));
    EXPECT_EQ(p.child<QLabel>("result.title")->text(), QStringLiteral("번역"));
    EXPECT_TRUE(p.result().isEmpty());
    EXPECT_FALSE(p.copyButton()->isEnabled());
    EXPECT_FALSE(p.status()->isVisible());
    EXPECT_EQ(p.copyButton()->text(), QStringLiteral("번역 복사"));
    EXPECT_EQ(p.translateButton()->text(), QStringLiteral("번역"));

    // The picker: seven targets in their order, starting on Korean.
    QStringList labels, identifiers;
    for (int i = 0; i < p.picker()->count(); ++i) {
        labels << p.picker()->itemText(i);
        identifiers << p.picker()->itemData(i).toString();
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("한국어"), QStringLiteral("English"), QStringLiteral("日本語"),
                                   QStringLiteral("简体中文"), QStringLiteral("Français"), QStringLiteral("Deutsch"),
                                   QStringLiteral("Español")}));
    EXPECT_EQ(identifiers, (QStringList{"ko", "en", "ja", "zh-Hans", "fr", "de", "es"}));
    EXPECT_EQ(p.picker()->currentData().toString(), QStringLiteral("ko"));
    EXPECT_EQ(p.picker()->accessibleName(), QStringLiteral("번역할 언어"));

    // Choosing alone asks nothing.
    p.choose("Español");
    EXPECT_EQ(p.view->panel().language(), "es");
    p.finish();
    EXPECT_TRUE(p.translator->calls().empty());
    EXPECT_TRUE(p.work->pending() == 0);

    // Two panes the user can widen, neither narrower than 180.
    auto* split = p.child<QSplitter>("panes");
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->count(), 2);
    EXPECT_FALSE(split->childrenCollapsible());
    EXPECT_GE(split->widget(0)->minimumWidth(), 180);
    EXPECT_GE(split->widget(1)->minimumWidth(), 180);
    EXPECT_GE(p.view->minimumWidth(), 600);
    EXPECT_GE(p.view->minimumHeight(), 365);
}

TEST(TranslationView, PressingShowsPreparingAtOnceThenTheResult) {
    Panel p({"Abre el archivo"});
    p.choose("Español");
    p.translateButton()->click();
    EXPECT_EQ(p.status()->text(), QStringLiteral("번역 준비 중…"));
    EXPECT_TRUE(p.status()->isVisible());
    EXPECT_TRUE(p.translator->calls().empty()) << "the translator runs off the UI thread, not in the click";

    p.work->drain();
    EXPECT_EQ(p.status()->text(), QStringLiteral("번역 준비 중…")) << "until the answer is back on the main thread";
    p.main->drain();
    EXPECT_EQ(p.translator->calls(), (std::vector<std::pair<std::string, std::string>>{{"Open the file", "es"}}));
    EXPECT_EQ(p.result(), QStringLiteral("Abre el archivo"));
    EXPECT_FALSE(p.status()->isVisible());
    EXPECT_TRUE(p.copyButton()->isEnabled());
}

TEST(TranslationView, AFailureKeepsThePreviousResultAndTheButtonsWork) {
    Panel p({"Abre el archivo", "!en"});
    p.choose("Español");
    p.translateButton()->click();
    p.finish();
    p.choose("한국어");
    p.translateButton()->click();
    p.finish();
    EXPECT_EQ(p.status()->text(), QStringLiteral("English → 한국어 번역을 이 컴퓨터에서 쓸 수 없어요."));
    EXPECT_TRUE(p.status()->isVisible());
    EXPECT_EQ(p.result(), QStringLiteral("Abre el archivo"));
    EXPECT_TRUE(p.copyButton()->isEnabled());
    EXPECT_TRUE(p.translateButton()->isEnabled());
}

TEST(TranslationView, TheSameLanguageTwiceTranslatesTwiceAndAnotherReplacesTheConfiguration) {
    Panel p({"uno", "dos", "un"});
    p.choose("Español");
    p.translateButton()->click();
    p.finish();
    p.translateButton()->click();
    p.finish();
    EXPECT_EQ(p.translator->calls().size(), 2u);
    EXPECT_EQ(p.result(), QStringLiteral("dos"));
    EXPECT_EQ(*p.view->panel().configuration(), (TranslationPanel::Configuration{"es", 2}));

    p.choose("Français");
    p.translateButton()->click();
    p.finish();
    EXPECT_EQ(p.translator->calls().back(), (std::pair<std::string, std::string>{"Open the file", "fr"}));
    EXPECT_EQ(*p.view->panel().configuration(), (TranslationPanel::Configuration{"fr", 1}));
    EXPECT_EQ(p.result(), QStringLiteral("un"));
}

TEST(TranslationView, AnAnswerToAReplacedRequestIsDropped) {
    Panel p({"español", "français"});
    p.choose("Español");
    p.translateButton()->click();
    p.choose("Français");
    p.translateButton()->click();
    // Both tasks run; the Spanish answer comes back first but belongs to the replaced request.
    p.finish();
    EXPECT_EQ(p.result(), QStringLiteral("français"));
    EXPECT_FALSE(p.status()->isVisible());
}

TEST(TranslationView, CopyPutsExactlyTheTranslationOnTheClipboard) {
    auto translator = std::make_shared<test::FakeTranslator>(std::vector<std::string>{"Abre el archivo\nGuardar"});
    auto work = std::make_shared<ManualExecutor>(), main = std::make_shared<ManualExecutor>();
    // The desktop's clipboard, as the application uses it.
    TranslationView view(QStringLiteral("Open the file\nSave"), {translator, work, main, nullptr});
    QGuiApplication::clipboard()->setText(QStringLiteral("what was there"));
    view.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("what was there")) << "nothing to copy yet";
    view.translate();
    work->drain();
    main->drain();
    view.findChild<QPushButton*>(QStringLiteral("copy"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Abre el archivo\nGuardar"));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasImage());
}

TEST(TranslationView, AnAnswerArrivingAfterTheWindowClosedIsIgnored) {
    Panel p;
    p.translateButton()->click();
    p.work->drain();
    p.view.reset();
    EXPECT_EQ(p.main->drain(), 1u);  // lands on nothing, without touching the gone view
}

TEST(TranslationWindows, EveryTextOpensACaptureTranslationWindowOfItsOwn) {
    app::DocumentWindows windows;
    EXPECT_FALSE(windows.hasTranslation()) << "no translator, no panel";
    windows.translate("Open the file");
    EXPECT_TRUE(windows.windowIds().empty());

    windows.translator = std::make_shared<test::FakeTranslator>();
    EXPECT_TRUE(windows.hasTranslation());
    windows.translate("");
    EXPECT_TRUE(windows.windowIds().empty()) << "an empty text opens nothing";
    windows.translate("Open the file");
    windows.translate("Open the file");
    const std::vector<std::string> ids = windows.windowIds();
    ASSERT_EQ(ids.size(), 2u) << "several panels at once";
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        ASSERT_EQ(id.rfind("translate:", 0), 0u);
        EXPECT_TRUE(Uuid::parse(id.substr(10)));
        QWidget* window = windows.window(id);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("캡처 번역"));
        EXPECT_EQ(window->size(), QSize(720, 475));
        auto* view = window->findChild<TranslationView*>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->panel().source(), "Open the file");
        EXPECT_EQ(view->panel().language(), "ko");
        EXPECT_FALSE(view->panel().configuration());
        EXPECT_TRUE(view->panel().result().empty());
        EXPECT_TRUE(view->panel().status().empty());
    }
}

TEST(TranslationView, WithThisComputersTranslator) {
    auto translator = std::make_shared<platform::ApertiumTranslator>();
    auto work = std::make_shared<ManualExecutor>(), main = std::make_shared<ManualExecutor>();
    const QString english = QStringLiteral("The house is very big. My brother reads a book every week.");
    TranslationView spanish(english, {translator, work, main, [](const QString&) {}});
    spanish.chooseLanguage("es");
    spanish.translate();
    work->drain();
    main->drain();
    const QString result = spanish.findChild<QPlainTextEdit*>(QStringLiteral("result.text"))->toPlainText();
    EXPECT_NE(result, english);
    for (const char* word : {"casa", "grande", "hermano", "libro", "semana"})
        EXPECT_TRUE(result.contains(QString::fromUtf8(word))) << word << " in: " << result.toStdString();
    EXPECT_TRUE(spanish.panel().status().empty());

    // No Korean pair is installed: the status line says so and no result appears.
    TranslationView korean(QStringLiteral("오늘은 날씨가 아주 좋습니다. 우리는 공원에서 산책을 했습니다."),
                           {translator, work, main, [](const QString&) {}});
    korean.chooseLanguage("en");
    korean.translate();
    work->drain();
    main->drain();
    EXPECT_EQ(korean.findChild<QLabel*>(QStringLiteral("status"))->text(),
              QStringLiteral("한국어 → English 번역을 이 컴퓨터에서 쓸 수 없어요."));
    EXPECT_TRUE(korean.findChild<QPlainTextEdit*>(QStringLiteral("result.text"))->toPlainText().isEmpty());
    EXPECT_FALSE(korean.findChild<QPushButton*>(QStringLiteral("copy"))->isEnabled());
}
