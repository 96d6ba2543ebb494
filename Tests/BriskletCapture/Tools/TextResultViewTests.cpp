#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "BriskletCapture/Widgets/TextLines.h"
#include "BriskletCapture/Widgets/Appearance.h"
#include "BriskletCapture/Tools/TextResultView.h"
#include "BriskletCapture/Tools/ColorResultView.h"
#include "Support/AppearanceProbe.h"

using namespace capture;
using namespace capture::app;
using TextRecognition::Code;

namespace {

struct RecordingOpener : UrlOpener {
    std::vector<QUrl> opened;
    void open(const QUrl& url) override { opened.push_back(url); }
};

QPushButton* button(QWidget* row, const QString& title) {
    for (auto* b : row->findChildren<QPushButton*>())
        if (b->text() == title) return b;
    return nullptr;
}

std::vector<QWidget*> rows(QWidget* view, const char* name) {
    std::vector<QWidget*> out;
    for (auto* w : view->findChildren<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly))
        out.push_back(w);
    return out;
}

Code forcedLink(const char* payload) {
    Code c(payload);
    c.kind = Code::Kind::link;
    return c;
}

}  // namespace

TEST(TextResultView, CodeRowsShowCopyAndOpenOnlyWhatIsSafe) {
    struct Case {
        Code code;
        QString shown;
        std::optional<QString> opens;
    } cases[] = {
        {Code("WIFI:T:WPA;S:Cafe Guest;P:pw;;"), QStringLiteral("네트워크 Cafe Guest"), std::nullopt},
        {Code("WIFI:T:WPA;P:pw;;"), QStringLiteral("WIFI:T:WPA;P:pw;;"), std::nullopt},
        {Code("www.example.com/a?b=1"), QStringLiteral("www.example.com/a?b=1"),
         QStringLiteral("https://www.example.com/a?b=1")},
        {Code("https://example.com/x"), QStringLiteral("https://example.com/x"),
         QStringLiteral("https://example.com/x")},
        {Code("http://exa mple.com"), QStringLiteral("http://exa mple.com"), std::nullopt},
        // Other kinds never open, even when the payload is an address.
        {Code("mailto:a@example.com?body=https://example.com"),
         QStringLiteral("mailto:a@example.com?body=https://example.com"), std::nullopt},
        {Code("geo:37.5,127.0"), QStringLiteral("geo:37.5,127.0"), std::nullopt},
        // Whatever marks a code as a link, only web addresses open.
        {forcedLink("javascript:alert(1)"), QStringLiteral("javascript:alert(1)"), std::nullopt},
        {forcedLink("file:///etc/passwd"), QStringLiteral("file:///etc/passwd"), std::nullopt},
    };
    std::vector<Code> codes;
    for (const auto& c : cases) codes.push_back(c.code);
    auto opener = std::make_shared<RecordingOpener>();
    TextResultView view(QString(), {}, codes, opener);
    const auto codeRows = rows(&view, "codeRow");
    ASSERT_EQ(codeRows.size(), std::size(cases));

    for (size_t i = 0; i < codeRows.size(); ++i) {
        const auto& c = cases[i];
        QWidget* row = codeRows[i];
        const auto* shown = row->findChild<ClampedLabel*>(QStringLiteral("display"));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->fullText(), c.shown);
        EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("kind"))->text().toStdString(), c.code.title());

        QApplication::clipboard()->setText(QStringLiteral("before"));
        button(row, QStringLiteral("복사"))->click();
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.code.payload);

        QPushButton* open = button(row, QStringLiteral("열기"));
        EXPECT_EQ(open != nullptr, c.opens.has_value()) << c.code.payload;
        if (open) {
            opener->opened.clear();
            open->click();
            ASSERT_EQ(opener->opened.size(), 1u);
            EXPECT_EQ(opener->opened[0].toString(), *c.opens);
        }
    }
}

