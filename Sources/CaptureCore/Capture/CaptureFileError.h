#pragma once
// The file and capture failures that reach the user: each carries the Korean text shown in the
// notice, which is also what what() returns.

#include <exception>
#include <string_view>

namespace capture {

class CaptureFileError : public std::exception {
public:
    enum class Kind { unreadable, encodingFailed, invalidRegion, noAvailableContent, saveFailed, cannotFit };

    explicit CaptureFileError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    const char* what() const noexcept override;
    static std::string_view message(Kind kind);

    static CaptureFileError unreadable() { return CaptureFileError(Kind::unreadable); }
    static CaptureFileError encodingFailed() { return CaptureFileError(Kind::encodingFailed); }
    static CaptureFileError invalidRegion() { return CaptureFileError(Kind::invalidRegion); }
    static CaptureFileError noAvailableContent() { return CaptureFileError(Kind::noAvailableContent); }
    static CaptureFileError saveFailed() { return CaptureFileError(Kind::saveFailed); }
    static CaptureFileError cannotFit() { return CaptureFileError(Kind::cannotFit); }

private:
    Kind kind_;
};

}  // namespace capture
