// Favourite colours, the emoji search and the stamp files: pinning over the quick defaults, the
// search by Korean words and by Unicode names, and image stamps stored once, small, and removed
// when nothing names them.
#include <gtest/gtest.h>

#include <filesystem>

#include "../EditorModel/EditorModelFixture.h"
#include "CaptureCore/Editor/ColorFavorites.h"
#include "CaptureCore/Editor/StampCatalog.h"
#include "CaptureCore/Editor/Storage/StampFiles.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"

using namespace capture;
using namespace capture::test;

namespace {

// MARK: favourite colours

struct Favorites : EditorModelFixture {
    SettingsBox<EditorPreferences> box = EditorPreferences::box(*defaults);
};

TEST_F(Favorites, PinningWithNoneStoredReordersTheQuickDefaults) {
    const auto list = ColorFavorites::pin(box, RGBA::red);
    std::vector<RGBA> expected(ColorFavorites::quickDefaults.begin(), ColorFavorites::quickDefaults.end());
    EXPECT_EQ(list, expected) << "red was first already; it is not doubled";
    EXPECT_EQ(storedPrefs().favoriteColors, expected);

    const auto blue = ColorFavorites::pin(box, RGBA(0.21, 0.56, 0.98, 0.3));
    ASSERT_EQ(blue.size(), 8u);
    EXPECT_EQ(blue.front(), RGBA(0.21, 0.56, 0.98, 1)) << "stored opaque";
    EXPECT_EQ(std::count_if(blue.begin(), blue.end(),
                            [](const RGBA& c) { return ColorFavorites::nearEqual(c, RGBA(0.2, 0.55, 1, 1)); }),
              1)
        << "the near-equal blue was replaced";

    const auto grey = ColorFavorites::pin(box, RGBA(0.5, 0.5, 0.5, 1));
    ASSERT_EQ(grey.size(), 8u);
    EXPECT_EQ(grey.front(), RGBA(0.5, 0.5, 0.5, 1));
    EXPECT_EQ(std::vector<RGBA>(grey.begin() + 1, grey.end()), std::vector<RGBA>(blue.begin(), blue.end() - 1))
        << "a new colour drops the last";

    ColorFavorites::reset(box);
    EXPECT_TRUE(storedPrefs().favoriteColors.empty());
    EXPECT_EQ(ColorFavorites::swatches({}), expected);
}

TEST_F(Favorites, PinningKeepsTheOtherPreferencesAndLeavesTheModelCopy) {
    auto model = open();
    storePrefs([](EditorPreferences& p) { p.lastTool = "pen"; });
    ColorFavorites::pin(box, RGBA(0.1, 0.1, 0.1, 1));
    EXPECT_EQ(storedPrefs().lastTool, "pen");
    EXPECT_TRUE(model->prefs().favoriteColors.empty());
}

// Two controls on screen each read the favourites when shown; a pin starts from what is stored,
// so one control's pin never drops the other's.
TEST_F(Favorites, APinStartsFromTheStoredFavouritesNotFromWhatAControlReadEarlier) {
    ColorFavorites::pin(box, RGBA(0.1, 0.7, 0.2, 1));
    const std::vector<RGBA> before = storedPrefs().favoriteColors;
    const auto list = ColorFavorites::pin(box, RGBA(0.5, 0.5, 0.5, 1));
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list[0], RGBA(0.5, 0.5, 0.5, 1));
    EXPECT_EQ(list[1], RGBA(0.1, 0.7, 0.2, 1)) << "the other control's pin is kept";
    EXPECT_EQ(std::vector<RGBA>(list.begin() + 1, list.end()), std::vector<RGBA>(before.begin(), before.end() - 1));
    EXPECT_EQ(storedPrefs().favoriteColors, list);
}

TEST(FavoriteChoice, AnOpaqueSwatchKeepsTheAlphaTheUserSet) {
    EXPECT_EQ(ColorFavorites::chosen(RGBA(1, 0, 0, 0.4), RGBA(0.5, 0.5, 0.5, 1)), RGBA(0.5, 0.5, 0.5, 0.4));
    EXPECT_EQ(ColorFavorites::chosen(RGBA(1, 0, 0, 0.4), RGBA(0.5, 0.5, 0.5, 0.5)), RGBA(0.5, 0.5, 0.5, 0.5));
    EXPECT_TRUE(ColorFavorites::nearEqual(RGBA(0.5, 0.5, 0.5, 0.1), RGBA(0.53, 0.47, 0.5, 1)));
    EXPECT_FALSE(ColorFavorites::nearEqual(RGBA(0.5, 0.5, 0.5, 1), RGBA(0.54, 0.5, 0.5, 1)));
}

// MARK: emoji search

