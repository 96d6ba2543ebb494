#pragma once
// Drawing on a fresh capture where it was taken: an annotation document over the captured image,
// the tool in use and an undo stack that remembers how many items each commit added, so that one
// undo takes back a measurement's line and its label together. A drag becomes annotations here,
// the same for the live draft and for the commit. Document space is the editor's: points, origin
// at the bottom left, y up; the captured pixels run from the top.
//
// Main thread only; the lens registers its picture in the editor's asset store under that store's
// lock, and takes it out again when its item is undone or the session is cancelled: the store is
// shared by the whole process, which lives for weeks.
//
//   auto markup = std::make_shared<InlineMarkup>(image, 2.0);
//   markup->tool = InlineMarkup::Tool::measure;
//   markup->commit(markup->marks({10, 10}, {110, 10}));  // a line and "200 px"

#include <array>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "CaptureCore/Editor/Annotations/AnnotationDocument.h"
#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture {
class EditorAssets;
}

namespace capture::app {

// How a markup session ended with a result. `keep` is ours: the screens changed so that the
// panels could not stay over the region, and the marks go to an unsaved capture instead of being
// dropped.
enum class InlineMarkupOutput { copy, save, editor, keep };

class InlineMarkup {
public:
    enum class Tool { rectangle, arrow, text, highlight, redact, number, measure, lens, stamp };
    // In the tool menu's order.
    static constexpr std::array<Tool, 9> tools{Tool::rectangle, Tool::arrow,  Tool::text,
                                               Tool::highlight, Tool::redact, Tool::number,
                                               Tool::measure,   Tool::lens,   Tool::stamp};
    // The Korean name the menu shows.
    static const char* rawValue(Tool tool);

    static constexpr double kMinimumDrag = 2;
    static constexpr double kCounterSide = 30;
    static constexpr double kCounterTail = 18;
    static constexpr double kStampSide = 34;
    static constexpr const char* kStampSymbol = "checkmark.seal.fill";
    static constexpr double kLabelFontSize = 13;
    static constexpr double kLensSide = 92;
    static constexpr double kLensMinimum = 4;

    // `scale` is raised to at least 0.25; the document's size is the image's pixels over it.
    // `assets`: where lens pictures go; null: EditorAssets::shared().
    InlineMarkup(Image base, double scale, EditorAssets* assets = nullptr);

    Image base;
    AnnotationDocument document;
    std::vector<size_t> steps;
    Tool tool = Tool::rectangle;

    // What a drag from `a` to `b` (document points) makes with the current tool; possibly nothing.
    std::vector<Annotation> marks(Point a, Point b) const;
    // Appends the items as one undo step; an empty list changes nothing.
    void commit(std::vector<Annotation> items);
    // A round magnified copy of the area about `p`, committed at once; nothing when it cannot be
    // drawn (an image under 4 points, a failed flattening or crop, a bitmap over the limits).
    void magnify(Point p);
    // Takes back the last commit, with the pictures of the lenses in it; false when there was none.
    bool undo();
    // Gives every lens picture this markup registered back to the asset store: for a session that
    // ends without a result. One that ends with a result keeps them, since its document names them.
    void releaseLenses();
    // The text item for `text` with its top-left corner at `origin`; none for blank text.
    std::optional<Annotation> textMark(const std::string& text, Point origin) const;

private:
    EditorAssets& assets() const;

    EditorAssets* assets_;
    // The asset names of the lenses in the document.
    std::unordered_set<std::string> lenses_;
};

}  // namespace capture::app
