#include "Support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace capture::test {

TempDir::TempDir() {
    std::string base = std::filesystem::temp_directory_path().string() + "/brisklet-test-XXXXXX";
    if (!mkdtemp(base.data())) throw std::runtime_error("mkdtemp failed");
    path_ = base;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Restore write access first so tests that lock folders down can still be cleaned up.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
    std::string p = file(name);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
    return p;
}

ScopedHome::ScopedHome() {
    if (const char* v = std::getenv("BRISKLET_CAPTURE_HOME")) {
        previous_ = v;
        hadPrevious_ = true;
    }
    setenv("BRISKLET_CAPTURE_HOME", dir_.path().c_str(), 1);
}

ScopedHome::~ScopedHome() {
    if (hadPrevious_)
        setenv("BRISKLET_CAPTURE_HOME", previous_.c_str(), 1);
    else
        unsetenv("BRISKLET_CAPTURE_HOME");
}

}  // namespace capture::test
