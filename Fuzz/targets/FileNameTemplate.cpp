// The user's naming pattern rendered with a window title from another application: both are
// outside input. Input: one byte of kind, eight of date, then pattern NUL title.
#include <cstring>
#include <string>
#include <string_view>

#include "CaptureCore/Files/FileNameTemplate.h"

using capture::FileNameTemplate;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) return -1;
    FileNameTemplate::Context context;
    context.kind = FileNameTemplate::allKinds[data[0] % FileNameTemplate::allKinds.size()];
    int64_t raw;
    std::memcpy(&raw, data + 1, 8);
    // Any moment within a few centuries of 2001.
    context.date.secondsSinceReferenceDate = static_cast<double>(raw % (int64_t(1) << 34));
    context.locale = "ko_KR";
    context.timeZone = "Asia/Seoul";
    context.appName = "브리스클릿";
    std::string_view rest(reinterpret_cast<const char*>(data + 9), size - 9);
    size_t nul = rest.find('\0');
    FileNameTemplate pattern{std::string(rest.substr(0, nul))};
    if (nul != std::string_view::npos) context.windowTitle = std::string(rest.substr(nul + 1));

    std::string path = pattern.render(context);
    // Whatever the pattern and title, the result is a relative path of safe, bounded components.
    if (path.empty() || path.front() == '/' || path.back() == '/') __builtin_trap();
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string_view component(path.data() + start, (slash == std::string::npos ? path.size() : slash) - start);
        if (component.empty() || component == "." || component == ".." ||
            component.size() > FileNameTemplate::maxComponentBytes || component.find('\0') != std::string_view::npos)
            __builtin_trap();
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    (void)pattern.substitute(context);
    (void)FileNameTemplate::sanitizedComponents(rest);
    return 0;
}
