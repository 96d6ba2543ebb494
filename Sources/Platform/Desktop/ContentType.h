#pragma once
// What kind of document a file is, from its name and its first bytes (the shared MIME database),
// the way files handed to the application are told apart.

#include <string>

namespace capture::platform {

enum class ContentKind { unknown, movie, gif, image, other };

// `unknown` when no type can be determined (a missing or unreadable file).
ContentKind contentKind(const std::string& path);

}  // namespace capture::platform
