// The release record the update server answers with: read strictly, and whatever is accepted
// must encode and read back as itself. Its version texts are ordered by the same rules whatever
// they hold: every text equals itself, and swapping the two sides swaps the answer.
#include <string>

#include "JsonTarget.h"

#include "CaptureCore/Sharing/CaptureRelease.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using capture::AppVersion::Order;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t cut = text.find('\n');
    const std::string a = text.substr(0, cut);
    const std::string b = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    if (capture::AppVersion::compare(a, a) != Order::same) __builtin_trap();
    const Order forward = capture::AppVersion::compare(a, b);
    const Order backward = capture::AppVersion::compare(b, a);
    if ((forward == Order::same) != (backward == Order::same)) __builtin_trap();
    if (forward == Order::descending && backward != Order::ascending) __builtin_trap();
    (void)capture::AppVersion::known(text);
    if (auto json = fuzzing::parseJson(data, size)) (void)fuzzing::decodeAndRoundTrip<capture::CaptureRelease>(*json);
    return 0;
}
