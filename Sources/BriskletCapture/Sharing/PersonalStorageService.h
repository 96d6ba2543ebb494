#pragma once
// What the application shell needs of the user's upload storage.

#include <exception>
#include <functional>
#include <string>

#include "BriskletCapture/Services/AppBus.h"
#include "CaptureCore/Shared/Url.h"

namespace capture::app {

class PersonalStorageService {
public:
    enum class Provider { s3, r2 };

    virtual ~PersonalStorageService() = default;

    // True when the bucket and its access keys are set up.
    virtual bool available() const = 0;
    virtual Provider provider() const = 0;
    virtual std::string bucket() const = 0;
    // Uploads the file and completes on the main actor with a time-limited link or the error.
    virtual void upload(const Url& file, AppBus::UploadCompletion completion) = 0;
    // The storage's own error for a setup that cannot upload ("저장소와 접근 키를 확인해 주세요.").
    virtual std::exception_ptr configurationError() const = 0;
};

}  // namespace capture::app
