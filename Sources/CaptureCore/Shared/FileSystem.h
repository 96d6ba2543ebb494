#pragma once
// File primitives that every writer of the system goes through: lexical path standardizing,
// atomic replacement, moves that never overwrite, and the private (0700/0600) trees.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace capture {

// Lexical: collapses "//", removes "." and resolves ".." against earlier components, drops a
// trailing slash. A relative path stays relative; ".." above the root of an absolute path is dropped.
std::string standardizedPath(std::string_view path);
std::string lastPathComponent(std::string_view path);
// Without the dot; empty when there is none (a leading dot alone does not start an extension).
std::string pathExtension(std::string_view path);
std::string deletingPathExtension(std::string_view path);
std::string parentPath(std::string_view path);
std::string appendingPathComponent(std::string_view path, std::string_view component);

bool fileExists(const std::string& path);  // follows links
bool isDirectory(const std::string& path);  // follows links
std::optional<uint64_t> fileSize(const std::string& path);
// Identity of two existing files: same device and inode.
bool isSameFile(const std::string& a, const std::string& b);

// Creates the folder and any missing parents with `mode` for those it creates.
std::error_code createDirectories(const std::string& path, mode_t mode = 0755);
// Creates the folder (and parents) and makes sure the folder itself is 0700.
std::error_code createPrivateDirectory(const std::string& path);

// Whole-file reads take only a regular file of at most `maxBytes`: a FIFO or device put in the
// place of a file never blocks the open or the read (O_NONBLOCK until the type is checked), nor
// feeds bytes without end. Each caller passes the limit that fits what it reads.
inline constexpr uint64_t kDefaultReadLimit = uint64_t(256) << 20;
// A file the system keeps inside its own folders is refused when its name is a link (ELOOP), so
// nothing put there reads another file in its place.
enum class FileLinks { follow, refuse };

std::optional<std::vector<uint8_t>> readFileBytes(const std::string& path, uint64_t maxBytes = kDefaultReadLimit,
                                                  FileLinks links = FileLinks::follow);
// The same, saying why nothing came back: ENOENT for a missing file, EINVAL for one that is not a
// regular file (EISDIR for a folder), EFBIG above the limit, the open or read error otherwise.
std::optional<std::vector<uint8_t>> readFileBytes(const std::string& path, std::error_code& error,
                                                  uint64_t maxBytes = kDefaultReadLimit,
                                                  FileLinks links = FileLinks::follow);
// The first `maxBytes` of a regular file, or all of it when shorter (`whole` then true), with the
// same refusals as readFileBytes: for readers of headers, which may not need the rest.
std::optional<std::vector<uint8_t>> readFilePrefix(const std::string& path, size_t maxBytes, bool& whole,
                                                   FileLinks links = FileLinks::follow);
// A regular file opened for reading with those refusals (blocking reads once the type is
// checked), or -1 with `error` saying why; `size` gets its size at the open. The caller closes it.
int openRegularFile(const std::string& path, std::error_code& error, FileLinks links = FileLinks::follow,
                    uint64_t* size = nullptr);
// Writes all `size` bytes to `fd`, going on after short and interrupted writes; false at the
// first error, with errno telling which.
bool writeAll(int fd, const void* data, size_t size);

// Modes: a file the user reads is made with `kUserFileMode`, which the user's umask trims as it
// trims every other program's files; a private mode (no group or other bits, such as 0600) is
// set exactly, whatever the umask.
constexpr mode_t kUserFileMode = 0666;

// Writes to a temporary file in the target folder, fsyncs it, then renames it over `path`.
// The previous content stays intact until the new one is complete.
std::error_code writeFileAtomically(const std::string& path, const void* data, size_t size,
                                    mode_t mode = kUserFileMode);
inline std::error_code writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                                           mode_t mode = kUserFileMode) {
    return writeFileAtomically(path, bytes.data(), bytes.size(), mode);
}

// Moves `from` to `to` and fails with EEXIST rather than replace anything at `to`, even one
// created a moment before. renameat2(RENAME_NOREPLACE) where the filesystem has it, link + unlink
// where it does not; across filesystems the file is first copied into an exclusive temporary
// beside the target, then linked into place.
std::error_code moveItemNoReplace(const std::string& from, const std::string& to);
// Streams a copy into an exclusive temporary in the target folder, then links it into place;
// EEXIST when `to` exists. The source is untouched.
std::error_code copyFileNoReplace(const std::string& from, const std::string& to, mode_t mode = kUserFileMode);
// Writes the bytes as a new file at `to`; EEXIST when something is there. Nothing appears under
// `to` unless the whole content was written.
std::error_code writeNewFileNoReplace(const std::string& to, const void* data, size_t size,
                                      mode_t mode = kUserFileMode);

// A unique temporary name beside `path` (same folder, hidden, not created).
std::string temporarySiblingPath(const std::string& path);

}  // namespace capture
