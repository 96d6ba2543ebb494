#pragma once
// The picture files of the "Stamps" folder (image stamps and backdrop pictures, each
// "<asset name>.png"): finding the file that already holds a picture, so choosing the same picture
// twice does not store it twice, and removing the files nothing refers to any more.
//
// Thread: any; the folder is only read and pruned, never locked.
//
// Usage: if (auto name = StampFiles::sameContent(folder, png)) choose(*name);
//        StampFiles::prune(folder, {"A1B2…"}, Date::systemNow());

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CaptureCore/Shared/Date.h"

namespace capture::StampFiles {

// Files younger than this are kept even when unreferenced: another editor window may have just
// written one for a document that no preference names yet.
inline constexpr double kGraceSeconds = 24 * 3600;

// The asset name of a file in `folder` whose bytes hash (SHA-256) like `png`; nothing when none.
std::optional<std::string> sameContent(const std::string& folder, const std::vector<uint8_t>& png);

// Removes every "<name>.png" of `folder` whose name is not in `referenced` and that was last
// changed more than kGraceSeconds before `now`; symbolic links and other files stay. Answers how
// many were removed.
size_t prune(const std::string& folder, const std::set<std::string>& referenced, Date now);

}  // namespace capture::StampFiles
