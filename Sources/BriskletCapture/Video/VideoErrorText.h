#pragma once
// The words the movie editor shows for a failure, and the whole story it writes to the log. What
// FFmpeg and the system say ("Invalid data found when processing input", "Operation not
// permitted") is never shown: the common reasons (a damaged file, a missing one, no permission, a
// full disk, a format we do not read) get a Korean sentence of their own, anything else a general
// one, and the original text goes to the log only.
//
//   const VideoErrorText::Described d = VideoErrorText::describe(std::current_exception());
//   logEvent("video", "export ended: " + d.logged, Diagnostics::Level::info);
//   setMessage(d.shown);
//
// Thread: any. Pure.

#include <exception>
#include <string>
#include <string_view>

#include "Platform/FFmpeg/VideoSource.h"

namespace capture::app {

namespace VideoErrorText {

// One sentence per reason: "파일이 손상되었어요." … ; empty for `other`.
std::string_view sentence(platform::MovieErrorReason reason);

// "<lead> <the reason's sentence>", or the lead alone for a reason without one.
std::string withReason(std::string_view lead, int code);

struct Described {
    std::string shown;   // Korean, for the window
    std::string logged;  // everything known, the library's and the system's texts included
};

// What a load or an export threw, as the editor tells it.
Described describe(std::exception_ptr error);

}  // namespace VideoErrorText

}  // namespace capture::app