TEST(TextResultView, SectionsAndDividers) {
    struct Case {
        QString text;
        std::vector<Url> links;
        std::vector<Code> codes;
        int dividers;
        bool textArea;
    } cases[] = {
        {{}, {}, {}, 0, false},
        {{}, {}, {Code("hello")}, 1, false},
        {QStringLiteral("본문 https://example.com"), {*Url::parse("https://example.com")}, {}, 1, true},
        {QStringLiteral("본문"), {*Url::parse("https://example.com")}, {Code("x")}, 2, true},
    };
    for (const auto& c : cases) {
        TextResultView view(c.text, c.links, c.codes, std::make_shared<RecordingOpener>());
        EXPECT_EQ(view.findChildren<QWidget*>(QStringLiteral("divider")).size(),
                  static_cast<qsizetype>(c.dividers));
        EXPECT_EQ(view.findChild<QPlainTextEdit*>(QStringLiteral("text")) != nullptr, c.textArea);
        EXPECT_NE(view.findChild<QLabel*>(QStringLiteral("header")), nullptr);
        EXPECT_GE(view.minimumSize().width(), 420);
        EXPECT_GE(view.minimumSize().height(), 200);
    }
}

TEST(TextResultView, LongTextScrollsInItsAreaAndLinksOpenWhole) {
    const QString longText = QStringLiteral("한 줄의 글자\n").repeated(60);
    const Url link =
        *Url::parse("https://example.com/a/very/long/path/that/will/not/fit/in/one/line/of/the/panel/at/all");
    auto opener = std::make_shared<RecordingOpener>();
    TextResultView view(longText, {link, *Url::parse("file:///etc/passwd")}, {}, opener);
    view.resize(420, 400);
    view.show();
    QApplication::processEvents();
    const auto* area = view.findChild<QPlainTextEdit*>(QStringLiteral("text"));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->height(), 160);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);

    const auto linkRows = rows(&view, "linkRow");
    ASSERT_EQ(linkRows.size(), 2u);
    auto* address = linkRows[0]->findChild<QLabel*>(QStringLiteral("address"));
    EXPECT_TRUE(address->text().contains(QStringLiteral("…")));
    EXPECT_TRUE(address->text().startsWith(QStringLiteral("https://")));
    button(linkRows[0], QStringLiteral("링크 열기"))->click();
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0].toString().toStdString(), link.absoluteString());
    // A link that is no web address is listed but cannot be opened.
    EXPECT_EQ(button(linkRows[1], QStringLiteral("링크 열기")), nullptr);
}

// The tool windows open while the look changes (the recognised text with its links and codes, a
// picked colour) repaint as ones opened in the new look, readable in both.
TEST(ToolWindows, AnOpenToolWindowRestylesAtOnceWhenTheLookChanges) {
    namespace probe = test::AppearanceProbe;
    auto opener = std::make_shared<RecordingOpener>();
    const auto build = [&]() -> std::vector<std::unique_ptr<QWidget>> {
        std::vector<std::unique_ptr<QWidget>> windows;
        windows.push_back(std::make_unique<TextResultView>(
            QStringLiteral("회의 자료는 https://example.com/slides 에 있어요"),
            std::vector<Url>{*Url::parse("https://example.com/slides")}, std::vector<Code>{Code("WIFI:S:Office;T:WPA;P:pw;;")},
            opener));
        windows.push_back(std::make_unique<ColorResultView>(ColRGB{50, 128, 200}));
        for (auto& w : windows) {
            w->resize(460, 320);
            w->show();
        }
        return windows;
    };
    Appearance::apply(AppearanceMode::light);
    auto open = build();
    for (auto& w : open) EXPECT_EQ(probe::faint(w.get(), probe::render(w.get()), 3.0), "") << "in the light look";
    Appearance::apply(AppearanceMode::dark);
    auto fresh = build();
    for (size_t i = 0; i < open.size(); ++i) {
        SCOPED_TRACE(open[i]->metaObject()->className());
        const QImage seen = probe::render(open[i].get()), expected = probe::render(fresh[i].get());
        EXPECT_EQ(probe::faint(open[i].get(), seen, 3.0), "");
        const probe::Difference d =
            probe::difference(seen, expected, probe::labels(open[i].get()), probe::labels(fresh[i].get()));
        EXPECT_EQ(d.pixels, 0) << "first under " << probe::widgetAt(open[i].get(), d.first);
    }
    Appearance::apply(AppearanceMode::light);
}
