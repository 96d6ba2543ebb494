#include <gtest/gtest.h>

#include "CaptureCore/Files/CaptureImageFormat.h"
#include "CaptureCore/Files/CaptureFileError.h"

using namespace capture;

TEST(CaptureImageFormat, PropertiesTable) {
    struct Row {
        CaptureImageFormat f;
        const char *raw, *label, *ext, *uti;
        bool lossy, alpha;
    } rows[] = {
        {CaptureImageFormat::png, "png", "PNG", "png", "public.png", false, true},
        {CaptureImageFormat::jpeg, "jpeg", "JPEG", "jpg", "public.jpeg", true, false},
        {CaptureImageFormat::heic, "heic", "HEIC", "heic", "public.heic", true, true},
        {CaptureImageFormat::avif, "avif", "AVIF", "avif", "public.avif", true, true},
        {CaptureImageFormat::webp, "webp", "WebP", "webp", "org.webmproject.webp", false, true},
        {CaptureImageFormat::tiff, "tiff", "TIFF", "tiff", "public.tiff", false, true},
    };
    ASSERT_EQ(CaptureImageFormat::allCases().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& r = rows[i];
        EXPECT_EQ(CaptureImageFormat::allCases()[i], r.f);
        EXPECT_EQ(r.f.id(), r.raw);
        EXPECT_EQ(r.f.label(), r.label);
        EXPECT_EQ(r.f.fileExtension(), r.ext);
        EXPECT_EQ(r.f.typeIdentifier(), r.uti);
        EXPECT_EQ(r.f.isLossy(), r.lossy) << r.raw;
        EXPECT_EQ(r.f.supportsAlpha(), r.alpha) << r.raw;
        EXPECT_EQ(coding::serialize(Json(r.f)), std::string("\"") + r.raw + "\"");
        EXPECT_EQ(Json::parse(std::string("\"") + r.raw + "\"").get<CaptureImageFormat>(), r.f);
    }
    for (const char* bad : {"\"PNG\"", "\"jpg\"", "1", "null"})
        EXPECT_THROW(Json::parse(bad).get<CaptureImageFormat>(), std::exception) << bad;
    EXPECT_DOUBLE_EQ(CaptureImageFormat::defaultQuality, 0.9);
}

TEST(CaptureImageFormat, SupportedFollowsTheEncodersPresentRightNow) {
    // This machine's libheif has both encoders.
    auto all = CaptureImageFormat::supported();
    EXPECT_EQ(all.size(), 6u);

    setWritableImageTypeIdentifiersForTesting([] { return std::vector<std::string>{"public.png", "public.jpeg"}; });
    auto few = CaptureImageFormat::supported();
    EXPECT_EQ(few, (std::vector<CaptureImageFormat>{CaptureImageFormat::png, CaptureImageFormat::jpeg,
                                                    CaptureImageFormat::webp}));
    EXPECT_FALSE(CaptureImageFormat(CaptureImageFormat::heic).isAvailable());
    EXPECT_TRUE(CaptureImageFormat(CaptureImageFormat::webp).isAvailable());
    setWritableImageTypeIdentifiersForTesting(nullptr);
    EXPECT_TRUE(CaptureImageFormat(CaptureImageFormat::heic).isAvailable());
}

TEST(CaptureFileError, KoreanTexts) {
    struct Row {
        CaptureFileError::Code code;
        const char* text;
    } rows[] = {
        {CaptureFileError::unreadable, "이미지 파일을 열 수 없어요."},
        {CaptureFileError::encodingFailed, "선택한 형식으로 이미지를 저장할 수 없어요."},
        {CaptureFileError::invalidRegion, "캡처할 영역이 화면에 보이지 않아요."},
        {CaptureFileError::noAvailableContent, "캡처할 화면이나 창을 찾을 수 없어요."},
        {CaptureFileError::saveFailed, "캡처를 저장하지 못했어요."},
        {CaptureFileError::cannotFit, "원하는 용량까지 줄이지 못했어요."},
    };
    for (const auto& r : rows) EXPECT_STREQ(CaptureFileError(r.code).what(), r.text);
}
