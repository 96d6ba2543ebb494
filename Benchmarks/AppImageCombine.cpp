// Combining images. As a command for combine.sh, which times it against ImageMagick's montage and
// reads its peak memory:
//   AppImageCombine --combine <folder> <columns> <gap> [--editable] <file>...
// writes the grid into <folder> and prints the file written. Without arguments it times the
// options window's diagram redraw for 20 files.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "BriskletCapture/Tools/ImageCombineOptionsView.h"
#include "BriskletCapture/Tools/ImageCombiner.h"

using namespace capture;

namespace {

void DiagramRedraw(benchmark::State& state) {
    app::CombineDiagram diagram;
    std::vector<Size> sizes;
    for (int i = 0; i < 20; ++i) sizes.push_back({1920.0 - 37 * i, 1080.0 + 23 * i});
    diagram.setSizes(sizes);
    CombineOptions options;
    options.arrangement = CombineArrangement::grid;
    options.columns = 4;
    QImage target(diagram.size() * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    double gap = 0;
    for (auto _ : state) {
        // Every redraw follows a change of the options, as a drag of the gap slider makes them.
        options.gap = gap = gap >= 80 ? 0 : gap + 1;
        diagram.setOptions(options);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        diagram.paint(painter);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(DiagramRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 4 && std::string_view(argv[1]) == "--combine") {
        const Url folder = Url::fileURL(argv[2]);
        CombineOptions options;
        options.arrangement = CombineArrangement::grid;
        options.columns = std::atoi(argv[3]);
        options.gap = std::atof(argv[4]);
        int first = 5;
        bool editable = false;
        if (argc > 5 && std::string_view(argv[5]) == "--editable") editable = true, first = 6;
        std::vector<Url> files;
        for (int i = first; i < argc; ++i) files.push_back(Url::fileURL(argv[i]));
        try {
            const Url written = editable ? app::ImageCombiner::combineEditable(files, options, folder, Date::systemNow())
                                         : app::ImageCombiner::combine(files, options, folder, Date::systemNow());
            std::printf("%s\n", written.path().c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "combine failed: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
