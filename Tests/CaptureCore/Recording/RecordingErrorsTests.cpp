// What the user reads for each failure a recording can meet.
#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <system_error>

#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Recording/RecordingErrors.h"
#include "CaptureCore/Recording/VideoFiles.h"

using namespace capture;

TEST(RecordingErrors, EveryFailureReadsAsItsOwnText) {
    auto sys = [](int code) {
        return std::make_exception_ptr(std::system_error(code, std::generic_category(), "x"));
    };
    struct Case {
        std::exception_ptr error;
        std::string text;
    } cases[] = {
        {sys(ENOSPC), "디스크 공간이 부족해요. 공간을 비운 뒤 다시 녹화해 주세요."},
        {sys(EDQUOT), "디스크 공간이 부족해요. 공간을 비운 뒤 다시 녹화해 주세요."},
        {sys(EACCES), "저장 폴더에 쓸 권한이 없어요."},
        {sys(EROFS), "저장 폴더에 쓸 권한이 없어요."},
        {std::make_exception_ptr(std::system_error(ENOSPC, std::system_category())),
         "디스크 공간이 부족해요. 공간을 비운 뒤 다시 녹화해 주세요."},
        {std::make_exception_ptr(std::bad_alloc()), "메모리가 부족해요. 다른 앱을 닫고 다시 시도해 주세요."},
        {std::make_exception_ptr(RecordingStreamError(RecordingStreamError::targetGone)),
         "화면 구성이 바뀌었거나 녹화 대상이 사라졌어요."},
        {std::make_exception_ptr(RecordingStreamError(RecordingStreamError::stoppedBySystem)),
         "시스템에서 녹화를 멈췄어요."},
        {std::make_exception_ptr(RecordingErrors::Failure(RecordingErrors::Failure::offScreen)),
         "녹화 영역이 화면 밖에 있어요. 영역을 다시 선택해 주세요."},
        {std::make_exception_ptr(CaptureFileError(CaptureFileError::noAvailableContent)),
         std::string(CaptureFileError::errorDescription(CaptureFileError::noAvailableContent))},
        {std::make_exception_ptr(VideoFileError(VideoFileError::empty)),
         std::string(VideoFileError::errorDescription(VideoFileError::empty))},
    };
    for (const Case& k : cases) EXPECT_EQ(RecordingErrors::describe(k.error), k.text);
}
