#include "BriskletCapture/Library/Cards/CardModel.h"

namespace capture::app {

std::string CardModel::titleFor(MediaItem::Kind kind) {
    switch (kind) {
        case MediaItem::Kind::video: return "녹화";
        case MediaItem::Kind::gif: return "GIF";
        case MediaItem::Kind::image:
        case MediaItem::Kind::text: return "캡처";
    }
    return "캡처";
}

}  // namespace capture::app
