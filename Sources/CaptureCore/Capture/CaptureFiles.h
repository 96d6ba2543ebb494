#pragma once
// CaptureCore/Capture: still captures: selections, window backdrops, stitching, capture files.
// Reading images and saving them under names that never overwrite anything. Every file the
// system writes goes to a temporary in the target folder first and is moved to the first free
// name ("Shot.png", "Shot_2.png", … up to _10000) by a rename that refuses to replace, so two
// writers racing for one name both keep their file, and a failed write leaves nothing behind.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Files/CaptureImageFormat.h"
#include "CaptureCore/Shared/Date.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/Url.h"

namespace capture::CaptureFiles {

inline constexpr int kMaxNumber = 10000;

// The first image of the file, upright, in its own colour space, scale 1. Throws
// CaptureFileError::tooLarge for an image larger than 16384 px a side or `maxPixels` (256 MP
// unless a reader with a smaller limit asks for it; the header's size is checked before decoding)
// and CaptureFileError::unreadable for anything else that is not a readable image.
// (ImageDecoder::decodeFile also reports the file's resolution.)
Image readImage(const Url& file, int64_t maxPixels = kMaxImagePixels);

// "<prefix> yyyy-MM-dd HH.mm.ss.<extension>" in the current time zone, ASCII digits, 24 hours.
std::string filename(std::string_view prefix, Date date, std::string_view extension);

// Where a save would aim: `name` split at "/" into cleaned folder and file components, or the
// default stem of filename() when there is no name or nothing survives the cleaning.
Url destination(const Url& folder, const std::optional<std::string>& name, std::string_view prefix, Date date,
                std::string_view extension);

// Encodes and writes under a unique name; returns the file written (its extension is that of the
// format actually written, which is PNG when the requested encoder is missing).
Url saveImage(const Image& image, const Url& folder, CaptureImageFormat format, Date date, double scale,
              std::string_view prefix, const std::optional<std::string>& name, double quality);

// Writes the bytes to `preferred` or its first free numbered variant and returns the file written.
// Throws CaptureFileError::noSpace when the disk (or a quota, or the file-size limit) cut the write
// short and CaptureFileError::saveFailed when the written result is empty or 10000 names are
// taken; nothing is left under any name then. Other failures are std::system_error.
Url writeNewFile(const std::vector<uint8_t>& bytes, const Url& preferred);
// Moves an existing file to `preferred` or its first free numbered variant.
Url moveToNewFile(const Url& source, const Url& preferred);
// Copies a file, streamed, to `preferred` or its first free numbered variant; the source stays.
Url copyToNewFile(const Url& source, const Url& preferred);

// n below 2: the URL itself; else "_n" before the extension ("a.tar.gz", 2 → "a.tar_2.gz").
Url numbered(const Url& url, int n);

// Returns once the file exists with a size above zero, checking `attempts` times (at least once)
// `interval` seconds apart; otherwise logs and throws CaptureFileError::saveFailed.
void verifyWritten(const Url& file, int attempts, double interval);

// A name split at "/" into non-empty components cleaned for use as file and folder names.
std::vector<std::string> nameComponents(std::string_view name);

}  // namespace capture::CaptureFiles
