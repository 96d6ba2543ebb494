#pragma once
// The error of work the user backed out of (a declined alert, a cancelled panel). Callers that
// receive it end quietly: it is never shown as a failure.

#include <exception>
#include <stdexcept>

namespace capture {

struct CancellationError : std::runtime_error {
    CancellationError() : std::runtime_error("작업을 취소했어요.") {}
};

// True when `error` holds a CancellationError.
inline bool isCancellation(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace capture
