// Recognition with the real engines: Tesseract on text drawn with the interface's own font, and
// zxing-cpp on codes that zxing itself wrote.
#define ZX_USE_UTF8 1
#include <gtest/gtest.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <fcntl.h>
#include <unistd.h>

#include <leptonica/allheaders.h>

#include <QBuffer>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Platform/Qt/QtImage.h"
#include "Platform/Recognition/TesseractRecognizer.h"
#include "Platform/Recognition/ZXingBarcodeReader.h"
#include "Support/TempDir.h"
#include "Support/TextImages.h"

using namespace capture;
using namespace capture::TextRecognition;
using capture::platform::TesseractRecognizer;
using capture::platform::TextEngineError;

namespace {

// The real engine, counting what reaches it.
class Counting : public Recognizer {
public:
    explicit Counting(Recognizer& inner) : inner_(inner) {}
    std::vector<std::string> supportedLanguages() override { return inner_.supportedLanguages(); }
    std::vector<Observation> perform(const Image& image, const Request& request, int candidates) override {
        requests.push_back(request);
        return inner_.perform(image, request, candidates);
    }
    std::vector<Request> requests;

private:
    Recognizer& inner_;
};

TesseractRecognizer& engine() {
    static TesseractRecognizer shared;
    return shared;
}

const test::TextPage kPage{900, 220, 30, true, {"브리스클릿 캡처 글자 인식", "Recognise the text of a capture 2026"}};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(TesseractRecognizer, ReadsKoreanAndEnglishInReadingOrder) {
    Counting counting(engine());
    const std::vector<Line> lines = recognize(test::textPageImage(kPage), {"ko-KR", "en-US"}, counting);
    const std::string text = arrange(lines);
    EXPECT_EQ(text, "브리스클릿 캡처 글자 인식\nRecognise the text of a capture 2026") << text;
    ASSERT_FALSE(counting.requests.empty());
    EXPECT_EQ(counting.requests[0].languages, (std::vector<std::string>{"ko-KR", "en-US"}));
    EXPECT_EQ(counting.requests.size(), 1u) << "clear text ends after the first pass";
    for (const Line& line : lines) {
        EXPECT_GT(line.confidence, 0.45f) << line.text;
        EXPECT_LE(line.confidence, 1.0f);
        EXPECT_GT(line.box.minX(), 0);
        EXPECT_LT(line.box.maxX(), 1);
        EXPECT_GT(line.box.height(), 0.05) << "normalised to the image height";
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_LT(lines[0].box.maxY(), lines[1].box.minY()) << "boxes with the origin at the top";
}

TEST(TesseractRecognizer, DarkThemesReadAsWell) {
    // The region of the end-to-end test's window as a dark theme shows it (light text on a dark
    // panel, grey): read that way round, the engine took "캡처" for "WA".
    const Image image = CaptureFiles::readImage(Url::fileURL(BRISKLET_TEST_DATA "/recognition-dark-theme.png"));
    EXPECT_EQ(arrange(recognize(image, {"ko-KR", "en-US"}, engine())),
              "브리스클릿 캡처 글자 인식\nRecognise the text of a capture 2026");
}

TEST(TesseractRecognizer, TransparentPngWithBlackTextReads) {
    test::TempDir dir;
    test::TextPage page = kPage;
    page.opaque = false;
    page.lines = {"Transparent capture 42"};
    const std::string file = dir.file("transparent.png");
    ASSERT_TRUE(test::renderTextPage(page).save(QString::fromStdString(file), "PNG"));
    const Image image = CaptureFiles::readImage(Url::fileURL(file));
    ASSERT_FALSE(image.isOpaque()) << "the file keeps its transparency";
    EXPECT_EQ(arrange(recognize(image, {"en-US"}, engine())), "Transparent capture 42");
}

TEST(TesseractRecognizer, EmptyImagesAndBlankPagesAreNoText) {
    Counting counting(engine());
    EXPECT_THROW(recognize(Image(), {"ko-KR"}, counting), RecognitionError);
    EXPECT_TRUE(counting.requests.empty()) << "a 0 × 0 image never reaches the engine";
    test::TextPage blank = kPage;
    blank.lines.clear();
    EXPECT_THROW(recognize(test::textPageImage(blank), {"ko-KR"}, counting), RecognitionError);
    EXPECT_EQ(counting.requests.size(), 3u) << "a blank page tries the three horizontal passes";
}

TEST(TesseractRecognizer, UnsupportedLanguagesFallBackToTheInstalledOnes) {
    const std::vector<std::string> supported = engine().supportedLanguages();
    for (const char* language : {"ko-KR", "en-US", "ja-JP"})
        EXPECT_NE(std::find(supported.begin(), supported.end(), language), supported.end()) << language;
    EXPECT_EQ(std::find(supported.begin(), supported.end(), "xx-YY"), supported.end());
    EXPECT_EQ(TesseractRecognizer::dataName("zh-Hant"), std::optional<std::string>("chi_tra"));
    EXPECT_EQ(TesseractRecognizer::dataName("ko"), std::nullopt);

    Counting counting(engine());
    const std::string text = arrange(recognize(test::textPageImage(kPage), {"xx-YY", "tlh-KL"}, counting));
    ASSERT_FALSE(counting.requests.empty());
    EXPECT_TRUE(counting.requests[0].automaticallyDetectsLanguage);
    EXPECT_EQ(counting.requests[0].languages.front(), "ko-KR");
    EXPECT_TRUE(contains(text, "브리스클릿")) << text;
    EXPECT_TRUE(contains(text, "Recognise")) << text;
}

TEST(TesseractRecognizer, MissingLanguageDataIsAnEngineErrorNamingIt) {
    test::TempDir empty;
    TesseractRecognizer bare({empty.path(), 2, nullptr, nullptr});
    EXPECT_TRUE(bare.supportedLanguages().empty());
    Request korean;
    korean.languages = {"ko-KR", "en-US"};
    try {
        bare.perform(test::textPageImage(kPage), korean, 1);
        ADD_FAILURE() << "no data, no reading";
    } catch (const TextEngineError& error) {
        EXPECT_TRUE(contains(error.what(), "kor, eng")) << error.what();
        EXPECT_TRUE(contains(error.what(), empty.path())) << error.what();
    }
    // Through the passes: nothing supported means the engine's default, which is missing too;
    // the failure is the engine's, not "no text".
    EXPECT_THROW(recognize(test::textPageImage(kPage), {"ko-KR"}, bare), TextEngineError);
}

TEST(TesseractRecognizer, MinimumHeightDropsLowLines) {
    // One line 40 px high and one 14 px high in an image 400 px high.
    QImage image(900, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QFont font(QStringLiteral("Noto Sans CJK KR"));
        font.setPixelSize(40);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(20, 80, QStringLiteral("Large heading"));
        font.setPixelSize(14);
        painter.setFont(font);
        painter.drawText(20, 300, QStringLiteral("small print under the heading"));
    }
    const Image picture = platform::fromQImage(image);
    Request request;
    request.languages = {"en-US"};
    EXPECT_EQ(engine().perform(picture, request, 3).size(), 2u);
    request.minimumTextHeight = 0.05f;  // 20 px
    const std::vector<Observation> tall = engine().perform(picture, request, 3);
    ASSERT_EQ(tall.size(), 1u);
    ASSERT_EQ(tall[0].candidates.size(), 1u) << "one reading per line";
    EXPECT_EQ(tall[0].candidates[0].text, "Large heading");
}

TEST(TesseractRecognizer, LanguageCorrectionOffStillReads) {
    Request request;
    request.languages = {"ko-KR", "en-US"};
    request.usesLanguageCorrection = false;
    std::vector<Line> lines;
    for (const Observation& o : engine().perform(test::textPageImage(kPage), request, 3))
        lines.push_back({o.candidates[0].text, o.box, o.candidates[0].confidence});
    EXPECT_EQ(arrange(lines), "브리스클릿 캡처 글자 인식\nRecognise the text of a capture 2026");
}

TEST(TesseractRecognizer, OverlappingCallsFromSeveralThreads) {
    std::vector<std::thread> threads;
    std::vector<std::string> texts(3);
    for (size_t i = 0; i < texts.size(); ++i)
        threads.emplace_back([&, i] { texts[i] = arrange(recognize(test::textPageImage(kPage), {"en-US", "ko-KR"}, engine())); });
    for (std::thread& t : threads) t.join();
    for (const std::string& text : texts) EXPECT_EQ(text, texts[0]);
    EXPECT_TRUE(contains(texts[0], "capture 2026")) << texts[0];
}

namespace {

// A QR code as zxing writes it, `module` pixels a module, black on white.
QImage qr(const std::string& payload, int size) {
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setMargin(0);
    writer.setEncoding(ZXing::CharacterSet::UTF8);
    const ZXing::BitMatrix matrix = writer.encode(payload, size, size);
    QImage image(matrix.width(), matrix.height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            if (matrix.get(x, y)) image.setPixel(x, y, qRgba(0, 0, 0, 255));
    return image;
}

}  // namespace

TEST(ZXingBarcodeReader, SameCodeTwiceAndACaseVariantGiveTwoCodes) {
    // Transparent between the codes: they read because the image is laid on white first.
    QImage page(960, 360, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::transparent);
    {
        QPainter painter(&page);
        painter.drawImage(40, 40, qr("https://example.com/Menu", 240));
        painter.drawImage(360, 40, qr("https://example.com/Menu", 240));
        painter.drawImage(680, 40, qr("https://example.com/menu", 240));
    }
    platform::ZXingBarcodeReader reader;
    const std::vector<Code> found = codes(platform::fromQImage(page), reader);
    ASSERT_EQ(found.size(), 2u);
    std::vector<std::string> payloads{found[0].payload, found[1].payload};
    std::sort(payloads.begin(), payloads.end());
    EXPECT_EQ(payloads, (std::vector<std::string>{"https://example.com/Menu", "https://example.com/menu"}));
    EXPECT_EQ(found[0].kind, Code::Kind::link);
}

TEST(ZXingBarcodeReader, PayloadsKeepTheirTextAndKind) {
    QImage page(400, 400, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.drawImage(40, 40, qr("WIFI:T:WPA;S:카페 손님;P:secret;;", 300));
    }
    platform::ZXingBarcodeReader reader;
    const std::vector<Code> found = codes(platform::fromQImage(page), reader);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, Code::Kind::wifi);
    EXPECT_EQ(found[0].wifiName(), std::optional<std::string>("카페 손님"));

    QImage blank(200, 200, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::white);
    EXPECT_TRUE(codes(platform::fromQImage(blank), reader).empty());
    EXPECT_TRUE(codes(Image(), reader).empty());
}

// The tray process lives for weeks: engines belong to the recogniser, not to its threads, so its
// two workers share them; they wait for the next capture, a bounded number of them, and a minute
// after the last recognition they are all let go. The clock is the test's.
TEST(TesseractRecognizer, EnginesAreSharedBoundedAndLetGoAfterAMinuteIdle) {
    auto scheduler = std::make_shared<ManualScheduler>();
    TesseractRecognizer recognizer({{}, 8, scheduler, scheduler->clock()});
    EXPECT_EQ(recognizer.workers(), TesseractRecognizer::kMaxWorkers) << "eight asked for, two at most";

    const test::TextPage page{900, 420, 30, true,
                              {"브리스클릿 캡처 글자 인식", "Recognise the text of a capture 2026", "두 번째 줄의 글자",
                               "Another line of English text", "마지막 줄"}};
    const Image image = test::textPageImage(page);
    Request request;
    request.languages = {"ko-KR", "en-US"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::vector<Observation> found = recognizer.perform(image, request, 1);
        ASSERT_EQ(found.size(), 5u);
        scheduler->advance(50);  // each use starts the idle minute again
    }
    EXPECT_LE(recognizer.enginesStarted(), 3u) << "one layout engine and one per worker, kept between captures";
    EXPECT_EQ(recognizer.idleEngines(), recognizer.enginesStarted());

    scheduler->advance(9.9);
    EXPECT_EQ(recognizer.idleEngines(), recognizer.enginesStarted()) << "59.9 s after the last use";
    scheduler->advance(0.2);
    EXPECT_EQ(recognizer.idleEngines(), 0u) << "a minute idle lets every engine go";

    // Many language sets and both correction settings: the kept engines stay bounded.
    const std::vector<std::vector<std::string>> sets{{"ko-KR"}, {"en-US"}, {"ja-JP"}, {"ko-KR", "en-US"}};
    for (const auto& languages : sets)
        for (bool correction : {true, false}) {
            request.languages = languages;
            request.usesLanguageCorrection = correction;
            recognizer.perform(image, request, 1);
            EXPECT_LE(recognizer.idleEngines(), TesseractRecognizer::kIdleEngines);
        }

    // After a release the next capture starts its engines again and reads as well as before.
    scheduler->advance(TesseractRecognizer::kIdleSeconds);
    EXPECT_EQ(recognizer.idleEngines(), 0u);
    request.languages = {"ko-KR", "en-US"};
    request.usesLanguageCorrection = true;
    std::vector<Line> lines;
    for (const Observation& o : recognizer.perform(test::textPageImage(kPage), request, 1))
        lines.push_back({o.candidates[0].text, o.box, o.candidates[0].confidence});
    EXPECT_EQ(arrange(lines), "브리스클릿 캡처 글자 인식\nRecognise the text of a capture 2026");
}

namespace {

int linesInTheLog(const std::string& needle) {
    capture::Diagnostics::shared().flush();
    int count = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(capture::Diagnostics::shared().folder(), ec)) {
        if (e.path().extension() != ".log") continue;
        std::ifstream in(e.path());
        std::string line;
        while (std::getline(in, line)) count += line.find(needle) != std::string::npos;
    }
    return count;
}

}  // namespace

TEST(TesseractRecognizer, LeptonicasComplaintsGoToTheLogAndNotToTheTerminal) {
    capture::platform::TesseractRecognizer recognizer;
    const std::string line = "leptonica: Error in boxClipToRectangle";
    const int before = linesInTheLog(line);
    capture::test::TempDir dir;
    const std::string caught = dir.file("stderr.txt");
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int file = ::open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, 2);
    boxClipToRectangle(nullptr, 10, 10);  // a box that is not there: Leptonica complains
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    std::ifstream in(caught);
    const std::string terminal((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(terminal, "");
    EXPECT_EQ(linesInTheLog(line), before + 1);
}

// With no language chosen every fallback language is asked for with automatic detection: each line
// is read in its own script. A table of pages, each to be read exactly: a hex id (read as Hangul and
// digits when all five languages went into one model), a one-line Korean capture (which got an
// invented second line from a part of it the layout gave twice), Japanese, and Latin and Korean
// lines on one page.
TEST(TesseractRecognizer, WithNoLanguageChosenEachLineIsReadInItsOwnScript) {
    struct Case {
        const char* name;
        test::TextPage page;
        std::string expected;
    } cases[] = {
        {"hex id", {418, 200, 36, true, {"cf1c6a44e276"}}, "cf1c6a44e276"},
        {"one Korean line", {620, 160, 28, true, {"오늘은 날씨가 정말 좋습니다."}}, "오늘은 날씨가 정말 좋습니다."},
        {"Japanese", {620, 160, 28, true, {"今日はとても良い天気です。"}}, "今日はとても良い天気です。"},
        {"Latin and Korean", kPage, "브리스클릿 캡처 글자 인식\nRecognise the text of a capture 2026"},
        // Latin words in Korean lines, one of them more Latin letters than Hangul syllables.
        {"Latin words among Hangul",
         {760, 200, 26, true, {"설정에서 Wi-Fi 비밀번호를 바꾸세요", "Brisklet 캡처 버전 2.4"}},
         "설정에서 Wi-Fi 비밀번호를 바꾸세요\nBrisklet 캡처 버전 2.4"},
        // A Korean word in a line the Latin model alone reads surely, the word as Latin letters.
        {"a Korean word among Latin ones",
         {900, 160, 26, true, {"Press Ctrl+Shift+2 to copy 글자 from the screen"}},
         "Press Ctrl+Shift+2 to copy 글자 from the screen"},
    };
    for (const Case& c : cases) {
        Counting counting(engine());
        const std::vector<Line> lines = recognize(test::textPageImage(c.page), {}, counting);
        EXPECT_EQ(arrange(lines), c.expected) << c.name;
        ASSERT_FALSE(counting.requests.empty());
        EXPECT_TRUE(counting.requests[0].automaticallyDetectsLanguage) << c.name;
    }
}
