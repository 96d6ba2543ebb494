#include "CaptureCore/Sharing/UpdateVerifier.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <memory>
#include <system_error>

#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"

namespace capture::UpdateVerifier {

const char* const kReleasePublicKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MCowBQYDK2VwAyEAmpP+Yy+9JpE3DoBHhLq3waPBQZVDmGA5e8MKMBK+HTo=\n"
    "-----END PUBLIC KEY-----\n";

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void failSystem(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

bool hasDotDot(const std::string& name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

// libarchive leaves its error text unset for some failures.
std::string errorText(archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "no reason given";
}

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : "/") + part;
    return out;
}

// Whether the link at `name` (inside the stage) points at a place inside it, following the links
// the stage holds (`links`: name → target, names without "." or ".." pieces) as the system would.
// A chain too long to follow counts as leaving.
bool linkStaysInside(const std::string& name, const std::string& target,
                     const std::map<std::string, std::string>& links) {
    if (target.empty() || target.front() == '/') return false;
    std::vector<std::string> at = components(name);
    if (at.empty()) return false;
    at.pop_back();  // a link's target is read from its own folder
    std::deque<std::string> left;
    for (std::string& piece : components(target)) left.push_back(std::move(piece));
    int followed = 0;
    while (!left.empty()) {
        std::string piece = std::move(left.front());
        left.pop_front();
        if (piece == ".") continue;
        if (piece == "..") {
            if (at.empty()) return false;
            at.pop_back();
            continue;
        }
        at.push_back(std::move(piece));
        const auto link = links.find(joined(at));
        if (link == links.end()) continue;
        if (++followed > 40 || link->second.empty() || link->second.front() == '/') return false;
        at.pop_back();
        std::vector<std::string> more = components(link->second);
        left.insert(left.begin(), more.begin(), more.end());
    }
    return true;
}

struct ReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

}  // namespace

std::string sha256Hex(const std::string& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) failSystem("open");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("sha256 unavailable");
    std::vector<uint8_t> chunk(1 << 20);
    while (true) {
        const ssize_t got = ::read(file.get(), chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            failSystem("read");
        }
        if (got == 0) break;
        EVP_DigestUpdate(context.get(), chunk.data(), static_cast<size_t>(got));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

bool signatureValid(const std::string& path, const std::vector<uint8_t>& signature,
                    const std::string& publicKeyPem) {
    if (signature.size() != kSignatureSize) return false;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())),
                                                  BIO_free);
    if (!bio) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                           EVP_PKEY_free);
    if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_ED25519) return false;

    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // Ed25519 signs the whole message at once; a mapping keeps a large archive out of the heap.
    const auto size = static_cast<size_t>(info.st_size);
    void* bytes = nullptr;
    if (size > 0) {
        bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
        if (bytes == MAP_FAILED) return false;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool valid = context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                 EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                                  static_cast<const unsigned char*>(bytes ? bytes : ""), size) == 1;
    if (bytes) ::munmap(bytes, size);
    return valid;
}

void extract(const std::string& archivePath, const std::string& stage, uint64_t maxBytes, size_t maxEntries) {
    std::unique_ptr<archive, ReadDeleter> reader(archive_read_new());
    std::unique_ptr<archive, WriteDeleter> writer(archive_write_disk_new());
    if (!reader || !writer) throw Refused("libarchive unavailable");
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_xz(reader.get());
    archive_read_support_filter_zstd(reader.get());
    // Our own checks below refuse absolute names before the stage is put in front of them, so
    // libarchive's absolute-path guard (which would refuse that prefix) is not asked for.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME);
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK)
        throw Refused("unreadable archive: " + errorText(reader.get()));

    uint64_t total = 0;
    size_t entries = 0;
    std::map<std::string, std::string> links;  // every link unpacked so far, by its name in the stage
    archive_entry* entry = nullptr;
    while (true) {
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF) break;
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN)
            throw Refused("damaged archive: " + errorText(reader.get()));
        if (++entries > maxEntries) throw Refused("too many entries");
        const char* rawName = archive_entry_pathname(entry);
        const std::string name = rawName ? rawName : "";
        if (name.empty() || name.front() == '/' || hasDotDot(name)) throw Refused("entry outside the stage: " + name);
        if (archive_entry_hardlink(entry)) throw Refused("hard link: " + name);
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char* rawTarget = archive_entry_symlink(entry);
            const std::string target = rawTarget ? rawTarget : "";
            // Checked through the links already unpacked: `a -> x/..` stays inside as text but
            // leaves the stage when x is itself a link to "..".
            links[joined(components(name))] = target;
            if (!linkStaysInside(name, target, links)) throw Refused("link out of the stage: " + name);
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            throw Refused("special file: " + name);
        }
        if (archive_entry_size_is_set(entry)) {
            total += static_cast<uint64_t>(std::max<int64_t>(0, archive_entry_size(entry)));
            if (total > maxBytes) throw Refused("archive too large");
        }
        // Nothing of the archive's owners or set-id bits reaches the disk.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        archive_entry_set_pathname(entry, (stage + "/" + name).c_str());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            throw Refused(std::string("cannot write ") + name + ": " + errorText(writer.get()));
        if (type == AE_IFREG) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            uint64_t written = 0;
            while (true) {
                const int got = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (got == ARCHIVE_EOF) break;
                if (got != ARCHIVE_OK) throw Refused(std::string("damaged entry: ") + name);
                written += size;
                if (written > maxBytes) throw Refused("archive too large");
                if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                    throw Refused(std::string("cannot write ") + name + ": " + errorText(writer.get()));
            }
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            throw Refused(std::string("cannot finish ") + name + ": " + errorText(writer.get()));
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        throw Refused("cannot finish: " + errorText(writer.get()));
    // A link checked on its arrival may have been sent out of the stage by one that came later
    // (`a -> x/y` first, `x -> ..` after it): all of them once more, through all of them.
    for (const auto& [name, target] : links)
        if (!linkStaysInside(name, target, links)) throw Refused("link out of the stage: " + name);
}

std::optional<Identity> identity(const std::string& root) {
    const std::string path = root + "/" + kIdentityPath;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 64 * 1024) return std::nullopt;
    auto bytes = readFileBytes(path, 64 * 1024);
    if (!bytes) return std::nullopt;
    try {
        const Json json = coding::parse(*bytes);
        Identity found{coding::require<std::string>(json, "identifier"), coding::require<std::string>(json, "version")};
        return found;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

struct DirDeleter {
    void operator()(DIR* d) const { ::closedir(d); }
};

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, DirDeleter> dir(::opendir(folder.c_str()));
    if (!dir) return names;
    while (dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool executableFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR);
}

}  // namespace

std::optional<std::string> stagedApplication(const std::string& stage) {
    for (const std::string& name : entries(stage)) {
        const std::string candidate = stage + "/" + name;
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
        if (identity(candidate) && executableFile(candidate + "/bin/brisklet-capture")) return candidate;
    }
    return std::nullopt;
}

bool replaceable(const std::string& root) {
    if (!identity(root)) return false;
    const std::vector<std::string> programs = entries(root + "/bin");
    if (programs.empty()) return false;
    for (const std::string& name : programs)
        if (name.rfind("brisklet-capture", 0) != 0) return false;
    const std::string parent = root.substr(0, root.find_last_of('/') == 0 ? 1 : root.find_last_of('/'));
    return ::access(root.c_str(), W_OK) == 0 && !parent.empty() && ::access(parent.c_str(), W_OK) == 0;
}

}  // namespace capture::UpdateVerifier
