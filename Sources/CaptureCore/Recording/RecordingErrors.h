#pragma once
// The failures of a recording's live sources and of its set-up, each with the Korean text the user
// reads, and the one function that turns any error of a recording into that text. File-system
// failures travel as std::system_error and are read by their errno here: a full disk and a folder
// we may not write to are told apart from everything else.
//
// Thread: any (values and a pure function).

#include <exception>
#include <string>
#include <string_view>

namespace capture {

// The screen stream or the system-audio source stopped, or could not start.
class RecordingStreamError : public std::exception {
public:
    enum Code {
        targetGone,       // the display or the window went away, or the display connection broke
        stoppedBySystem,  // the sound server or the window system ended the capture
    };

    RecordingStreamError(Code code) : code_(code) {}
    Code code() const { return code_; }
    static std::string_view errorDescription(Code code);
    const char* what() const noexcept override;

    friend bool operator==(const RecordingStreamError& a, const RecordingStreamError& b) {
        return a.code_ == b.code_;
    }

private:
    Code code_;
};

namespace RecordingErrors {

// A region that lies on no display.
class Failure : public std::exception {
public:
    enum Code { offScreen };
    Failure(Code code = offScreen) : code_(code) {}
    Code code() const { return code_; }
    const char* what() const noexcept override;

private:
    Code code_;
};

inline constexpr std::string_view kDiskFull = "디스크 공간이 부족해요. 공간을 비운 뒤 다시 녹화해 주세요.";
inline constexpr std::string_view kNoFolderPermission = "저장 폴더에 쓸 권한이 없어요.";
inline constexpr std::string_view kOutOfMemory = "메모리가 부족해요. 다른 앱을 닫고 다시 시도해 주세요.";

// The user's text of any error a recording can meet; an empty pointer or an unknown error that
// says nothing reads as the unknown error's own text.
std::string describe(const std::exception_ptr& error);

}  // namespace RecordingErrors

}  // namespace capture
