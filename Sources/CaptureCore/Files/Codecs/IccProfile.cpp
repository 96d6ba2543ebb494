#include "CaptureCore/Files/Codecs/IccProfile.h"

#include <openssl/evp.h>

#include <cmath>
#include <cstring>
#include <string>

namespace capture::IccProfile {

namespace {

using ColorMath::kD50;
using ColorMath::Mat3;
using ColorMath::Vec3;

class Writer {
public:
    std::vector<uint8_t> bytes;
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint32_t v) {
        u8(static_cast<uint8_t>(v >> 8));
        u8(static_cast<uint8_t>(v));
    }
    void u32(uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    void s15f16(double v) { u32(static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536.0)))); }
    void sig(const char* s) { bytes.insert(bytes.end(), s, s + 4); }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    void align4() {
        while (bytes.size() % 4) u8(0);
    }
    void put32At(size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
    }
};

std::vector<uint8_t> mluc(const std::string& ascii) {
    Writer w;
    w.sig("mluc");
    w.zeros(4);
    w.u32(1);
    w.u32(12);
    w.sig("enUS");
    w.u32(static_cast<uint32_t>(ascii.size() * 2));
    w.u32(28);
    for (char ch : ascii) w.u16(static_cast<uint8_t>(ch));
    return w.bytes;
}

std::vector<uint8_t> xyzTag(const Vec3& v) {
    Writer w;
    w.sig("XYZ ");
    w.zeros(4);
    for (double c : v) w.s15f16(c);
    return w.bytes;
}

std::vector<uint8_t> sf32Tag(const Mat3& m) {
    Writer w;
    w.sig("sf32");
    w.zeros(4);
    for (const Vec3& row : m)
        for (double c : row) w.s15f16(c);
    return w.bytes;
}

// The sRGB curve as parametric function 3: Y = (aX + b)^g for X ≥ d, else cX.
std::vector<uint8_t> srgbCurveTag() {
    Writer w;
    w.sig("para");
    w.zeros(4);
    w.u16(3);
    w.zeros(2);
    for (double p : {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045}) w.s15f16(p);
    return w.bytes;
}

}  // namespace

std::vector<uint8_t> matrixTRCProfile(const char* description, Chromaticity red, Chromaticity green, Chromaticity blue,
                                      Chromaticity white) {
    const Mat3 chad = ColorMath::bradford(ColorMath::xyzOf(white), kD50);
    const Mat3 adapted = ColorMath::colorantsD50(red, green, blue, white);
    auto column = [&](int j) { return Vec3{adapted[0][j], adapted[1][j], adapted[2][j]}; };

    struct Tag {
        const char* signature;
        std::vector<uint8_t> data;
        int sharesWith = -1;
    };
    std::vector<Tag> tags;
    tags.push_back({"desc", mluc(description)});
    tags.push_back({"cprt", mluc("No copyright, use freely")});
    tags.push_back({"wtpt", xyzTag(kD50)});
    tags.push_back({"chad", sf32Tag(chad)});
    tags.push_back({"rXYZ", xyzTag(column(0))});
    tags.push_back({"gXYZ", xyzTag(column(1))});
    tags.push_back({"bXYZ", xyzTag(column(2))});
    tags.push_back({"rTRC", srgbCurveTag()});
    tags.push_back({"gTRC", {}, 7});
    tags.push_back({"bTRC", {}, 7});

    Writer w;
    w.u32(0);  // size, patched below
    w.zeros(4);
    w.u32(0x04400000);
    w.sig("mntr");
    w.sig("RGB ");
    w.sig("XYZ ");
    for (uint32_t v : {2024u, 1u, 1u, 0u, 0u, 0u}) w.u16(v);
    w.sig("acsp");
    w.zeros(4);   // platform
    w.zeros(4);   // flags
    w.zeros(8);   // manufacturer, model
    w.zeros(8);   // attributes
    w.u32(0);     // perceptual intent
    for (double c : kD50) w.s15f16(c);
    w.zeros(4);   // creator
    w.zeros(16);  // profile ID, computed below
    w.zeros(28);

    w.u32(static_cast<uint32_t>(tags.size()));
    const size_t table = w.bytes.size();
    w.zeros(tags.size() * 12);
    std::vector<std::pair<uint32_t, uint32_t>> placed(tags.size());
    for (size_t t = 0; t < tags.size(); ++t) {
        if (tags[t].sharesWith >= 0) {
            placed[t] = placed[static_cast<size_t>(tags[t].sharesWith)];
        } else {
            w.align4();
            placed[t] = {static_cast<uint32_t>(w.bytes.size()), static_cast<uint32_t>(tags[t].data.size())};
            w.bytes.insert(w.bytes.end(), tags[t].data.begin(), tags[t].data.end());
        }
        std::memcpy(w.bytes.data() + table + t * 12, tags[t].signature, 4);
        w.put32At(table + t * 12 + 4, placed[t].first);
        w.put32At(table + t * 12 + 8, placed[t].second);
    }
    w.align4();
    w.put32At(0, static_cast<uint32_t>(w.bytes.size()));

    // The profile ID is the MD5 of the whole profile with flags, intent and ID zero (they are).
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(w.bytes.data(), w.bytes.size(), digest, &length, EVP_md5(), nullptr) == 1 && length == 16)
        std::memcpy(w.bytes.data() + 84, digest, 16);
    return w.bytes;
}

const std::vector<uint8_t>& displayP3() {
    static const std::vector<uint8_t> profile =
        matrixTRCProfile("Display P3", {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.3127, 0.3290});
    return profile;
}

}  // namespace capture::IccProfile
