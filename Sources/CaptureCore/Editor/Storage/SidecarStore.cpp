#include "CaptureCore/Editor/Storage/SidecarStore.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>

#include "CaptureCore/Editor/Annotations/AnnotationInput.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture {

namespace fs = std::filesystem;

namespace {

constexpr mode_t privateFile = 0600;
constexpr const char* stagingPrefix = ".staging-";
constexpr double staleStagingSeconds = 3600;

std::string isoDate(Date date) {
    const auto t = static_cast<time_t>(std::floor(date.unixSeconds()));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// The internet date-time form without fractions: 2025-03-01T09:30:00Z or with a ±hh:mm offset.
std::optional<Date> parseIsoDate(const std::string& s) {
    int y, mo, d, h, mi, sec;
    char tail[8] = {};
    int consumed = 0;
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &consumed) != 6 ||
        consumed != 19)
        return std::nullopt;
    const std::string zone = s.substr(19);
    int offset = 0;
    if (zone != "Z") {
        int oh, om;
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' ||
            std::sscanf(zone.c_str() + 1, "%2d:%2d%1s", &oh, &om, tail) != 2 || oh > 23 || om > 59)
            return std::nullopt;
        offset = (oh * 60 + om) * 60 * (zone[0] == '-' ? -1 : 1);
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;
    return Date::fromUnixSeconds(static_cast<double>(timegm(&tm) - offset));
}

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

std::error_code writePrivate(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, privateFile);
    if (fd < 0) return lastError();
    const bool ok = writeAll(fd, bytes.data(), bytes.size());
    const std::error_code e = ok ? std::error_code() : lastError();
    if (::close(fd) != 0 && ok) return lastError();
    return e;
}

std::vector<uint8_t> encodeManifest(const SidecarManifest& m) {
    const std::string text = manifestJson(m);
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::optional<SidecarManifest> readManifest(const std::string& folder) {
    const std::string path = appendingPathComponent(folder, "manifest.json");
    auto bytes = readFileBytes(path, AnnotationInput::sidecar.maxBytes, FileLinks::refuse);
    if (!bytes) return std::nullopt;
    return SidecarStore::decodeManifest(*bytes);
}

void removeTree(const std::string& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Staging folders of writes that never finished (the process died) would otherwise stay forever;
// the first write of a session over a root clears those older than an hour.
void removeAbandonedStaging(const std::string& root) {
    static std::mutex mutex;
    static std::set<std::string> swept;
    {
        std::lock_guard lock(mutex);
        if (!swept.insert(root).second) return;
    }
    std::error_code e;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(root, e), end; !e && it != end; it.increment(e)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(stagingPrefix, 0) != 0 || !it->is_directory(e) || it->is_symlink(e)) continue;
        const auto written = fs::last_write_time(it->path(), e);
        if (e) continue;
        if (std::chrono::duration<double>(now - written).count() > staleStagingSeconds) removeTree(it->path().string());
    }
}

}  // namespace

