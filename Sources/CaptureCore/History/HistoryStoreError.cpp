#include "CaptureCore/History/HistoryStoreError.h"

namespace capture {

HistoryStoreError::HistoryStoreError(Reason reason, int32_t code, std::string message)
    : reason(reason), code(code), message(std::move(message)), description_(errorDescription()) {}

std::string HistoryStoreError::errorDescription() const {
    switch (reason) {
        case Reason::open:
        case Reason::corrupt:
            return "캡처 기록 파일을 열지 못했어요. (" + std::to_string(code) + ") " + message;
        case Reason::query:
            return "캡처 기록을 저장하지 못했어요. (" + std::to_string(code) + ") " + message;
        case Reason::notOpen:
            return "캡처 기록을 쓸 수 없어요.";
        case Reason::salvage:
            return "기록을 복구하지 못했어요. " + message;
    }
    return message;
}

}  // namespace capture
