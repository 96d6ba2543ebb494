#include "CaptureCore/Shared/Shortcuts/KdeConfig.h"

namespace capture::KdeConfig {

namespace {

std::string_view trimmed(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return {};
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

}  // namespace

std::optional<std::string> value(std::string_view text, std::string_view group, std::string_view key) {
    bool inGroup = false;
    std::optional<std::string> found;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inGroup = line.size() == group.size() + 2 && line.back() == ']' &&
                      line.substr(1, group.size()) == group;
            continue;
        }
        if (!inGroup) continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view name = trimmed(line.substr(0, equals));
        if (const size_t bracket = name.find('['); bracket != std::string_view::npos) name = name.substr(0, bracket);
        if (name == key) found = std::string(trimmed(line.substr(equals + 1)));
    }
    return found;
}

}  // namespace capture::KdeConfig
