#include "BriskletCapture/Recording/AudioMixdown.h"

#include <system_error>

#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Platform/FFmpeg/FFmpegAudioMixdown.h"
#include "Platform/FFmpeg/FFmpegMovieWriter.h"

namespace capture::app::AudioMixdown {

std::optional<Url> mixIfNeeded(const Url& source, RecordingFileFormat fileType) {
    try {
        if (platform::FFmpegAudioMixdown::audioTrackCount(source.path()) < 2) return std::nullopt;
        const std::string extension = source.pathExtension().empty() ? "mp4" : source.pathExtension();
        const Url output = VideoFiles::workingFile(extension);
        if (!platform::FFmpegAudioMixdown::mix(source.path(), output.path(), fileType)) return std::nullopt;
        return output;
    } catch (const platform::MovieWriterError& e) {
        logEvent("recording", std::string("mixdown: ") + e.what(), Diagnostics::Level::warning);
        throw VideoFileError(VideoFileError::unsupported);
    }
}

void keepSeparateTracks(const Url& source, const Url& destination) {
    try {
        if (platform::FFmpegAudioMixdown::audioTrackCount(source.path()) == 0) return;
        if (auto error = createPrivateDirectory(destination.deletingLastPathComponent().path()))
            throw std::system_error(error, "separate tracks folder");
        platform::FFmpegAudioMixdown::keepSeparateTracks(source.path(), destination.path());
    } catch (const platform::MovieWriterError& e) {
        logEvent("recording", std::string("separate tracks: ") + e.what(), Diagnostics::Level::warning);
        throw VideoFileError(VideoFileError::unsupported);
    }
}

}  // namespace capture::app::AudioMixdown
