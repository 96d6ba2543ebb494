#include "Platform/Desktop/MediaAccess.h"

#include "Platform/Camera/VideoDevices.h"
#include "Platform/Pulse/PulseAudioSources.h"

namespace capture::platform {

MediaAccess LinuxMediaAccessProbe::check(MediaKind kind) {
    if (kind == MediaKind::audio) {
        PulseAudioSources sources = PulseAudioSources::list(timeout_);
        switch (sources.outcome) {
            case PulseAudioSources::Outcome::listed:
                if (sources.inputs > 0) return {MediaAuthorization::authorized, {}};
                return {MediaAuthorization::denied,
                        "마이크 입력 장치를 찾지 못했어요. 마이크를 연결해 주세요."};
            case PulseAudioSources::Outcome::timedOut:
                return {MediaAuthorization::denied, "사운드 서버가 제때 답하지 않았어요."};
            case PulseAudioSources::Outcome::unreachable:
                break;
        }
        return {MediaAuthorization::denied,
                "사운드 서버(PulseAudio 또는 PipeWire)에 연결할 수 없어요. 사운드 서버가 실행 중인지 확인해 "
                "주세요."};
    }
    VideoDevices devices = VideoDevices::scan(deviceFolder_);
    if (devices.captureCount() > 0) return {MediaAuthorization::authorized, {}};
    if (devices.unreadableCount() > 0)
        return {MediaAuthorization::restricted,
                "카메라 장치를 열 권한이 없어요. 이 계정을 video 그룹에 넣고 다시 로그인해 주세요."};
    return {MediaAuthorization::denied, "카메라를 찾지 못했어요. 카메라를 연결해 주세요."};
}

}  // namespace capture::platform
