#pragma once
// Row conversions between the codecs' sample layouts and the premultiplied BGRA of Image.
// Unpremultiplying goes through one exact table so a decode of an encode gives back the pixels.

#include <cstddef>
#include <cstdint>

namespace capture {
class Image;
}

namespace capture::PixelConversion {

// Straight BGRA to premultiplied, in place.
void premultiplyBGRA(uint8_t* bgra, size_t count);
// Straight RGBA to premultiplied BGRA.
void premultiplyRGBAToBGRA(const uint8_t* rgba, uint8_t* bgra, size_t count);
// Premultiplied RGBA to premultiplied BGRA (a channel swap).
void swapRedBlue(const uint8_t* in, uint8_t* out, size_t count);
// RGB to opaque BGRA.
void rgbToBGRA(const uint8_t* rgb, uint8_t* bgra, size_t count);

// Premultiplied BGRA to straight RGBA / RGB (alpha dropped) / grey with or without alpha.
void unpremultiplyToRGBA(const uint8_t* bgra, uint8_t* rgba, size_t count);
void unpremultiplyToRGB(const uint8_t* bgra, uint8_t* rgb, size_t count);
void unpremultiplyToGrayAlpha(const uint8_t* bgra, uint8_t* ga, size_t count);
void unpremultiplyToGray(const uint8_t* bgra, uint8_t* gray, size_t count);
// Premultiplied BGRA composed over opaque white, written as BGRX (the fourth byte 255).
void flattenOnWhite(const uint8_t* bgra, uint8_t* bgrx, size_t count);

// Straight value of premultiplied channel c at alpha a (same rounding as capture::unpremultiply).
uint8_t unpremultiplied(uint8_t c, uint8_t a);

bool rowIsOpaque(const uint8_t* bgra, size_t count);
bool rowIsGray(const uint8_t* bgra, size_t count);
// Tagged grey and grey in every pixel: what a writer may store with one colour sample. An image
// tagged grey that holds colour keeps its colour.
bool isGrayImage(const Image& image);

}  // namespace capture::PixelConversion
