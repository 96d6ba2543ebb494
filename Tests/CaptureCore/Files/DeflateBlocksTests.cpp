// The block walker against zlib's inflate, which reports block boundaries itself (Z_BLOCK): both
// must find the same final block and end on every kind of stream the PNG writer produces and on
// the block types it does not (stored, fixed codes).
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "CaptureCore/Files/Codecs/DeflateBlocks.h"

using namespace capture;

namespace {

// zlib's own walk: the bit after each block's end code, the final block's header.
bool inflateEnd(const std::vector<uint8_t>& stream, DeflateBlocks::End* end) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    std::vector<uint8_t> sink(size_t(1) << 20);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    size_t header = 0;
    bool ok = false;
    for (;;) {
        z.next_out = sink.data();
        z.avail_out = uInt(sink.size());
        if (inflate(&z, Z_BLOCK) != Z_OK) break;
        if (!(z.data_type & 128)) continue;
        const size_t bit = size_t(z.next_in - stream.data()) * 8 - size_t(z.data_type & 7);
        if (z.data_type & 64) {
            end->lastHeaderBit = header;
            end->endBit = bit;
            ok = true;
            break;
        }
        header = bit;
    }
    ::inflateEnd(&z);
    return ok;
}

std::vector<uint8_t> libdeflateRaw(const std::vector<uint8_t>& in, int level) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c, in.size()));
    out.resize(libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

std::vector<uint8_t> zlibRaw(const std::vector<uint8_t>& in, int level, int strategy) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy);
    std::vector<uint8_t> out(deflateBound(&z, uLong(in.size())));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Inputs of different character: noise (stored or literal-heavy blocks), text-like bytes over a
// small alphabet, long runs, a smooth ramp of filtered-looking small values, and a mixture large
// enough for several blocks.
std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs() {
    std::mt19937 random(7);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    std::vector<uint8_t> noise(150000), text(200000), runs(250000), ramp(300000), mixed;
    for (auto& v : noise) v = uint8_t(random());
    for (auto& v : text) v = uint8_t("etaoin shrdlu\n"[random() % 14]);
    for (size_t i = 0; i < runs.size(); ++i) runs[i] = uint8_t((i / 4000) % 3 ? 0 : i / 4000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i % 5760 == 0 ? 2 : (random() % 7 == 0) * (random() % 3));
    for (const auto* part : {&text, &noise, &runs, &ramp}) mixed.insert(mixed.end(), part->begin(), part->end());
    out = {{"noise", noise}, {"text", text}, {"runs", runs}, {"ramp", ramp}, {"mixed", mixed}, {"one byte", {42}}};
    return out;
}

}  // namespace

TEST(DeflateBlocks, FindsTheFinalBlockWhereInflateDoes) {
    for (const auto& [name, data] : inputs()) {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> streams = {
            {"libdeflate 1", libdeflateRaw(data, 1)},      {"libdeflate 7", libdeflateRaw(data, 7)},
            {"libdeflate 12", libdeflateRaw(data, 12)},    {"libdeflate 0 (stored)", libdeflateRaw(data, 0)},
            {"zlib RLE", zlibRaw(data, 6, Z_RLE)},         {"zlib fixed codes", zlibRaw(data, 6, Z_FIXED)},
            {"zlib Huffman only", zlibRaw(data, 6, Z_HUFFMAN_ONLY)}, {"zlib 9", zlibRaw(data, 9, Z_DEFAULT_STRATEGY)},
        };
        for (const auto& [how, stream] : streams) {
            SCOPED_TRACE(name + ", " + how);
            DeflateBlocks::End expected, found;
            ASSERT_TRUE(inflateEnd(stream, &expected));
            ASSERT_TRUE(DeflateBlocks::locateEnd(stream.data(), stream.size(), &found));
            EXPECT_EQ(found.lastHeaderBit, expected.lastHeaderBit);
            EXPECT_EQ(found.endBit, expected.endBit);
        }
    }
}

TEST(DeflateBlocks, RefusesWhatIsNoCompleteStream) {
    std::vector<uint8_t> data(200000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * i >> 7);
    const std::vector<uint8_t> whole = libdeflateRaw(data, 7);
    DeflateBlocks::End end;
    ASSERT_TRUE(DeflateBlocks::locateEnd(whole.data(), whole.size(), &end));
    // Cut short: the walk runs out of bits before the final block ends.
    for (size_t keep : {size_t(1), whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(keep);
        EXPECT_FALSE(DeflateBlocks::locateEnd(whole.data(), keep, &end));
    }
    // Block type 3 does not exist; a stored block whose length check fails is damaged.
    const std::vector<uint8_t> reserved = {0x07};
    EXPECT_FALSE(DeflateBlocks::locateEnd(reserved.data(), reserved.size(), &end));
    const std::vector<uint8_t> badStored = {0x01, 0x05, 0x00, 0x00, 0x00};
    EXPECT_FALSE(DeflateBlocks::locateEnd(badStored.data(), badStored.size(), &end));
    EXPECT_FALSE(DeflateBlocks::locateEnd(nullptr, 0, &end));
}
