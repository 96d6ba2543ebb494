#pragma once
// The "--cli" mode: answers without a display, an X connection or an application object and
// returns the process exit status. "version" prints the version; "ocr <image>" and "qr <image>"
// print the text lines or the QR payloads of an image file as one compact JSON array on standard
// output. Failures go to standard error as the reader's description; nothing read from an image
// is ever logged. The path is used as given (a leading "~" is the home folder), never handed to a
// shell, and a file that is not a regular file or is larger than the image readers take is refused
// before anything is read.
//
//   CommandLine::run({"qr", "~/codes.png"}, std::cout, std::cerr)  // prints ["https://…"], 0

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "CaptureCore/Shared/Url.h"

namespace capture::app::CommandLine {

enum ExitStatus { success = 0, usage = 2, failure = 4 };

inline constexpr const char* kUsage = "brisklet-capture --cli version | ocr <image> | qr <image>";

// What "ocr" and "qr" read an image file with; each throws with a description on failure.
struct Readers {
    std::function<std::vector<std::string>(const Url&)> text;
    std::function<std::vector<std::string>(const Url&)> codes;
};
// Text recognition and QR reading of the image recognition.
Readers standardReaders();

// Thrown by a reader that leaves the file to the whole application; `run` lets it through (it is
// no std::exception, so no handler of the readers' failures takes it).
struct HandOver {};
// The readers of the small program installed as brisklet-capture, which links neither Qt nor the
// text engine: QR codes of a PNG or JPEG file that decodes, read as `standardReaders` reads them.
// Text, the other formats and a file these decoders refuse throw HandOver.
Readers lightReaders();

// `arguments` are those after "--cli".
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, const Readers& readers);

// A path of the command line as an absolute path: "~" and "~/…" are below $HOME (the password
// database's home when it is unset), "~name/…" below that user's home, a relative path below
// `workingDirectory`. An unknown user's "~name" stays as written.
std::string expandedPath(const std::string& path, const std::string& workingDirectory);

}  // namespace capture::app::CommandLine
