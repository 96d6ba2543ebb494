#pragma once
// After a recording with system audio and the microphone: a copy of the movie whose video is
// passed through packet for packet and whose audio tracks are mixed into one AAC track (each at
// 1/N, 48 kHz stereo, 192 kbit/s), and a side file that keeps every recorded audio track as it
// was, without video, for the video editor. Both stream: memory stays bounded however long the
// movie is.
//
// Thread: any; every call blocks until its file is complete.

#include <string>

#include "CaptureCore/Recording/RecordingEncoding.h"

namespace capture::platform::FFmpegAudioMixdown {

// The number of audio streams of a movie; MovieWriterError when it cannot be opened.
int audioTrackCount(const std::string& movie);
// Writes the mixed copy to `output`; false (nothing written) when the source has fewer than two
// audio tracks. MovieWriterError on failure, with nothing left at `output`.
bool mix(const std::string& source, const std::string& output, RecordingFileFormat container);
// Writes every audio track of `source`, in order and unchanged, into a QuickTime file at
// `destination`, replacing what was there; false (nothing written) when the source has no audio.
// MovieWriterError on failure, with nothing left at `destination`.
bool keepSeparateTracks(const std::string& source, const std::string& destination);

}  // namespace capture::platform::FFmpegAudioMixdown
