#pragma once
// Where a raw deflate stream's final block begins and where the stream ends, in bits: what joining
// independently compressed streams into one needs (clear the final-block flag, continue after the
// end code). Found by walking the block headers and the Huffman codes without producing any
// output, so the cost follows the compressed size rather than the decompressed one: a strip of a
// screenshot that deflates 1:50 is read in a fiftieth of the time inflating it takes.

#include <cstddef>
#include <cstdint>

namespace capture::DeflateBlocks {

struct End {
    size_t lastHeaderBit = 0;  // the final block's BFINAL bit
    size_t endBit = 0;         // just after the final block's end-of-block code
};

// False when the bytes are not one complete, valid deflate stream.
bool locateEnd(const uint8_t* data, size_t size, End* end);

}  // namespace capture::DeflateBlocks
