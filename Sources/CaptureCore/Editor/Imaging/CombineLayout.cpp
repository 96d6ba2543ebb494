#include "CaptureCore/Editor/Imaging/CombineLayout.h"

#include <algorithm>
#include <cmath>

namespace capture {

void to_json(Json& j, const CombineOptions& o) {
    j = Json::object();
    j["arrangement"] = coding::encode(o.arrangement);
    j["gap"] = coding::encodeDouble(o.gap);
    j["alignment"] = coding::encode(o.alignment);
    j["matchSize"] = o.matchSize;
    j["columns"] = o.columns;
}

void from_json(const Json& j, CombineOptions& o) {
    o.arrangement = coding::require<CombineArrangement>(j, "arrangement");
    o.gap = coding::require<double>(j, "gap");
    o.alignment = coding::require<CombineAlignment>(j, "alignment");
    o.matchSize = coding::require<bool>(j, "matchSize");
    o.columns = coding::require<int64_t>(j, "columns");
}

namespace CombineLayout {

std::vector<Rect> frames(const std::vector<Size>& sizes, const CombineOptions& options) {
    const size_t n = sizes.size();
    if (n == 0) return {};
    const Size first = sizes[0];
    std::vector<Size> matched = sizes;
    if (options.matchSize)
        for (Size& s : matched) {
            if (!(s.width > 0 && s.height > 0)) continue;
            if (options.arrangement == CombineArrangement::vertical)
                s = Size{first.width, s.height * first.width / s.width};
            else
                s = Size{s.width * first.height / s.height, first.height};
        }

    size_t perRow = 1;
    if (options.arrangement == CombineArrangement::horizontal) perRow = n;
    if (options.arrangement == CombineArrangement::grid)
        perRow = options.columns > 0 ? static_cast<size_t>(options.columns)
                                     : static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    const double gap = options.gap >= 0 ? options.gap : 0;

    struct Row {
        size_t begin, end;
        double width = 0, height = 0;
    };
    std::vector<Row> rows;
    double maxWidth = 0;
    for (size_t begin = 0; begin < n; begin += perRow) {
        Row row{begin, std::min(n, begin + perRow)};
        for (size_t i = row.begin; i < row.end; ++i) {
            row.width += matched[i].width;
            row.height = std::max(row.height, matched[i].height);
        }
        row.width += static_cast<double>(row.end - row.begin - 1) * gap;
        maxWidth = std::max(maxWidth, row.width);
        rows.push_back(row);
    }

    auto share = [&](double room) {
        switch (options.alignment) {
            case CombineAlignment::start:
                return 0.0;
            case CombineAlignment::center:
                return room / 2;
            case CombineAlignment::end:
                return room;
        }
        return 0.0;
    };
    std::vector<Rect> out(n);
    double y = 0;
    for (const Row& row : rows) {
        double x = share(maxWidth - row.width);
        for (size_t i = row.begin; i < row.end; ++i) {
            const Size s = matched[i];
            out[i] = Rect(x, y + share(row.height - s.height), s.width, s.height);
            x += s.width + gap;
        }
        y += row.height + gap;
    }
    return out;
}

std::vector<Rect> documentFrames(const std::vector<Rect>& frames) {
    std::vector<Rect> out;
    if (frames.empty()) return out;
    const Rect f0 = frames[0];
    out.reserve(frames.size());
    for (const Rect& f : frames) out.emplace_back(f.minX() - f0.minX(), f0.maxY() - f.maxY(), f.width(), f.height());
    return out;
}

}  // namespace CombineLayout
}  // namespace capture
