#pragma once
// Every movie or GIF the system produces is written to a private working file first and, once
// complete, moved into the user's folder under a dated name, so a half-written file never shows
// up where the user looks. Kept names never replace anything: two files kept in the same second
// get " (2)", " (3)" … before the extension.
//
// Thread: any; every call blocks on the file system.

#include <exception>
#include <string_view>
#include <vector>

#include "CaptureCore/Shared/Date.h"
#include "CaptureCore/Shared/MediaItem.h"
#include "CaptureCore/Shared/Url.h"

namespace capture {

// The video pipeline's own failures, each with the Korean text the user sees. File-system
// failures travel as std::system_error.
class VideoFileError : public std::exception {
public:
    enum Code { unsupported, empty, writerFailed, tooLong };

    VideoFileError(Code code) : code_(code) {}
    Code code() const { return code_; }
    static std::string_view errorDescription(Code code);
    std::string_view errorDescription() const { return errorDescription(code_); }
    const char* what() const noexcept override;

    friend bool operator==(const VideoFileError& a, const VideoFileError& b) { return a.code_ == b.code_; }

private:
    Code code_;
};

namespace VideoFiles {

// support + "Working"
Url workingFolder();
// A new UUID-named file in the working folder (created 0700 when missing); the file itself is not
// made. Throws std::system_error when the folder cannot be created.
Url workingFile(std::string_view extension);
// Moves `file` into `folder` (created with its parents) as "<prefix> yyyy-MM-dd HH.mm.ss.<ext>",
// numbering on a clash and never replacing a file; across filesystems it is copied and the
// original removed. Any other failure is thrown as std::system_error and the file stays where it
// was.
Url keep(const Url& file, const Url& folder, std::string_view prefix, Date now = Date::systemNow());
// What a program that stopped without finishing left in the working folder, dealt with at
// start-up: a movie with pictures in it (a recording cut short, or a finished one that was never
// kept) gets its index in front and is kept in `recordings` under `prefix` and the date it was
// last written, and comes back as the history's item for it; everything else there (a movie with
// nothing to play, an export cut short, a half-made GIF) is removed. Files changed at or after
// `launch` belong to this run and are left alone, and so is a movie whose writer still holds it;
// links and folders are never touched. A movie that cannot be indexed or kept stays for the next
// launch. Blocks on the disk: call it off the main thread.
std::vector<MediaItem> recoverWorkingFolder(const Url& recordings, std::string_view prefix, Date launch);

}  // namespace VideoFiles

}  // namespace capture
