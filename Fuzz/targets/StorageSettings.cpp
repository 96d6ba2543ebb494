// The storage settings stored under "settings.personalStorage", and the key pair's JSON that the
// secret store hands back: read strictly and, as the application reads the settings, through
// their box (which repairs key by key). Whatever the box gives must encode and read back as
// itself, and settings that have an endpoint must always give an object address that presigns.
#include <vector>

#include "JsonTarget.h"

#include "CaptureCore/Sharing/S3Signature.h"
#include "CaptureCore/Sharing/StorageSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const auto repaired =
        capture::SettingsBox<capture::StorageSettings>::decode(bytes, capture::StorageSettings{});
    if (!fuzzing::decodeAndRoundTrip<capture::StorageSettings>(capture::coding::encode(repaired)))
        __builtin_trap();
    for (const auto& settings : {repaired, repaired.typedIn()}) {
        if (auto endpoint = settings.endpoint()) {
            auto object =
                capture::Url::parse(endpoint->absoluteString() + "/" + settings.bucket + "/a%20b.png");
            if (!object) __builtin_trap();
            (void)capture::S3Signature::presign(*object, "PUT", settings.signingRegion(),
                                                capture::StorageCredentials("AKID", "secret"), 3600,
                                                capture::Date::fromUnixSeconds(1735787045));
        }
    }
    if (auto json = fuzzing::parseJson(data, size)) {
        (void)fuzzing::decodeAndRoundTrip<capture::StorageSettings>(*json);
        (void)fuzzing::decodeAndRoundTrip<capture::StorageCredentials>(*json);
    }
    return 0;
}