// A manifest is outside input (any program may have written it): beyond the sidecar's byte limit it
// is refused before it is read, beyond its item and point counts once read in one pass, and the
// document that decodes is held to what the editor can draw.
std::optional<SidecarManifest> SidecarStore::decodeManifest(const std::vector<uint8_t>& bytes) {
    if (bytes.size() > AnnotationInput::sidecar.maxBytes) return std::nullopt;
    try {
        auto manifest = manifestFromJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (!AnnotationInput::withinLimits(manifest.document, AnnotationInput::sidecar)) return std::nullopt;
        if (!AnnotationInput::sanitize(manifest.document)) return std::nullopt;
        return manifest;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<FileSignature> FileSignature::of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileSignature{static_cast<int64_t>(st.st_size),
                         static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9};
}

bool FileSignature::matches(const FileSignature& other) const {
    return size == other.size && std::fabs(modified - other.modified) < 0.01;
}

void to_json(Json& j, const FileSignature& s) {
    j = Json::object();
    j["size"] = s.size;
    j["modified"] = coding::encodeDouble(s.modified);
}

void from_json(const Json& j, FileSignature& s) {
    s.size = coding::require<int64_t>(j, "size");
    s.modified = coding::require<double>(j, "modified");
}

void to_json(Json& j, const SidecarManifest& m) {
    j = Json::object();
    j["assets"] = coding::encode(m.assets);
    j["document"] = coding::encode(m.document);
    j["path"] = m.path;
    j["saved"] = isoDate(m.saved);
    j["schema"] = m.schema;
    j["signature"] = coding::encode(m.signature);
}

namespace {
// Every member but the document.
void readManifestMembers(const Json& j, SidecarManifest& m) {
    m.assets = coding::require<std::vector<std::string>>(j, "assets");
    m.path = coding::require<std::string>(j, "path");
    auto saved = parseIsoDate(coding::require<std::string>(j, "saved"));
    if (!saved) throw DecodingError("saved: not an ISO 8601 date-time");
    m.saved = *saved;
    m.schema = coding::require<int64_t>(j, "schema");
    m.signature = coding::require<FileSignature>(j, "signature");
}
}  // namespace

void from_json(const Json& j, SidecarManifest& m) {
    readManifestMembers(j, m);
    m.document = coding::require<AnnotationDocument>(j, "document");
}

std::string manifestJson(const SidecarManifest& m) {
    coding::JsonWriter w;
    w.text().reserve(1024 + m.document.annotations.size() * 768);
    w.beginObject();
    w.key("assets");
    w.raw(coding::serialize(coding::encode(m.assets)));
    w.key("document");
    writeAnnotationDocument(w, m.document);
    w.key("path");
    w.string(m.path);
    w.key("saved");
    w.string(isoDate(m.saved));
    w.key("schema");
    w.integer(m.schema);
    w.key("signature");
    w.raw(coding::serialize(coding::encode(m.signature)));
    w.endObject();
    return std::move(w.text());
}

SidecarManifest manifestFromJson(std::string_view text) {
    try {
        coding::JsonReader r(text);
        if (r.peek() != coding::JsonReader::Kind::object) throw DecodingError("expected an object");
        r.beginObject();
        Json members = Json::object();  // the small ones, read through the tree
        std::optional<AnnotationDocument> document;
        std::string_view key;
        while (r.nextKey(key)) {
            if (key != "document") {
                const std::string name(key);
                members[name] = coding::parse(r.rawValue());
                continue;
            }
            try {
                document = readAnnotationDocument(r);
            } catch (const coding::JsonSyntaxError&) {
                throw;
            } catch (const coding::NestedTooDeep&) {
                throw;
            } catch (const DecodingError&) {
                document.reset();  // a later "document" may still stand, as in the tree
            }
        }
        r.finish();
        SidecarManifest m;
        readManifestMembers(members, m);
        if (!document) throw DecodingError("document: not an annotation document");
        m.document = std::move(*document);
        return m;
    } catch (const coding::NestedTooDeep&) {
        return coding::decode<SidecarManifest>(coding::parse(text));
    }
}

bool SidecarStore::isValidAssetName(std::string_view name) {
    if (name.empty()) return false;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    // Invalid UTF-8 comes back with replacement characters, which are neither letters nor numbers.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return false;
    it->setText(text);
    int count = 0;
    for (int32_t start = it->first(), end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        if (++count > 64) return false;
        const UChar32 c = text.char32At(start);
        if (c == '-' || c == '_') {
            if (end - start != 1) return false;
            continue;
        }
        // Every code point of the character, not only its first: a grapheme may join a "/" or a
        // "." to a letter before it (a prepended letter such as U+0D4E), and the name is a file's.
        for (int32_t i = start; i < end; i = text.moveIndex32(i, 1)) {
            const UChar32 part = text.char32At(i);
            const bool ok = u_isUAlphabetic(part) || u_getNumericValue(part) != U_NO_NUMERIC_VALUE ||
                            (i != start && (U_GET_GC_MASK(part) & U_GC_M_MASK) != 0);
            if (!ok) return false;
        }
    }
    return count > 0;
}

std::string SidecarStore::folder(const std::string& imagePath) const {
    const std::string path = standardizedPath(imagePath);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(path.data(), path.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string name;
    for (unsigned int i = 0; i < length && name.size() < 40; ++i) {
        name += hex[digest[i] >> 4];
        name += hex[digest[i] & 15];
    }
    return appendingPathComponent(root_, name + ".bkcedit");
}

std::error_code SidecarStore::write(const std::string& imagePath, const AnnotationDocument& document,
                                    const std::vector<uint8_t>& base,
                                    const std::map<std::string, std::vector<uint8_t>>& assets,
                                    std::optional<FileSignature> signature) const {
    if (!signature) signature = FileSignature::of(imagePath);
    if (!signature) return std::make_error_code(std::errc::no_such_file_or_directory);
    if (auto e = createPrivateDirectory(root_)) return e;
    removeAbandonedStaging(root_);

    const std::string target = folder(imagePath);
    const std::string staging = appendingPathComponent(root_, stagingPrefix + Uuid::random().string());
    if (::mkdir(staging.c_str(), 0700) != 0) return lastError();
    struct Cleanup {
        std::string path;
        ~Cleanup() { removeTree(path); }
    } cleanup{staging};
    if (::mkdir(appendingPathComponent(staging, "assets").c_str(), 0700) != 0) return lastError();

    if (auto e = writePrivate(appendingPathComponent(staging, "base.png"), base)) return e;
    SidecarManifest manifest;
    for (const auto& [name, bytes] : assets) {
        if (!isValidAssetName(name)) continue;
        if (auto e = writePrivate(appendingPathComponent(staging, "assets/" + name + ".png"), bytes)) return e;
        manifest.assets.push_back(name);
    }
    std::sort(manifest.assets.begin(), manifest.assets.end());
    manifest.path = standardizedPath(imagePath);
    manifest.signature = *signature;
    manifest.document = document;
    manifest.saved = Date::systemNow();
    std::vector<uint8_t> encoded;
    try {
        encoded = encodeManifest(manifest);
    } catch (const EncodingError&) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (auto e = writePrivate(appendingPathComponent(staging, "manifest.json"), encoded)) return e;

    // Exchange in one step so no reader ever sees half of either sidecar; the old one then sits at
    // the staging path and goes with it.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) return {};
    if (errno != ENOENT && errno != EINVAL && errno != ENOSYS) return lastError();
    if (errno == ENOENT) {
        if (::rename(staging.c_str(), target.c_str()) != 0) return lastError();
        return {};
    }
    // Filesystems without the exchange: replace in two renames, the old sidecar kept until the end.
    const std::string old = staging + ".old";
    const bool hadOld = ::rename(target.c_str(), old.c_str()) == 0;
    if (::rename(staging.c_str(), target.c_str()) != 0) {
        const std::error_code e = lastError();
        if (hadOld) ::rename(old.c_str(), target.c_str());
        return e;
    }
    if (hadOld) removeTree(old);
    return {};
}

std::optional<SidecarPackage> SidecarStore::read(const std::string& imagePath) const {
    const std::string dir = folder(imagePath);
    auto manifest = readManifest(dir);
    if (!manifest) return std::nullopt;
    auto current = FileSignature::of(imagePath);
    if (!current || !current->matches(manifest->signature)) return std::nullopt;
    // Every file of the package is the store's own: a link or anything but a regular file in
    // its place is refused, so a FIFO there never holds the editor's queue.
    auto base = readFileBytes(appendingPathComponent(dir, "base.png"), ImageDecoder::kMaxFileBytes, FileLinks::refuse);
    if (!base) return std::nullopt;
    SidecarPackage package{std::move(*manifest), std::move(*base), {}};
    for (const std::string& name : package.manifest.assets) {
        if (!isValidAssetName(name)) continue;
        if (auto bytes = readFileBytes(appendingPathComponent(dir, "assets/" + name + ".png"),
                                       ImageDecoder::kMaxFileBytes, FileLinks::refuse))
            package.assets.emplace(name, std::move(*bytes));
    }
    return package;
}

std::error_code SidecarStore::move(const std::string& from, const std::string& to) const {
    const std::string oldFolder = folder(from);
    const std::string newFolder = folder(to);
    if (!fileExists(appendingPathComponent(oldFolder, "manifest.json"))) return {};
    if (oldFolder != newFolder) {
        std::error_code e;
        if (fs::symlink_status(newFolder, e).type() != fs::file_type::not_found) {
            fs::remove_all(newFolder, e);
            if (e) return e;
        }
        if (::rename(oldFolder.c_str(), newFolder.c_str()) != 0) return lastError();
    }
    auto manifest = readManifest(newFolder);
    if (!manifest) return {};
    manifest->path = standardizedPath(to);
    if (auto current = FileSignature::of(to); current && current->size == manifest->signature.size)
        manifest->signature.modified = current->modified;
    std::vector<uint8_t> encoded;
    try {
        encoded = encodeManifest(*manifest);
    } catch (const EncodingError&) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    return writeFileAtomically(appendingPathComponent(newFolder, "manifest.json"), encoded, privateFile);
}

void SidecarStore::remove(const std::string& imagePath) const { removeTree(folder(imagePath)); }

size_t SidecarStore::removeOrphans() const {
    size_t removed = 0;
    std::error_code e;
    std::vector<std::string> doomed;
    for (fs::directory_iterator it(root_, e), end; !e && it != end; it.increment(e)) {
        const std::string name = it->path().filename().string();
        if (name.size() != 48 || name.substr(40) != ".bkcedit" || it->is_symlink(e)) continue;
        auto manifest = readManifest(it->path().string());
        // An image whose folder is missing may be on a volume that is not mounted yet: only an
        // image gone from a folder that is there is gone for good.
        if (!manifest || (!fileExists(manifest->path) && isDirectory(parentPath(manifest->path))))
            doomed.push_back(it->path().string());
    }
    for (const std::string& path : doomed) {
        removeTree(path);
        ++removed;
    }
    return removed;
}

}  // namespace capture
