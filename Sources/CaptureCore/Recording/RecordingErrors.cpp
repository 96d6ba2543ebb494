#include "CaptureCore/Recording/RecordingErrors.h"

#include <cerrno>
#include <new>
#include <system_error>

namespace capture {

namespace {
constexpr const char* kStreamTexts[] = {
    "화면 구성이 바뀌었거나 녹화 대상이 사라졌어요.",
    "시스템에서 녹화를 멈췄어요.",
};
constexpr const char* kOffScreen = "녹화 영역이 화면 밖에 있어요. 영역을 다시 선택해 주세요.";
constexpr const char* kUnknown = "알 수 없는 오류가 발생했어요.";
}  // namespace

std::string_view RecordingStreamError::errorDescription(Code code) {
    return kStreamTexts[code];
}
const char* RecordingStreamError::what() const noexcept {
    return kStreamTexts[code_];
}

namespace RecordingErrors {

const char* Failure::what() const noexcept {
    return kOffScreen;
}

std::string describe(const std::exception_ptr& error) {
    if (!error) return kUnknown;
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& e) {
        const std::error_code code = e.code();
        if (code.category() == std::generic_category() || code.category() == std::system_category()) {
            if (code.value() == ENOSPC || code.value() == EDQUOT) return std::string(kDiskFull);
            if (code.value() == EACCES || code.value() == EPERM || code.value() == EROFS)
                return std::string(kNoFolderPermission);
            if (code.value() == ENOMEM) return std::string(kOutOfMemory);
        }
        return e.what();
    } catch (const std::bad_alloc&) {
        return std::string(kOutOfMemory);
    } catch (const std::exception& e) {
        const char* text = e.what();
        return text && *text ? std::string(text) : std::string(kUnknown);
    } catch (...) {
        return kUnknown;
    }
}

}  // namespace RecordingErrors

}  // namespace capture
