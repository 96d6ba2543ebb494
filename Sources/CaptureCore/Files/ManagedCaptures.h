#pragma once
// The managed folder of captures the user has not saved yet: whether a file lies in it, exporting
// a capture to the user's folder (moved out of the managed folder, or copied from anywhere else,
// never over an existing file), and deleting old unsaved captures at launch.

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "CaptureCore/Shared/Date.h"
#include "CaptureCore/Shared/Url.h"

namespace capture::ManagedCaptures {

// True when `file` lies strictly inside `folder`, both taken with symbolic links resolved.
bool contains(const Url& file, const Url& folder);

// Moves (from the managed folder) or copies (from anywhere else) `source` into `folder` under
// `name` (a relative path that may hold "/"; the source's extension is added) or the source's own
// name, taking the first free numbered name. Returns the exported file; the source itself when
// the destination is the source.
Url exportFile(const Url& source, const Url& folder, const std::optional<std::string>& name,
               const Url& managedFolder);

// Deletes regular files older than `days` days that are not kept, then the sub-folders left empty
// (deepest first; the folder itself stays). Never follows a symbolic link and never removes a
// tree recursively. Returns the deleted files in the order of deletion; never throws.
std::vector<Url> cleanup(int days, const std::unordered_set<Url>& keeping, Date now, const Url& folder);

// The safety checks of cleanup: the resolved folder exists as a folder, has at least four path
// components ("/" counts as one), and is neither the home folder nor one that contains it.
bool isSafeToClean(const std::string& folder);

// The path with "." and ".." removed and every symbolic link of its existing part resolved.
std::string resolvedPath(const std::string& path);

}  // namespace capture::ManagedCaptures