struct SearchCase {
    const char* name;
    const char* search;
    std::vector<std::string> expected;  // empty with `all` set: every emoji in order
    bool all = false;
};
class EmojiSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(EmojiSearch, FindsByKoreanWordsThenUnicodeNames) {
    const SearchCase& c = GetParam();
    const auto found = StampCatalog::filteredEmoji(c.search);
    if (c.all)
        EXPECT_EQ(found, std::vector<std::string>(StampCatalog::emoji.begin(), StampCatalog::emoji.end()));
    else
        EXPECT_EQ(found, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EmojiSearch,
    ::testing::Values(SearchCase{"Empty", "", {}, true}, SearchCase{"Spaces", "  \t", {}, true},
                      SearchCase{"KoreanHeart", "하트", {"\u2764\uFE0F", "\U0001F60D"}},
                      SearchCase{"EnglishHeart", "heart", {"\U0001F60D", "\u2764\uFE0F"}},
                      SearchCase{"CapitalHeart", " HEART ", {"\U0001F60D", "\u2764\uFE0F"}},
                      SearchCase{"Fire", "불", {"\U0001F525"}},
                      SearchCase{"TwoWords", "하", {"\u2764\uFE0F", "\U0001F60D", "\U0001F389", "\U0001F3C6"}},
                      SearchCase{"BugBothWays", "벌레", {"\U0001F41B"}},
                      SearchCase{"NoMatch", "zzz", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmojiNames, AreTheUnicodeNamesOfEveryCharacterLowerCased) {
    EXPECT_EQ(StampCatalog::unicodeNames("\u2764\uFE0F"), "\\n{heavy black heart}\\n{variation selector-16}");
    EXPECT_EQ(StampCatalog::unicodeNames("\U0001F41B"), "\\n{bug}");
    // An unassigned code point has no name: the whole text gets none.
    EXPECT_EQ(StampCatalog::unicodeNames("a\U000E0080"), "");
}

// MARK: stamp files

struct StampImages : EditorModelFixture {
    std::string folder = dir.file("Stamps");
    std::string pictureFile(const std::string& name, int w, int h, PixelBGRA px) {
        const std::vector<uint8_t> png = PngCodec::encode(solidImage(w, h, px));
        return dir.write(name, std::string(png.begin(), png.end()));
    }
    std::shared_ptr<EditorModel> pickingModel(std::string& chosen) {
        EditorModel::Services s = services();
        s.choosePicture = [&chosen](const std::string&) { return std::optional<Url>(Url::fileURL(chosen)); };
        s.readImage = [](const Url& u) { return CaptureFiles::readImage(u); };
        return open(solidImage(200, 100), s);
    }
    std::vector<std::string> files() {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    void age(const std::string& name) {
        std::filesystem::last_write_time(folder + "/" + name,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
    }
};

TEST_F(StampImages, ALargePictureIsStoredAtTheStampSizeUnderAUuidAndReusedWhenChosenAgain) {
    std::string chosen = pictureFile("big.png", 2048, 1024, {10, 200, 30, 255});
    auto model = pickingModel(chosen);
    model->chooseStampImage();
    ASSERT_EQ(model->stamp().kind, StampKind::image);
    const std::string name = model->stamp().value;
    EXPECT_TRUE(Uuid::parse(name)) << name;
    const Image stored = CaptureFiles::readImage(Url::fileURL(folder + "/" + name + ".png"));
    EXPECT_EQ(stored.width(), 1024);
    EXPECT_EQ(stored.height(), 512);

    // The same picture from another file: the stored one serves.
    chosen = pictureFile("copy.png", 2048, 1024, {10, 200, 30, 255});
    model->chooseStampImage();
    EXPECT_EQ(model->stamp().value, name);
    EXPECT_EQ(files().size(), 1u);
    EXPECT_EQ(storedPrefs().recentStamps.size(), 1u);

    chosen = pictureFile("other.png", 300, 300, {200, 10, 30, 255});
    model->chooseStampImage();
    EXPECT_NE(model->stamp().value, name);
    EXPECT_EQ(files().size(), 2u);
}

TEST_F(StampImages, OpeningAnEditorRemovesOldFilesNothingNames) {
    std::filesystem::create_directories(folder);
    const std::string recent = Uuid::random().string(), preset = Uuid::random().string(),
                      orphan = Uuid::random().string(), fresh = Uuid::random().string();
    for (const std::string& n : {recent, preset, orphan, fresh}) dir.write("Stamps/" + n + ".png", "png bytes");
    dir.write("Stamps/notes.txt", "kept: not a stamp file");
    for (const std::string& n : {recent, preset, orphan}) age(n + ".png");
    age("notes.txt");
    storePrefs([&](EditorPreferences& p) {
        p.recentStamps = {{StampKind::image, recent}, {StampKind::emoji, orphan}};
        Backdrop b;
        b.kind = BackdropKind::image;
        b.imageAsset = preset;
        p.presets = {CanvasPreset{Uuid::random(), "사진", b}};
    });
    auto model = open();
    drain();
    std::vector<std::string> expected{fresh + ".png", preset + ".png", recent + ".png", "notes.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files(), expected) << "an emoji named like the file does not hold it";
}

TEST(StampFilesPrune, KeepsWhatTheDocumentNamesAndLeavesLinksAlone) {
    TempDir dir;
    const std::string folder = dir.file("Stamps");
    std::filesystem::create_directories(folder);
    dir.write("Stamps/A.png", "a");
    dir.write("Stamps/B.png", "b");
    std::filesystem::create_symlink(dir.file("Stamps/B.png"), folder + "/C.png");
    const Date later = Date::fromUnixSeconds(Date::systemNow().unixSeconds() + 3 * StampFiles::kGraceSeconds);
    EXPECT_EQ(StampFiles::prune(folder, {"A"}, later), 1u);
    EXPECT_TRUE(std::filesystem::exists(folder + "/A.png"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/B.png"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/C.png"));
    EXPECT_EQ(StampFiles::prune(dir.file("missing"), {}, later), 0u);
}

}  // namespace
