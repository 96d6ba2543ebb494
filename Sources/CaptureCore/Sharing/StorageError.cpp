#include "CaptureCore/Sharing/StorageError.h"

namespace capture {

namespace {

std::string describe(StorageError::Kind kind, int64_t status) {
    switch (kind) {
        case StorageError::Kind::response:
            return "저장소가 업로드를 받지 않았어요. (HTTP " + std::to_string(status) + ")";
        case StorageError::Kind::configuration:
            return "저장소와 접근 키를 확인해 주세요.";
        case StorageError::Kind::vault:
            // The keys live in the desktop's keyring (Secret Service), not in a Mac keychain.
            return "데스크톱 키링에서 저장소 키를 읽거나 저장할 수 없어요.";
        case StorageError::Kind::unsupportedFile:
            return "올릴 수 있는 이미지나 동영상 파일을 선택하세요.";
    }
    return {};
}

}  // namespace

StorageError::StorageError(Kind kind, int64_t status)
    : kind_(kind), status_(status), description_(describe(kind, status)) {}

}  // namespace capture
