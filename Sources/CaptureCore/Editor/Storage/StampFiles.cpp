#include "CaptureCore/Editor/Storage/StampFiles.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>

#include "CaptureCore/Editor/Storage/EditorAssets.h"
#include "CaptureCore/Shared/FileSystem.h"

namespace capture::StampFiles {

namespace {

using Digest = std::array<unsigned char, 32>;

Digest sha256(const std::vector<uint8_t>& bytes) {
    Digest d{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), d.data(), &length, EVP_sha256(), nullptr);
    return d;
}

// The asset name of a plain "<name>.png" entry, else nothing.
std::optional<std::string> stampName(const std::filesystem::directory_entry& entry) {
    std::error_code e;
    if (!entry.is_regular_file(e) || entry.is_symlink(e)) return std::nullopt;
    const std::filesystem::path& p = entry.path();
    if (p.extension() != ".png") return std::nullopt;
    std::string name = p.stem().string();
    if (!EditorAssets::isAssetName(name)) return std::nullopt;
    return name;
}

}  // namespace

std::optional<std::string> sameContent(const std::string& folder, const std::vector<uint8_t>& png) {
    std::error_code e;
    std::filesystem::directory_iterator it(folder, e);
    if (e) return std::nullopt;
    const Digest wanted = sha256(png);
    for (const auto& entry : it) {
        const auto name = stampName(entry);
        if (!name || entry.file_size(e) != png.size() || e) continue;
        const auto bytes = readFileBytes(entry.path().string());
        if (bytes && sha256(*bytes) == wanted) return name;
    }
    return std::nullopt;
}

size_t prune(const std::string& folder, const std::set<std::string>& referenced, Date now) {
    std::error_code e;
    std::filesystem::directory_iterator it(folder, e);
    if (e) return 0;
    std::vector<std::filesystem::path> stale;
    for (const auto& entry : it) {
        const auto name = stampName(entry);
        if (!name || referenced.count(*name)) continue;
        struct stat st;
        if (::lstat(entry.path().c_str(), &st) != 0) continue;
        const double changed = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) * 1e-9;
        if (now.unixSeconds() - changed > kGraceSeconds) stale.push_back(entry.path());
    }
    size_t removed = 0;
    for (const auto& path : stale)
        if (std::filesystem::remove(path, e)) ++removed;
    return removed;
}

}  // namespace capture::StampFiles
