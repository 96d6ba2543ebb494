#pragma once
// The system's own file failures, each with the Korean text the user sees. Failures of the
// platform itself (permissions, a full disk) travel as std::system_error instead.

#include <exception>
#include <string_view>

namespace capture {

class CaptureFileError : public std::exception {
public:
    enum Code {
        unreadable,
        encodingFailed,
        invalidRegion,
        noAvailableContent,
        saveFailed,
        cannotFit,
        noSpace,
        tooLarge
    };

    CaptureFileError(Code code) : code_(code) {}
    Code code() const { return code_; }
    static std::string_view errorDescription(Code code);
    std::string_view errorDescription() const { return errorDescription(code_); }
    const char* what() const noexcept override;

    friend bool operator==(const CaptureFileError& a, const CaptureFileError& b) { return a.code_ == b.code_; }

private:
    Code code_;
};

}  // namespace capture
