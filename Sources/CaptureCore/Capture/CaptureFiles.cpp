#include "CaptureCore/Capture/CaptureFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Files/FileNameTemplate.h"
#include "CaptureCore/Files/ImageExport.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"

namespace capture::CaptureFiles {

namespace {

[[noreturn]] void throwSystem(std::error_code ec, const std::string& what) { throw std::system_error(ec, what); }

std::string numberedPath(const std::string& path, int n) {
    if (n < 2) return path;
    std::string ext = pathExtension(path);
    std::string base = ext.empty() ? path : path.substr(0, path.size() - ext.size() - 1);
    return base + "_" + std::to_string(n) + (ext.empty() ? "" : "." + ext);
}

bool nameTaken(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

void createParentFolder(const std::string& file) {
    if (auto ec = createDirectories(parentPath(file))) throwSystem(ec, "create folder " + parentPath(file));
}

// One check of the write: the file exists with a size above zero (and of the expected size when
// one is given).
bool checkOnce(const std::string& path, std::optional<uint64_t> expected) {
    auto size = fileSize(path);
    return size && *size > 0 && (!expected || *size == *expected);
}

void verify(const std::string& path, int attempts, double interval, std::optional<uint64_t> expected) {
    const int checks = attempts < 1 ? 1 : attempts;
    for (int i = 0; i < checks; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::duration<double>(interval));
        if (checkOnce(path, expected)) return;
    }
    logEvent("files", "saved file missing or empty after " + std::to_string(attempts) + " checks",
             Diagnostics::Level::error);
    throw CaptureFileError(CaptureFileError::saveFailed);
}

// Moves a complete temporary beside the target to the first free name. The temporary is gone
// afterwards, whatever happens.
std::string placeUnderFreeName(const std::string& temporary, const std::string& preferred) {
    for (int n = 1; n <= kMaxNumber; ++n) {
        std::string candidate = numberedPath(preferred, n);
        auto ec = moveItemNoReplace(temporary, candidate);
        if (!ec) return candidate;
        if (ec == std::errc::file_exists) continue;
        ::unlink(temporary.c_str());
        throwSystem(ec, "move to " + candidate);
    }
    ::unlink(temporary.c_str());
    throw CaptureFileError(CaptureFileError::saveFailed);
}

// A write that stopped short because the data did not fit: a truncated file under any name would
// look like a capture and is worse than none.
bool isShortWrite(std::error_code ec) {
    return ec == std::errc::file_too_large || ec == std::errc::no_space_on_device ||
           ec.value() == EDQUOT;
}

// --- name cleaning ---------------------------------------------------------------------------


}  // namespace

std::vector<std::string> nameComponents(std::string_view name) {
    return FileNameTemplate::sanitizedComponents(name);
}

Image readImage(const Url& file, int64_t maxPixels) {
    clearImageTooLarge();
    auto decoded = ImageDecoder::decodeFile(file.path(), maxPixels);
    // The user can do nothing about bytes that are no image, but may about a size.
    if (!decoded && imageRefusedAsTooLarge()) throw CaptureFileError(CaptureFileError::tooLarge);
    if (!decoded) throw CaptureFileError(CaptureFileError::unreadable);
    return std::move(decoded->image);
}

std::string filename(std::string_view prefix, Date date, std::string_view extension) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("yyyy-MM-dd HH.mm.ss", -1, US_INV),
                                 icu::Locale("en_US_POSIX"), status);
    std::string stamp;
    if (U_SUCCESS(status)) {
        icu::UnicodeString text;
        format.format(date.unixSeconds() * 1000.0, text);
        text.toUTF8String(stamp);
    }
    return std::string(prefix) + " " + stamp + "." + std::string(extension);
}

Url destination(const Url& folder, const std::optional<std::string>& name, std::string_view prefix, Date date,
                std::string_view extension) {
    std::vector<std::string> components;
    if (name) components = nameComponents(*name);
    if (components.empty()) {
        std::string full = filename(prefix, date, extension);
        components.push_back(full.substr(0, full.size() - extension.size() - 1));
    }
    std::string path = folder.path();
    for (const auto& c : components) path = appendingPathComponent(path, c);
    if (!extension.empty()) {
        path += '.';
        path += extension;
    }
    return Url::fileURL(path);
}

Url saveImage(const Image& image, const Url& folder, CaptureImageFormat format, Date date, double scale,
              std::string_view prefix, const std::optional<std::string>& name, double quality) {
    ImageExport::Encoded encoded = ImageExport::encode(image, format, quality, scale);
    return writeNewFile(encoded.data, destination(folder, name, prefix, date, encoded.format.fileExtension()));
}

Url writeNewFile(const std::vector<uint8_t>& bytes, const Url& preferred) {
    const std::string target = preferred.path();
    createParentFolder(target);
    const std::string temporary = temporarySiblingPath(target);
    if (auto ec = writeNewFileNoReplace(temporary, bytes.data(), bytes.size())) {
        if (isShortWrite(ec)) {
            // Only this write is given up: a caller may still keep the capture elsewhere and says so.
            logEvent("files", "saved file incomplete (" + ec.message() + "), nothing written in " + parentPath(target),
                     Diagnostics::Level::error);
            // Said as it is, so that the caller can keep the capture elsewhere and tell why.
            throw CaptureFileError(CaptureFileError::noSpace);
        }
        throwSystem(ec, "write " + target);
    }
    try {
        verify(temporary, 3, 0.05, bytes.size());
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    std::string written = placeUnderFreeName(temporary, target);
    verify(written, 3, 0.05, std::nullopt);
    return Url::fileURL(written);
}

Url moveToNewFile(const Url& source, const Url& preferred) {
    const std::string from = source.path(), target = preferred.path();
    createParentFolder(target);
    for (int n = 1; n <= kMaxNumber; ++n) {
        std::string candidate = numberedPath(target, n);
        // Checked first so a move across filesystems is not copied once per taken name; the move
        // itself still refuses a name that appears in between.
        if (nameTaken(candidate)) continue;
        auto ec = moveItemNoReplace(from, candidate);
        if (ec == std::errc::file_exists) continue;
        if (ec) throwSystem(ec, "move to " + candidate);
        verify(candidate, 3, 0.05, std::nullopt);
        return Url::fileURL(candidate);
    }
    throw CaptureFileError(CaptureFileError::saveFailed);
}

Url copyToNewFile(const Url& source, const Url& preferred) {
    const std::string from = source.path(), target = preferred.path();
    struct stat st;
    if (::stat(from.c_str(), &st) != 0) throwSystem(std::error_code(errno, std::generic_category()), "read " + from);
    createParentFolder(target);
    const std::string temporary = temporarySiblingPath(target);
    if (auto ec = copyFileNoReplace(from, temporary, st.st_mode & 0777)) {
        if (isShortWrite(ec)) {
            logEvent("files", "copied file incomplete (" + ec.message() + "), nothing written in " + parentPath(target),
                     Diagnostics::Level::error);
            throw CaptureFileError(CaptureFileError::noSpace);
        }
        throwSystem(ec, "copy to " + target);
    }
    try {
        verify(temporary, 3, 0.05, static_cast<uint64_t>(st.st_size));
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    std::string written = placeUnderFreeName(temporary, target);
    return Url::fileURL(written);
}

Url numbered(const Url& url, int n) {
    if (n < 2) return url;
    return Url::fileURL(numberedPath(url.path(), n));
}

void verifyWritten(const Url& file, int attempts, double interval) {
    verify(file.path(), attempts, interval, std::nullopt);
}

}  // namespace capture::CaptureFiles
