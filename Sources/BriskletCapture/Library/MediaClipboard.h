#pragma once
// The one place that puts a captured or produced file on the clipboard, and the one place that
// asks which files the clipboard still points at (so an unsaved capture the user can still paste
// is never deleted).
//
// A copy replaces the clipboard's content with one QMimeData, built whole and set once:
// - the file, as "text/uri-list" and "x-special/gnome-copied-files" ("copy\nfile:///…"), for
//   videos, GIFs and every other item that is not an image, and for images when asked;
// - for an image, the picture of the file (offered to other programs in every image type Qt can
//   write), and for a PNG file also "image/png" with the file's own bytes, unchanged. The picture
//   is offered only when it decodes: a file from disk is decoded at copy time (a sound header over
//   a broken body is no picture); a file this process has just encoded is only checked by its
//   header and decoded when a program first asks for it, which keeps that cost off a new capture.
// Main thread only (but the list form of references()); nothing is logged here: callers report.

#include <QImage>
#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Shared/MediaItem.h"
#include "CaptureCore/Shared/Url.h"
#include "Platform/Qt/Pasteboard.h"

namespace capture::app::MediaClipboard {

inline constexpr const char* kUriListType = "text/uri-list";
inline constexpr const char* kCopiedFilesType = "x-special/gnome-copied-files";
inline constexpr const char* kPngType = "image/png";

// Where the picture of an image item comes from: any file (decoded now), or a file this process
// has just encoded from pixels it held (its header is checked now, the pixels decoded later).
enum class Source { file, ownEncoding };

// True when something usable was written. False (and the clipboard left as it was) for an item
// whose URL is not a file URL, whose file is missing, not a regular file or not readable, or an
// image copied without its file whose picture does not decode (for `ownEncoding`: whose header is
// no readable image) within the readers' limits. An image copied with its file whose picture does
// not decode goes as the file alone.
bool copy(const MediaItem& item, bool includeFile,
          platform::Pasteboard& pasteboard = platform::SystemPasteboard::general(), Source source = Source::file);

// The files of several items (no picture data) in one content, built whole and set once, so the
// clipboard never holds a part of the selection. Items whose file is not a readable regular file
// are left out; answers how many went in (0: the clipboard is left as it was).
size_t copyFiles(const std::vector<MediaItem>& items,
                 platform::Pasteboard& pasteboard = platform::SystemPasteboard::general());

// The local files the clipboard holds, in its order, each once; empty when there are none.
std::vector<Url> referencedFiles(
    const platform::Pasteboard& pasteboard = platform::SystemPasteboard::general());
// The same, of one clipboard content.
std::vector<Url> referencedFiles(const QMimeData* content);

// True when the clipboard holds a file URL that names the same file as `url`, with symbolic links
// resolved and "." and ".." removed on both sides.
bool references(const Url& url,
                const platform::Pasteboard& pasteboard = platform::SystemPasteboard::general());
// The same against files referencedFiles() answered. Resolving the links reads the disk: any
// thread, and off the main thread wherever it can be.
bool references(const Url& url, const std::vector<Url>& held);

// The picture of an image file as the clipboard gets it, upright by its EXIF orientation; nothing
// when the file is no image this build reads or is larger than 16384 pixels a side or 256 MP.
std::optional<QImage> readImage(const std::string& path);

}  // namespace capture::app::MediaClipboard
