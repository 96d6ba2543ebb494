#pragma once
// Least-significant-bit-first writer of the lossless WebP bitstream. Every stream of one file
// (header, transform data, sub-images and the main image) goes through a single writer, so the
// streams share bytes; only the very end of the file is padded to a whole byte.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace capture {

class VP8LBitWriter {
public:
    explicit VP8LBitWriter(size_t reserveBytes = 0) { out_.reserve(reserveBytes); }

    // Appends the low `count` bits of `value` (count 0...32); higher bits of value must be zero.
    void putBits(uint32_t value, int count) {
        acc_ |= static_cast<uint64_t>(value) << pending_;
        pending_ += count;
        if (pending_ >= 32) {
            const size_t at = out_.size();
            out_.resize(at + 4);
            uint8_t* p = out_.data() + at;
            p[0] = static_cast<uint8_t>(acc_);
            p[1] = static_cast<uint8_t>(acc_ >> 8);
            p[2] = static_cast<uint8_t>(acc_ >> 16);
            p[3] = static_cast<uint8_t>(acc_ >> 24);
            acc_ >>= 32;
            pending_ -= 32;
        }
    }

    // Completes the last partial byte with zero bits and moves everything to the output.
    void finish();

    // Bits written so far, pending ones included.
    uint64_t bitCount() const { return static_cast<uint64_t>(out_.size()) * 8 + pending_; }
    // The bytes written so far; whole only after finish().
    const std::vector<uint8_t>& bytes() const { return out_; }
    std::vector<uint8_t> take() { return std::move(out_); }

private:
    std::vector<uint8_t> out_;
    uint64_t acc_ = 0;
    int pending_ = 0;
};

}  // namespace capture
