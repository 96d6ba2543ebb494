#pragma once
// The editor's clipboard on the desktop: copied annotations under their own type
// "com.brisklet.capture.annotations" (nothing else is put beside them), and any picture another
// application copied, with its size in points from the image's device pixel ratio.
// Thread: main.

#include "CaptureCore/Editor/EditorModel.h"
#include "Platform/Qt/Pasteboard.h"

namespace capture::app {

class EditorClipboard : public EditorPasteboard {
public:
    // Null: the desktop's clipboard.
    explicit EditorClipboard(platform::Pasteboard* board = nullptr);

    std::optional<std::vector<uint8_t>> annotationData() override;
    void setAnnotationData(const std::vector<uint8_t>& data) override;
    std::optional<Picture> picture() override;

private:
    platform::Pasteboard& board() const;
    platform::Pasteboard* board_;
};

}  // namespace capture::app
