#pragma once
// Removing files the way the user expects: saved files go to the freedesktop trash, files the
// user never saved are removed for good. A file that is already gone counts as done; any other
// failure throws std::runtime_error with a Korean description.

#include <string>

namespace capture::platform {

void moveToTrash(const std::string& path);
void removeFile(const std::string& path);

}  // namespace capture::platform
