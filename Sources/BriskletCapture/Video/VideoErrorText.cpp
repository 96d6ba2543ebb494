#include "BriskletCapture/Video/VideoErrorText.h"

#include <system_error>

#include "BriskletCapture/Video/VideoExporter.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "Platform/FFmpeg/FFmpegMovieWriter.h"

namespace capture::app {

namespace {

using platform::MovieErrorReason;

constexpr const char* kCancelled = "내보내기를 취소했어요.";
constexpr const char* kUnknown = "알 수 없는 오류가 생겼어요.";

}  // namespace

std::string VideoErrorText::withReason(std::string_view lead, int code) {
    const std::string_view why = sentence(platform::movieErrorReason(code));
    return why.empty() ? std::string(lead) : std::string(lead) + " " + std::string(why);
}

std::string_view VideoErrorText::sentence(MovieErrorReason reason) {
    switch (reason) {
        case MovieErrorReason::damaged: return "파일이 손상되었어요.";
        case MovieErrorReason::missing: return "파일을 찾을 수 없어요.";
        case MovieErrorReason::permission: return "권한이 없어요.";
        case MovieErrorReason::diskFull: return "디스크 공간이 부족해요.";
        case MovieErrorReason::unsupported: return "지원하지 않는 형식이에요.";
        case MovieErrorReason::other: break;
    }
    return {};
}

VideoErrorText::Described VideoErrorText::describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return {kCancelled, kCancelled};
    } catch (const VideoFileError& e) {
        return {std::string(e.errorDescription()), std::string(e.errorDescription())};
    } catch (const VideoSourceReadError& e) {
        return {withReason(VideoSourceReadError::kMessage, e.code()), e.detail()};
    } catch (const VideoExportAudioError& e) {
        return {VideoExportAudioError::kMessage, e.detail()};
    } catch (const platform::MovieReadError& e) {
        const std::string_view why = sentence(platform::movieErrorReason(e.code()));
        return {why.empty() ? std::string("동영상 파일이 아니거나 읽을 수 없어요.") : std::string(why), e.what()};
    } catch (const platform::MovieWriterError& e) {
        return {withReason("동영상을 만들지 못했어요.", e.code), e.what()};
    } catch (const std::system_error& e) {
        const int code = e.code().category() == std::generic_category() || e.code().category() == std::system_category()
                             ? e.code().value()
                             : 0;
        return {withReason("파일을 저장하지 못했어요.", code), e.what()};
    } catch (const std::exception& e) {
        return {kUnknown, e.what()};
    } catch (...) {
        return {kUnknown, "unknown exception"};
    }
}

}  // namespace capture::app
