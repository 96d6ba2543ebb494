// The built-in Display P3 profile, checked with an independent colour engine.

#include <gtest/gtest.h>
#include <lcms2.h>
#include <openssl/evp.h>

#include <cmath>
#include <cstring>

#include "CaptureCore/Files/Codecs/IccProfile.h"

namespace capture {
namespace {

TEST(IccProfileDisplayP3, IsAValidVersion4DisplayProfile) {
    const std::vector<uint8_t>& bytes = IccProfile::displayP3();
    ASSERT_GE(bytes.size(), 132u);
    EXPECT_EQ(bytes.size() % 4, 0u);
    const uint32_t declared = (uint32_t(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
    EXPECT_EQ(declared, bytes.size());
    EXPECT_EQ(&bytes, &IccProfile::displayP3());

    // The profile ID is the MD5 of the profile with flags, intent and the ID itself zeroed.
    std::vector<uint8_t> zeroed = bytes;
    std::memset(zeroed.data() + 44, 0, 4);
    std::memset(zeroed.data() + 64, 0, 4);
    std::memset(zeroed.data() + 84, 0, 16);
    unsigned char md5[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    ASSERT_EQ(EVP_Digest(zeroed.data(), zeroed.size(), md5, &len, EVP_md5(), nullptr), 1);
    EXPECT_EQ(std::memcmp(md5, bytes.data() + 84, 16), 0);

    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(cmsGetEncodedICCversion(profile), 0x04400000u);
    EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigDisplayClass);
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(profile), cmsSigXYZData);
    for (cmsTagSignature tag : {cmsSigProfileDescriptionTag, cmsSigCopyrightTag, cmsSigMediaWhitePointTag,
                                cmsSigChromaticAdaptationTag, cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                cmsSigBlueColorantTag, cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag})
        EXPECT_TRUE(cmsIsTag(profile, tag)) << std::hex << tag;
    char name[64] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", name, sizeof name);
    EXPECT_STREQ(name, "Display P3");
    cmsCloseProfile(profile);
}

TEST(IccProfileDisplayP3, MapsColoursWhereDisplayP3PutsThem) {
    const std::vector<uint8_t>& bytes = IccProfile::displayP3();
    cmsHPROFILE p3 = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    ASSERT_NE(p3, nullptr);
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE;
    cmsHTRANSFORM toXYZ = cmsCreateTransform(p3, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, flags);
    cmsHTRANSFORM fromSRGB = cmsCreateTransform(srgb, TYPE_RGB_DBL, p3, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, flags);
    ASSERT_NE(toXYZ, nullptr);
    ASSERT_NE(fromSRGB, nullptr);

    struct Case {
        const char* name;
        double in[3];
        double out[3];
        cmsHTRANSFORM transform;
    };
    const double grey = std::pow((0.5 + 0.055) / 1.055, 2.4);
    const Case cases[] = {
        // The P3 primaries adapted to D50, as published for Display P3.
        {"red", {1, 0, 0}, {0.5151, 0.2412, -0.0011}, toXYZ},
        {"green", {0, 1, 0}, {0.2920, 0.6922, 0.0419}, toXYZ},
        {"blue", {0, 0, 1}, {0.1571, 0.0666, 0.7841}, toXYZ},
        {"white", {1, 1, 1}, {0.9642, 1.0, 0.8249}, toXYZ},
        {"half grey on the sRGB curve", {0.5, 0.5, 0.5}, {0.9642 * grey, grey, 0.8249 * grey}, toXYZ},
        // sRGB's green lies inside P3.
        {"sRGB green in P3", {0, 1, 0}, {0.4584, 0.9853, 0.2983}, fromSRGB},
    };
    for (const Case& c : cases) {
        double out[3] = {};
        cmsDoTransform(c.transform, c.in, out, 1);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.out[k], 3e-3) << c.name << " component " << k;
    }
    cmsDeleteTransform(toXYZ);
    cmsDeleteTransform(fromSRGB);
    cmsCloseProfile(srgb);
    cmsCloseProfile(xyz);
    cmsCloseProfile(p3);
}

}  // namespace
}  // namespace capture
