// A movie the user opens in the video editor, read from memory the way the editor reads a file:
// the source (streams, length, sound tracks), the thumbnail strip (near seeks), playback (frames
// in order, exact seeks), a sound track, and the history's first frame and facts. Whatever the
// bytes, nothing crashes, and every picture fits inside the size asked for.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "CaptureCore/Recording/VideoEditModel.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "MemoryFile.h"
#include "Platform/FFmpeg/FFmpegMovieReader.h"
#include "Platform/FFmpeg/PreviewDecoder.h"
#include "Platform/FFmpeg/VideoSource.h"

using namespace capture;
using namespace capture::platform;

namespace {

void check(const Image& image, Size within) {
    if (image.isNull()) return;
    if (image.width() > std::max(1.0, within.width) || image.height() > std::max(1.0, within.height)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) return -1;
    fuzzing::MemoryFile file(data, size);
    if (!file.isOpen()) return 0;
    const std::string path = file.path();
    FFmpegMovieReader reader;
    reader.facts(path);
    // The still's longer side is at most the number asked for.
    if (auto first = reader.firstFrame(path, 64)) check(*first, {64, 64});
    try {
        const VideoSource source = VideoSource::load(path, false);
        if (source.audio.size() > VideoSource::kMaxAudioTracks) __builtin_trap();
        const Size box{48, 32};
        {
            PreviewVideoDecoder thumbnails(source.path, source.videoStream, source.rotation);
            const std::vector<double> times = FrameStrip::times(source.duration);
            for (size_t i = 0; i < times.size() && i < 4; ++i)
                if (thumbnails.seekNear(times[i], 0.25)) check(thumbnails.convert(box), box);
        }
        PreviewVideoDecoder player(source.path, source.videoStream, source.rotation);
        for (int i = 0; i < 12 && player.next(); ++i) check(player.convert(box), box);
        if (player.seekExact(source.duration / 2)) check(player.convert({2, 2}), {2, 2});
        if (!source.audio.empty()) {
            PreviewAudioDecoder sound(source.audio.front().path, source.audio.front().streamIndex);
            sound.seek(0);
            std::vector<float> samples;
            sound.read(samples, 2048);
        }
    } catch (const MovieReadError&) {
    } catch (const VideoFileError&) {
    }
    return 0;
}
