#pragma once
// The two audio steps after a recording: a copy of the movie with its audio tracks mixed into
// one (the video passed through), and the side file that keeps the tracks apart for the video
// editor. Neither changes the source; a failure leaves no file of its own behind.
//
// Thread: any but the UI thread (both block until their file is complete).

#include <optional>

#include "CaptureCore/Recording/RecordingEncoding.h"
#include "CaptureCore/Shared/Url.h"

namespace capture::app::AudioMixdown {

// A new working file with the mixed copy, or nothing when the source has fewer than two audio
// tracks. Throws VideoFileError::unsupported (the cause is logged) or std::system_error.
std::optional<Url> mixIfNeeded(const Url& source, RecordingFileFormat fileType);
// Writes the separate-track file at `destination` (its folder made as needed), replacing an
// earlier one; nothing at all when the source has no audio.
void keepSeparateTracks(const Url& source, const Url& destination);

}  // namespace capture::app::AudioMixdown
