#include "CaptureCore/Files/WebP/VP8LBitWriter.h"

namespace capture {

void VP8LBitWriter::finish() {
    while (pending_ > 0) {
        out_.push_back(static_cast<uint8_t>(acc_));
        acc_ >>= 8;
        pending_ = pending_ > 8 ? pending_ - 8 : 0;
    }
    acc_ = 0;
}

}  // namespace capture
