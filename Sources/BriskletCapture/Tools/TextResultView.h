#pragma once
// The content of a text-recognition result window: a confirmation that the text is on the
// clipboard, the codes read from the image (each with "복사", and "열기" for links), the text
// itself in a scroll area of at most 160 points, and the links found in it with "링크 열기".
// Only web links (http, https) are ever opened. The window around it belongs to the caller.

#include <QUrl>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "BriskletCapture/Services/UrlOpener.h"
#include "CaptureCore/Shared/Url.h"
#include "CaptureCore/Tools/TextRecognitionCode.h"

namespace capture::app {

class TextResultView : public QWidget {
public:
    TextResultView(QString text, std::vector<Url> links, std::vector<TextRecognition::Code> codes,
                   std::shared_ptr<UrlOpener> opener = std::make_shared<DesktopUrlOpener>(),
                   QWidget* parent = nullptr);

    // What a code row shows: "네트워크 " and the name for a Wi-Fi code that names its network,
    // else the payload. The row's "복사" always copies the whole payload.
    static QString displayText(const TextRecognition::Code& code);
    // The address a link code's "열기" opens ("www." payloads as https); none for other kinds
    // and for payloads that are no web link.
    static std::optional<QUrl> openableUrl(const TextRecognition::Code& code);

private:
    std::shared_ptr<UrlOpener> opener_;
};

}  // namespace capture::app
