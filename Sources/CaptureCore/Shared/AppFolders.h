#pragma once
// The fixed locations of the system on disk, computed anew on every access from the user's XDG
// folders. BRISKLET_CAPTURE_HOME, when set, puts every one of them under that single folder so
// tests and benchmarks never touch a real home. Nothing here creates anything.

#include <string>
#include <string_view>

#include "CaptureCore/Shared/Url.h"

namespace capture::AppFolders {

// $XDG_DATA_HOME/Brisklet Capture
Url support();
// support + "Captures": captures the user has not saved yet
Url managedCaptures();
// $XDG_RUNTIME_DIR/Brisklet Capture/Captures, in the memory-backed runtime folder of the session:
// where a capture that no disk could take is kept until it can be saved. Empty when the session
// has no runtime folder.
Url memoryCaptures();
// $XDG_STATE_HOME/Brisklet Capture/Logs
Url logs();
// The XDG pictures folder + "Brisklet 캡처"
Url defaultCaptures();
// The XDG videos folder + "Brisklet 녹화"
Url defaultRecordings();
// support + "Recordings": the sidecars of saved movies, found by the movie's file name
Url recordingMetadata();
// recordingMetadata + the movie's file name + ".tracks.mov": its recorded audio tracks, no video
Url separateAudio(const Url& movie);

// $XDG_CONFIG_HOME/Brisklet Capture and the defaults document inside it.
std::string configDirectory();
std::string defaultsFile();

// The base folders, resolved the XDG way (or under BRISKLET_CAPTURE_HOME).
std::string homeDirectory();
std::string dataHome();
std::string stateHome();
std::string configHome();
std::string picturesDirectory();
// The folder that the text of a user-dirs.dirs file gives `key` (XDG_PICTURES_DIR=…), "$HOME"
// expanded to `home`; empty when it names none, or the home itself.
std::string userDirectoryIn(std::string_view text, std::string_view key, const std::string& home);
std::string videosDirectory();

}  // namespace capture::AppFolders
