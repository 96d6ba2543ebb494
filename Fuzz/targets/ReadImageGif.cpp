// Image files the user opens, drops or pastes: the GIF decoder behind readImage.
#include "ImageTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzing::decodeImage(capture::ImageDecoder::Container::gif, data, size);
}
