#include "CaptureCore/Files/Codecs/DeflateBlocks.h"

#include <array>
#include <cstring>

namespace capture::DeflateBlocks {

namespace {

constexpr int kMaxBits = 15;

// Bits least significant first, as deflate packs them. Reads past the end see zeros; `overrun`
// tells a stream that needed them.
class Bits {
public:
    Bits(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t peek(int n) const {
        const size_t byte = bit_ >> 3;
        uint64_t v = 0;
        if (byte + 8 <= size_) {
            std::memcpy(&v, data_ + byte, 8);
        } else {
            for (size_t i = 0; i < 8 && byte + i < size_; ++i) v |= uint64_t(data_[byte + i]) << (8 * i);
        }
        return uint32_t(v >> (bit_ & 7)) & ((1u << n) - 1);
    }
    uint32_t take(int n) {
        const uint32_t v = peek(n);
        bit_ += size_t(n);
        return v;
    }
    void skip(size_t n) { bit_ += n; }
    void alignToByte() { bit_ = (bit_ + 7) & ~size_t(7); }
    size_t position() const { return bit_; }
    bool overrun() const { return bit_ > size_ * 8; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t bit_ = 0;
};

// A canonical Huffman code: a table indexed by the next kFastBits bits for the short codes,
// (symbol << 4) | length or 0, and the codes by length for the rare longer ones.
constexpr int kFastBits = 10;

struct Code {
    std::array<uint16_t, 1u << kFastBits> fast{};
    int16_t perLength[kMaxBits + 1] = {};
    int16_t symbols[288] = {};  // by code length, then by value

    bool build(const uint8_t* lengths, int count) {
        std::memset(perLength, 0, sizeof perLength);
        for (int i = 0; i < count; ++i) ++perLength[lengths[i]];
        perLength[0] = 0;
        int left = 1;  // over-subscribed lengths are no code; incomplete ones are allowed
        for (int len = 1; len <= kMaxBits; ++len) {
            left = left * 2 - perLength[len];
            if (left < 0) return false;
        }
        int offsets[kMaxBits + 2] = {};
        for (int len = 1; len <= kMaxBits; ++len) offsets[len + 1] = offsets[len] + perLength[len];
        for (int symbol = 0; symbol < count; ++symbol)
            if (lengths[symbol]) symbols[offsets[lengths[symbol]]++] = int16_t(symbol);
        fast.fill(0);
        int next[kMaxBits + 1] = {};
        for (int len = 1, code = 0; len <= kMaxBits; ++len) {
            code = (code + perLength[len - 1]) << 1;
            next[len] = code;
        }
        for (int symbol = 0; symbol < count; ++symbol) {
            const int len = lengths[symbol];
            if (len == 0) continue;
            const uint32_t code = uint32_t(next[len]++);
            if (len > kFastBits) continue;
            uint32_t reversed = 0;
            for (int i = 0; i < len; ++i) reversed |= ((code >> i) & 1u) << (len - 1 - i);
            for (uint32_t at = reversed; at < fast.size(); at += 1u << len)
                fast[at] = uint16_t(uint32_t(symbol) << 4 | uint32_t(len));
        }
        return true;
    }

    // The next symbol, or -1 where the bits start no code.
    int decode(Bits& bits) const {
        const uint16_t entry = fast[bits.peek(kFastBits)];
        if (entry != 0) {
            bits.skip(entry & 15);
            return entry >> 4;
        }
        // A longer code, bit by bit through the counts of each length.
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            code |= int(bits.take(1));
            const int n = perLength[len];
            if (code - n < first) return symbols[index + (code - first)];
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        return -1;
    }
};

constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

bool readDynamicCodes(Bits& bits, Code& literals, Code& distances) {
    const int hlit = int(bits.take(5)) + 257, hdist = int(bits.take(5)) + 1, hclen = int(bits.take(4)) + 4;
    if (hlit > 286 || hdist > 30) return false;
    uint8_t codeLengths[19] = {};
    for (int i = 0; i < hclen; ++i) codeLengths[kCodeLengthOrder[i]] = uint8_t(bits.take(3));
    Code lengthCode;
    if (!lengthCode.build(codeLengths, 19)) return false;
    uint8_t lengths[286 + 30] = {};
    for (int i = 0; i < hlit + hdist;) {
        const int symbol = lengthCode.decode(bits);
        if (symbol < 0 || bits.overrun()) return false;
        if (symbol < 16) {
            lengths[i++] = uint8_t(symbol);
            continue;
        }
        int repeat = 0;
        uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + int(bits.take(2));
        } else if (symbol == 17) {
            repeat = 3 + int(bits.take(3));
        } else {
            repeat = 11 + int(bits.take(7));
        }
        if (i + repeat > hlit + hdist) return false;
        while (repeat--) lengths[i++] = value;
    }
    if (lengths[256] == 0) return false;  // a block needs its end code
    return literals.build(lengths, hlit) && distances.build(lengths + hlit, hdist);
}

const Code& fixedLiterals() {
    static const Code code = [] {
        uint8_t lengths[288];
        for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        Code c;
        c.build(lengths, 288);
        return c;
    }();
    return code;
}

const Code& fixedDistances() {
    static const Code code = [] {
        uint8_t lengths[30];
        std::memset(lengths, 5, sizeof lengths);
        Code c;
        c.build(lengths, 30);
        return c;
    }();
    return code;
}

bool skipSymbols(Bits& bits, const Code& literals, const Code& distances) {
    for (;;) {
        const int symbol = literals.decode(bits);
        if (symbol < 0 || bits.overrun()) return false;
        if (symbol < 256) continue;
        if (symbol == 256) return true;
        if (symbol > 285) return false;
        bits.skip(kLengthExtra[symbol - 257]);
        const int distance = distances.decode(bits);
        if (distance < 0 || distance > 29) return false;
        bits.skip(kDistanceExtra[distance]);
    }
}

}  // namespace

bool locateEnd(const uint8_t* data, size_t size, End* end) {
    if (!data || size == 0) return false;
    Bits bits(data, size);
    Code literals, distances;
    for (;;) {
        const size_t header = bits.position();
        const bool final = bits.take(1) != 0;
        const uint32_t type = bits.take(2);
        if (type == 0) {
            bits.alignToByte();
            const uint32_t len = bits.take(16), nlen = bits.take(16);
            if ((len ^ 0xFFFFu) != nlen) return false;
            bits.skip(size_t(len) * 8);
        } else if (type == 1) {
            if (!skipSymbols(bits, fixedLiterals(), fixedDistances())) return false;
        } else if (type == 2) {
            if (!readDynamicCodes(bits, literals, distances) || !skipSymbols(bits, literals, distances)) return false;
        } else {
            return false;
        }
        if (bits.overrun()) return false;
        if (final) {
            end->lastHeaderBit = header;
            end->endBit = bits.position();
            return true;
        }
    }
}

}  // namespace capture::DeflateBlocks
