#include "CaptureCore/Files/CaptureFileError.h"

namespace capture {

namespace {
constexpr const char* kTexts[] = {
    "이미지 파일을 열 수 없어요.",
    "선택한 형식으로 이미지를 저장할 수 없어요.",
    "캡처할 영역이 화면에 보이지 않아요.",
    "캡처할 화면이나 창을 찾을 수 없어요.",
    "캡처를 저장하지 못했어요.",
    "원하는 용량까지 줄이지 못했어요.",
    "저장 공간이 부족해요",
    "이미지가 너무 커서 열 수 없어요. 한 변 16384픽셀, 모두 2억 5600만 픽셀까지 열 수 있어요.",
};
}  // namespace

std::string_view CaptureFileError::errorDescription(Code code) { return kTexts[code]; }

const char* CaptureFileError::what() const noexcept { return kTexts[code_]; }

}  // namespace capture
