#include "CaptureCore/Capture/CaptureFileError.h"

namespace capture {

std::string_view CaptureFileError::message(Kind kind) {
    switch (kind) {
        case Kind::unreadable: return "이미지 파일을 열 수 없어요.";
        case Kind::encodingFailed: return "선택한 형식으로 이미지를 저장할 수 없어요.";
        case Kind::invalidRegion: return "캡처할 영역이 화면에 보이지 않아요.";
        case Kind::noAvailableContent: return "캡처할 화면이나 창을 찾을 수 없어요.";
        case Kind::saveFailed: return "캡처를 저장하지 못했어요.";
        case Kind::cannotFit: return "원하는 용량까지 줄이지 못했어요.";
    }
    return "캡처를 저장하지 못했어요.";
}

// The texts are string literals, so the view's data is NUL-terminated and lives forever.
const char* CaptureFileError::what() const noexcept { return message(kind_).data(); }

}  // namespace capture
