#include "CaptureCore/Files/WebP/VP8LPrefixCode.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace capture {

namespace {

constexpr int kMaxCodeLength = 15;

uint16_t reverseBits(uint32_t code, int length) {
    uint32_t out = 0;
    for (int i = 0; i < length; ++i) {
        out = (out << 1) | (code & 1);
        code >>= 1;
    }
    return static_cast<uint16_t>(out);
}

}  // namespace

VP8LPrefixCode::VP8LPrefixCode(std::vector<uint8_t> lengths) : codeLengths(std::move(lengths)) {
    const size_t n = codeLengths.size();
    codes.assign(n, 0);
    bitCounts.assign(n, 0);

    std::array<uint32_t, kMaxCodeLength + 1> perLength{};
    size_t used = 0;
    for (uint8_t len : codeLengths) {
        if (len == 0) continue;
        ++perLength[len];
        ++used;
    }
    std::array<uint32_t, kMaxCodeLength + 2> next{};
    uint32_t code = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
        code = (code + perLength[len - 1]) << 1;
        next[len] = code;
    }
    // perLength[0] counted nothing, so the first code of length 1 is 0 as DEFLATE has it.
    for (size_t s = 0; s < n; ++s) {
        const int len = codeLengths[s];
        if (len == 0) continue;
        codes[s] = reverseBits(next[len]++, len);
        bitCounts[s] = used >= 2 ? static_cast<uint8_t>(len) : 0;
    }
    if (used < 2) std::fill(codes.begin(), codes.end(), 0);
}

std::vector<uint8_t> VP8LPrefixCode::lengths(std::span<const uint32_t> counts, int limit) {
    std::vector<uint8_t> out(counts.size(), 0);
    std::vector<uint32_t> symbols;
    for (size_t s = 0; s < counts.size(); ++s)
        if (counts[s] != 0) symbols.push_back(static_cast<uint32_t>(s));
    if (symbols.empty()) return out;
    if (symbols.size() == 1) {
        out[symbols[0]] = 1;
        return out;
    }

    const size_t m = symbols.size();
    struct Leaf {
        uint64_t weight;
        uint32_t symbol;
    };
    std::vector<Leaf> leaves(m);
    // Node ids: 0...m-1 are the sorted leaves, m... the internal nodes in order of creation.
    std::vector<uint64_t> internalWeight(m - 1);
    std::vector<uint32_t> parent(2 * m - 1);
    std::vector<uint8_t> depth(2 * m - 1);

    for (uint64_t floor = 1;; floor *= 2) {
        for (size_t k = 0; k < m; ++k) leaves[k] = {std::max<uint64_t>(counts[symbols[k]], floor), symbols[k]};
        std::sort(leaves.begin(), leaves.end(), [](const Leaf& a, const Leaf& b) {
            return a.weight != b.weight ? a.weight < b.weight : a.symbol < b.symbol;
        });

        size_t nextLeaf = 0, nextInternal = 0, created = 0;
        auto take = [&](uint64_t& weight) -> uint32_t {
            // On a tie the leaf goes first: that keeps trees shallow.
            const bool internal = nextInternal < created &&
                                  (nextLeaf >= m || internalWeight[nextInternal] < leaves[nextLeaf].weight);
            if (internal) {
                weight = internalWeight[nextInternal];
                return static_cast<uint32_t>(m + nextInternal++);
            }
            weight = leaves[nextLeaf].weight;
            return static_cast<uint32_t>(nextLeaf++);
        };
        for (; created < m - 1; ++created) {
            uint64_t wa = 0, wb = 0;
            const uint32_t a = take(wa);
            const uint32_t b = take(wb);
            internalWeight[created] = wa + wb;
            parent[a] = parent[b] = static_cast<uint32_t>(m + created);
        }

        // Parents are always created after their children, so one backward sweep sets every depth.
        const size_t root = 2 * m - 2;
        depth[root] = 0;
        int deepest = 0;
        for (size_t node = root; node-- > 0;) {
            depth[node] = static_cast<uint8_t>(depth[parent[node]] + 1);
            if (node < m) deepest = std::max<int>(deepest, depth[node]);
        }
        if (deepest <= limit) {
            for (size_t k = 0; k < m; ++k) out[leaves[k].symbol] = depth[k];
            return out;
        }
    }
}

}  // namespace capture
