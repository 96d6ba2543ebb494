#include "BriskletCapture/Editor/EditorWarmUp.h"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QMenuBar>
#include <QPainter>
#include <QTextLayout>

#include "BriskletCapture/Widgets/BundledSymbols.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Platform/Qt/QtScheduler.h"

namespace capture::app::EditorWarmUp {

namespace {

class MainActorExecutor : public Executor {
public:
    void post(std::function<void()> work) override { MainActor::post(std::move(work)); }
};

constexpr size_t kShapesPerStep = 8;
// The size of the symbols on the editor's bars (the toolbar, the bottom bar, their pills).
constexpr int kBarSymbolSize = 15;

// Loads the font engine of `font` and its fallbacks for Hangul and draws a line with it, as a label
// of the interface does (the engine's glyph cache keeps what was drawn).
void shapeWith(const QFont& font) {
    QTextLayout layout(QStringLiteral("브리스클릿 캡처 편집 저장 복사 배경 도구 100% Aa"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QImage line(16, 16, QImage::Format_ARGB32_Premultiplied);
    line.fill(Qt::transparent);
    QPainter painter(&line);
    layout.draw(&painter, QPointF(0, 0));
}

}  // namespace

std::vector<IdleWarmUp::Step> steps() {
    std::vector<IdleWarmUp::Step> out;
    // Qt loads every image format plugin the first time it looks a picture's format up (the
    // style's icons, the clipboard's formats, the bundled SVGs); the loader is thread-safe.
    out.push_back({"image formats",
                   [] {
                       (void)QImageReader::supportedImageFormats();
                       const std::vector<std::string_view>& names = SymbolIcons::names();
                       for (std::string_view name : names)
                           if (!BundledSymbols::path(name).isEmpty()) {
                               (void)BundledSymbols::render(name, 16, Qt::black);
                               break;
                           }
                   },
                   true});
    out.push_back({"icon theme", [] {
                       for (std::string_view name : SymbolIcons::names())
                           if (BundledSymbols::path(name).isEmpty() &&
                               !SymbolIcons::themeName(name).isEmpty()) {
                               (void)SymbolIcons::icon(name).isNull();
                               break;
                           }
                   }});
    // The text styles the editor's bars and panels use, and the weights its labels take.
    using Style = Theme::TextStyle;
    for (Style style :
         {Style::body, Style::headline, Style::subheadline, Style::callout, Style::caption, Style::title3})
        out.push_back({"font", [style] { shapeWith(Theme::font(style)); }});
    for (int px : {9, 10, 11, 12, 13})
        out.push_back({"font", [px] { shapeWith(Theme::systemFont(px, QFont::Medium)); }});
    out.push_back({"font", [] { shapeWith(QApplication::font()); }});
    // The shapes of the symbols the bars and menus show, at the bars' size, a few per turn; the
    // theme's icons among them can only be read on the main thread.
    const std::vector<std::string_view>& names = SymbolIcons::names();
    for (size_t first = 0; first < names.size(); first += kShapesPerStep) {
        std::vector<std::string_view> some(
            names.begin() + std::ptrdiff_t(first),
            names.begin() + std::ptrdiff_t(std::min(names.size(), first + kShapesPerStep)));
        out.push_back({"symbol shapes", [some = std::move(some)] {
                           SymbolIcons::prepareShapes(some, kBarSymbolSize, qApp->devicePixelRatio());
                       }});
    }
    // A window's menu bar asks the style for its pictures when it is made.
    out.push_back({"menu bar", [] { delete new QMenuBar; }});
    return out;
}

void start(std::function<bool()> busy, double delaySeconds) {
    static IdleWarmUp* warmUp = nullptr;
    if (warmUp) return;
    std::vector<IdleWarmUp::Step> all = steps();
    all.push_back({"done", [n = all.size()] {
                       logEvent("app", "editor warm-up done: " + std::to_string(n) + " steps");
                   }});
    // Lives as long as the process: its steps are few and each runs once.
    warmUp = new IdleWarmUp(std::move(all), std::move(busy), std::make_shared<platform::QtScheduler>(),
                            std::make_shared<TaskPoolExecutor>(), std::make_shared<MainActorExecutor>());
    warmUp->start(delaySeconds);
}

}  // namespace capture::app::EditorWarmUp
