#pragma once
// What the editor's saving, copying, pinning, dragging and sharing share about files: the image
// scale a file was written at, the format its extension names, whether two URLs are one file, the
// encoder that never hands back PNG bytes under another format's name, and the folder of temporary
// exports with its clean-up. Stateless; thread: any (EditorTemporary::setFolderOverride before any
// editor exists).
//
//   auto bytes = EditorExport::encode(flattened, EditorFiles::formatFor(url), EditorFiles::scaleOf(url));
//   // throws EditorExport::Error ("Brisklet.Editor", 1) when this machine cannot write that format

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CaptureCore/Files/CaptureImageFormat.h"
#include "CaptureCore/Shared/Date.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/Url.h"

namespace capture {

namespace EditorFiles {

// The file's resolution over 72 dpi when it lies within 1 … 4, else 1; 1 when the file cannot be
// read or says no resolution. A resolution within 0.05 dpi of a whole number counts as that number,
// since PNG keeps it in pixels per metre (144 dpi comes back as 143.99).
double scaleOf(const Url& file);

// The format named by the extension, in any letter case: jpg/jpeg, heic/heif, avif, webp, tif/tiff;
// anything else (gif, none) is png.
CaptureImageFormat formatFor(const Url& file);

// Whether two URLs name one file: equal paths once symbolic links are resolved, else the same
// device and inode (a hard link). Letter case and Unicode composition are significant, as they are
// on Linux file systems: "A.png" and "a.png" are two files.
bool sameFile(const Url& a, const Url& b);

}  // namespace EditorFiles

namespace EditorExport {

inline constexpr const char* kErrorDomain = "Brisklet.Editor";
inline constexpr int kErrorCode = 1;
inline constexpr double kQuality = 0.9;

// The format could not be written; what() is the Korean text naming the format.
class Error : public std::runtime_error {
public:
    explicit Error(CaptureImageFormat format);
    CaptureImageFormat format() const { return format_; }
    static std::string domain() { return kErrorDomain; }
    static int code() { return kErrorCode; }

private:
    CaptureImageFormat format_;
};

// The file bytes at quality 0.9 and the scale's resolution. Throws Error when the encoder would
// write another format instead; the encoder's own failures (CaptureFileError) pass through.
std::vector<uint8_t> encode(const Image& image, CaptureImageFormat format, double scale);

}  // namespace EditorExport

namespace EditorTemporary {

inline constexpr double kMaxAgeSeconds = 86400;

// Replaces the default folder (AppFolders::support() + "Temporary/Editor"); nothing restores it.
void setFolderOverride(std::optional<Url> folder);
Url folder();

// A PNG of the image as "<folder>/<new UUID>/<name>.png"; nothing when the folder, the encoding or
// the write fails (a folder already made is left for pruning). A name that could reach another
// folder ("/", "..", empty) is made into a plain one.
std::optional<Url> write(const Image& image, const std::string& name, double scale);

// Removes the top-level entries of the folder last modified more than a day before `now`, except
// those holding a file in `referenced` (the clipboard's files). Symbolic links are removed as links
// and never followed; nothing outside the folder or on another file system is touched; failures
// are ignored. Answers how many entries went.
size_t prune(const std::vector<Url>& referenced, Date now = Date::systemNow());
// Whether prune could remove anything: an entry of the folder last modified more than a day before
// `now` (or whose date cannot be read). Reads only the folder, never the clipboard.
bool anyExpired(Date now = Date::systemNow());

}  // namespace EditorTemporary

}  // namespace capture
