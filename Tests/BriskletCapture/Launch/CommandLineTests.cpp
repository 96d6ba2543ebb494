#include <gtest/gtest.h>

#include <sys/wait.h>

#include <sys/stat.h>

#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BriskletCapture/BriskletCaptureApp.h"
#include "BriskletCapture/Tools/CommandLine.h"
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <fcntl.h>
#include "CaptureCore/Files/Codecs/TiffCodec.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Version.h"
#include "Platform/Qt/QtImage.h"
#include "Support/QrImages.h"
#include "Support/TempDir.h"
#include "Support/TextImages.h"

using namespace capture;
using app::BriskletCaptureApp;

TEST(CommandLine, AnswersByCommand) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{}, 0, "brisklet-capture --cli version | ocr <image> | qr <image>\n", ""},
        {{"version"}, 0, std::string(kAppVersion) + "\n", ""},
        {{"version", "x"}, 2, "", ""},
        {{"VERSION"}, 2, "", "알 수 없는 명령입니다. --cli 도움말을 확인하세요.\n"},
        {{"help"}, 2, "", "알 수 없는 명령입니다. --cli 도움말을 확인하세요.\n"},
        {{"OCR", "a.png"}, 2, "", "알 수 없는 명령입니다. --cli 도움말을 확인하세요.\n"},
        {{"ocr"}, 2, "", ""},
        {{"qr"}, 2, "", ""},
        {{"qr", "a.png", "b.png"}, 2, "", ""},
        {{"ocr", "a.png", "b.png"}, 2, "", ""},
    };
    // Readers that must not be reached by any of these.
    app::CommandLine::Readers unreachable;
    unreachable.text = unreachable.codes = [](const Url&) -> std::vector<std::string> {
        ADD_FAILURE() << "read";
        return {};
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(app::CommandLine::run(c.arguments, out, err, unreachable), c.status)
            << testing::PrintToString(c.arguments);
        EXPECT_EQ(out.str(), c.out) << testing::PrintToString(c.arguments);
        EXPECT_EQ(err.str(), c.err) << testing::PrintToString(c.arguments);
    }
}

TEST(ProcessEntry, OnlyTheExactFirstArgumentChoosesAMode) {
    using Mode = BriskletCaptureApp::LaunchMode;
    struct Case {
        std::vector<std::string> arguments;
        Mode mode;
    } cases[] = {
        {{}, Mode::application},
        {{"--cli"}, Mode::commandLine},
        {{"--cli", "version"}, Mode::commandLine},
        {{"--check-screen"}, Mode::checkScreen},
        {{"--check-screen", "--cli"}, Mode::checkScreen},
        {{"--CLI"}, Mode::application},
        {{"-cli"}, Mode::application},
        {{"cli"}, Mode::application},
        {{"--Check-Screen"}, Mode::application},
        {{"-psn_0_1234", "--cli"}, Mode::application},
        {{"a.png", "--check-screen"}, Mode::application},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BriskletCaptureApp::launchMode(c.arguments), c.mode) << testing::PrintToString(c.arguments);
}

TEST(ProcessEntry, DocumentArgumentsBecomeAbsolutePaths) {
    EXPECT_EQ(
        BriskletCaptureApp::documentArguments({"a.png", "./sub/../b.gif", "/abs/c.mov", "-x", ""}, "/home/u"),
        (std::vector<std::string>{"/home/u/a.png", "/home/u/b.gif", "/abs/c.mov"}));
}

namespace {
// Runs the real executable without any display.
int runBinary(const std::string& args, std::string& output, const std::string& environment = "") {
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + environment + " " +
                          std::string(BRISKLET_APP_BINARY) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(ProcessEntry, CommandLineModePassesTheRestAndReturnsItsStatus) {
    struct Case {
        const char* args;
        int status;
        std::string output;
    } cases[] = {
        {"--cli version", 0, std::string(kAppVersion) + "\n"},
        {"--cli", 0, "brisklet-capture --cli version | ocr <image> | qr <image>\n"},
        {"--cli version extra", 2, ""},
        {"--cli ocr", 2, ""},
        {"--cli qr a.png b.png", 2, ""},
        {"--cli scan shot.png", 2, "알 수 없는 명령입니다. --cli 도움말을 확인하세요.\n"},
        {"--cli ocr /nonexistent/shot.png", 4, "이미지 파일을 열 수 없어요.\n"},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(runBinary(c.args, output), c.status) << c.args;
        EXPECT_EQ(output, c.output) << c.args;
    }
}

TEST(ProcessEntry, CheckScreenWithoutADisplayAnswersOne) {
    for (const char* environment : {"", "DISPLAY=:987"}) {
        std::string output;
        EXPECT_EQ(runBinary("--check-screen", output, environment), 1) << environment;
        EXPECT_EQ(runBinary("--check-screen --cli version", output, environment), 1) << environment;
        EXPECT_EQ(output, "") << "the probe prints nothing";
    }
}

TEST(ProcessEntry, ApplicationModeWithoutDisplayFailsWithAMessageNotACrash) {
    // Misspelt switches and switches in second place start the application, which needs a display.
    for (const char* args : {"", "--CLI version", "-cli", "x --cli version", "a.png --check-screen"}) {
        std::string output;
        EXPECT_EQ(runBinary(args, output), 1) << args << ": " << output;
        EXPECT_NE(output.find("X11 디스플레이가 없어요"), std::string::npos) << args << ": " << output;
    }
}

namespace {

struct CliRun {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The real executable with `arguments` passed as they are (no shell between), standard output and
// standard error apart, `variables` replacing the environment's and DISPLAY removed unless given.
CliRun spawnBinary(const std::vector<std::string>& arguments, const test::TempDir& dir,
                const std::vector<std::pair<std::string, std::string>>& variables = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool drop = entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0;
        for (const auto& [name, value] : variables) drop |= entry.rfind(name + "=", 0) == 0;
        if (!drop) env.push_back(entry);
    }
    for (const auto& [name, value] : variables) env.push_back(name + "=" + value);
    std::vector<std::string> argv{BRISKLET_APP_BINARY, "--cli"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    const std::string outPath = dir.file("stdout"), errPath = dir.file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    CliRun run;
    pid_t pid = -1;
    if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    return run;
}

// Two codes side by side on one white page.
QImage twoCodes(const std::string& left, const std::string& right) {
    const QImage a = test::qrImage(left), b = test::qrImage(right);
    QImage page(a.width() + b.width() + 40, std::max(a.height(), b.height()), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, a);
    painter.drawImage(a.width() + 40, 0, b);
    return page;
}

std::vector<std::string> sortedArray(const std::string& line) {
    auto list = nlohmann::json::parse(line).get<std::vector<std::string>>();
    std::sort(list.begin(), list.end());
    return list;
}

bool anyFileContains(const std::string& folder, const std::string& needle) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && slurp(entry.path()).find(needle) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(CommandLineReading, QrPrintsTheCodesOfAZxingWrittenFileAsOneJsonLineWithoutAnyDisplay) {
    test::TempDir dir;
    const std::string link = "https://example.com/a/b?c=\"d\"";
    const std::string korean = "안녕하세요 브리스클릿";
    // A name a shell would take apart: it reaches the reader as one path and runs nothing.
    const std::string name = "codes; touch pwned $(touch pwned2) `touch pwned3`.png";
    ASSERT_TRUE(twoCodes(link, korean).save(QString::fromStdString(dir.file(name))));
    const std::vector<std::pair<std::string, std::string>> home{{"BRISKLET_CAPTURE_HOME", dir.file("home")}};
    // No display at all, and a display that does not answer: neither is asked for.
    for (const auto& display : {std::vector<std::pair<std::string, std::string>>{},
                                std::vector<std::pair<std::string, std::string>>{{"DISPLAY", ":987"}}}) {
        auto variables = home;
        variables.insert(variables.end(), display.begin(), display.end());
        const CliRun run = spawnBinary({"qr", name}, dir, variables);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        ASSERT_FALSE(run.out.empty());
        EXPECT_EQ(run.out.back(), '\n');
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << "compact, on one line: " << run.out;
        EXPECT_EQ(sortedArray(run.out), (std::vector<std::string>{link, korean}));
        EXPECT_NE(run.out.find(korean), std::string::npos) << "UTF-8 as it is, not escaped: " << run.out;
    }
    for (const char* planted : {"pwned", "pwned2", "pwned3"})
        EXPECT_FALSE(std::filesystem::exists(dir.file(planted))) << planted;
    // Nothing read from the image reaches the application's files.
    if (std::filesystem::exists(dir.file("home"))) {
        EXPECT_FALSE(anyFileContains(dir.file("home"), "example.com"));
        EXPECT_FALSE(anyFileContains(dir.file("home"), korean));
    }

    // A page without a code gives an empty array; so does a page without text.
    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(QString::fromStdString(dir.file("blank.png"))));
    for (const char* command : {"qr", "ocr"}) {
        const CliRun run = spawnBinary({command, "blank.png"}, dir, home);
        EXPECT_EQ(run.status, 0) << command << ": " << run.err;
        EXPECT_EQ(run.out, "[]\n") << command;
    }
}

// Each line of the page once, in order, and nothing beside them: the layout once gave a Korean
// line twice (as a line and as a block of a part of it), and the part came out as a line of its
// own, "ko".
TEST(CommandLineReading, OcrPrintsTheLinesOfAPageAndNothingInventedBesideThem) {
    test::TempDir dir;
    const test::TextPage pages[] = {
        {620, 160, 28, true, {"오늘은 날씨가 정말 좋습니다."}},
        {760, 200, 26, true, {"설정에서 Wi-Fi 비밀번호를 바꾸세요", "Brisklet 캡처 버전 2.4"}},
    };
    for (const test::TextPage& page : pages) {
        ASSERT_TRUE(test::renderTextPage(page).save(QString::fromStdString(dir.file("page.png"))));
        const CliRun run = spawnBinary({"ocr", "page.png"}, dir, {{"BRISKLET_CAPTURE_HOME", dir.file("home")}});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(nlohmann::json::parse(run.out).get<std::vector<std::string>>(), page.lines) << run.out;
    }
}

TEST(CommandLineReading, FilesTheReadersWouldRefuseAreRefusedBeforeAnythingIsRead) {
    test::TempDir dir;
    const std::string empty = dir.write("empty.png", "");
    std::filesystem::create_directory(dir.file("folder.png"));
    ASSERT_EQ(::mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
    {
        // Sparse: one byte beyond the readers' limit costs nothing on disk.
        std::ofstream big(dir.file("big.png"), std::ios::binary);
        big.write("\x89PNG", 4);
    }
    std::filesystem::resize_file(dir.file("big.png"), uintmax_t(2) * 1024 * 1024 * 1024 + 1);
    int reads = 0;
    app::CommandLine::Readers counting;
    counting.text = counting.codes = [&](const Url&) {
        ++reads;
        return std::vector<std::string>{"x"};
    };
    for (const std::string& path : {dir.file("missing.png"), empty, dir.file("folder.png"), dir.file("pipe.png"),
                                    dir.file("big.png")})
        for (const char* command : {"ocr", "qr"}) {
            std::ostringstream out, err;
            EXPECT_EQ(app::CommandLine::run({command, path}, out, err, counting), 4) << command << " " << path;
            EXPECT_EQ(out.str(), "") << path;
            EXPECT_EQ(err.str(), "이미지 파일을 열 수 없어요.\n") << path;
        }
    EXPECT_EQ(reads, 0);

    // The real readers on a pipe: refused at once rather than waiting for a writer.
    const CliRun run = spawnBinary({"qr", "pipe.png"}, dir);
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.out, "");
}

TEST(CommandLineReading, ReaderFailuresAndResultsAsTheOutputShows) {
    test::TempDir dir;
    const std::string file = dir.write("a.png", "not really");
    struct Case {
        const char* name;
        std::function<std::vector<std::string>(const Url&)> reader;
        int status;
        std::string out, err;
    } cases[] = {
        {"lines in order, duplicates kept", [](const Url&) { return std::vector<std::string>{"b", "a", "b"}; }, 0,
         "[\"b\",\"a\",\"b\"]\n", ""},
        {"nothing", [](const Url&) { return std::vector<std::string>{}; }, 0, "[]\n", ""},
        {"bytes that are not UTF-8 are replaced", [](const Url&) { return std::vector<std::string>{"a\xff"}; }, 0,
         "[\"a\xef\xbf\xbd\"]\n", ""},
        {"a failure", [](const Url&) -> std::vector<std::string> { throw std::runtime_error("엔진 오류"); }, 4, "",
         "엔진 오류\n"},
    };
    for (const Case& c : cases)
        for (const char* command : {"ocr", "qr"}) {
            app::CommandLine::Readers readers;
            readers.text = readers.codes = c.reader;
            std::ostringstream out, err;
            EXPECT_EQ(app::CommandLine::run({command, file}, out, err, readers), c.status) << c.name;
            EXPECT_EQ(out.str(), c.out) << c.name;
            EXPECT_EQ(err.str(), c.err) << c.name;
        }
}

TEST(CommandLineReading, PathsExpandTheHomeFolderAndTheWorkingDirectory) {
    const char* saved = std::getenv("HOME");
    const std::string keep = saved ? saved : "";
    ::setenv("HOME", "/home/tester", 1);
    struct Case {
        const char* path;
        std::string expanded;
    } cases[] = {
        {"~", "/home/tester"},
        {"~/shots/a.png", "/home/tester/shots/a.png"},
        {"~root/a.png", "/root/a.png"},
        {"~no-such-user-here/a.png", "/work/~no-such-user-here/a.png"},
        {"a.png", "/work/a.png"},
        {"./x/../a.png", "/work/a.png"},
        {"/abs/a.png", "/abs/a.png"},
        {"a~/b.png", "/work/a~/b.png"},
        {"-rf", "/work/-rf"},
    };
    for (const Case& c : cases) EXPECT_EQ(app::CommandLine::expandedPath(c.path, "/work"), c.expanded) << c.path;

    // "qr" with a tilde path reads the file below the home folder.
    test::TempDir dir;
    const std::string file = dir.write("shot.png", "x");
    ::setenv("HOME", dir.path().c_str(), 1);
    std::optional<Url> asked;
    app::CommandLine::Readers readers;
    readers.codes = [&](const Url& url) {
        asked = url;
        return std::vector<std::string>{};
    };
    std::ostringstream out, err;
    EXPECT_EQ(app::CommandLine::run({"qr", "~/shot.png"}, out, err, readers), 0) << err.str();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->path(), standardizedPath(file));
    if (saved)
        ::setenv("HOME", keep.c_str(), 1);
    else
        ::unsetenv("HOME");
}

// The installed brisklet-capture answers "--cli qr" for PNG and JPEG itself and hands every other
// case to the whole application in the same process: a script sees one program either way.
TEST(CommandLineReading, TheSmallProgramAndTheApplicationAnswerAlike) {
    test::TempDir dir;
    const std::string link = "https://example.com/small", korean = "작은 프로그램";
    const QImage page = twoCodes(link, korean);
    ASSERT_TRUE(page.save(QString::fromStdString(dir.file("codes.png"))));
    ASSERT_TRUE(page.save(QString::fromStdString(dir.file("codes.jpg")), "JPEG", 95));
    // Dark codes on a transparent page: read only once drawn on white.
    QImage clear(page.size(), QImage::Format_ARGB32);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            clear.setPixel(x, y, qGray(page.pixel(x, y)) < 128 ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0));
    ASSERT_TRUE(clear.save(QString::fromStdString(dir.file("clear.png"))));
    const std::vector<uint8_t> tiff = TiffCodec::encode(platform::fromQImage(page));
    ASSERT_FALSE(writeFileAtomically(dir.file("codes.tif"), tiff));
    // A PNG signature over bytes that are no PNG: the application words the failure.
    ASSERT_FALSE(writeFileAtomically(dir.file("broken.png"), std::string("\x89PNG\r\n\x1a\nnot a picture").data(), 24));

    // A BMP, which zbarimg reads and no decoder of ours knows: the application's readers take it.
    ASSERT_TRUE(page.save(QString::fromStdString(dir.file("codes.bmp")), "BMP"));

    const std::vector<std::string> both{link, korean};
    for (const char* file : {"codes.png", "codes.jpg", "clear.png", "codes.tif", "codes.bmp"}) {
        const CliRun run = spawnBinary({"qr", file}, dir);
        ASSERT_EQ(run.status, 0) << file << ": " << run.err;
        EXPECT_EQ(run.err, "") << file;
        EXPECT_EQ(sortedArray(run.out), both) << file;
    }
    const CliRun broken = spawnBinary({"qr", "broken.png"}, dir);
    EXPECT_EQ(broken.status, 4);
    EXPECT_EQ(broken.out, "");
    EXPECT_EQ(broken.err, "이미지 파일을 열 수 없어요.\n");

    // In this process the light readers leave text, other formats and refusals to the application.
    const app::CommandLine::Readers light = app::CommandLine::lightReaders();
    EXPECT_EQ(sortedArray(nlohmann::json(light.codes(Url::fileURL(dir.file("clear.png")))).dump()), both);
    for (const char* file : {"codes.tif", "codes.bmp", "broken.png"})
        EXPECT_THROW(light.codes(Url::fileURL(dir.file(file))), app::CommandLine::HandOver) << file;
    EXPECT_THROW(light.text(Url::fileURL(dir.file("codes.png"))), app::CommandLine::HandOver);
}

// What the dynamic loader maps for "--cli" is the whole of its start-up cost: the small program
// must not bring the windowed application's libraries back in.
TEST(CommandLineReading, TheSmallProgramLoadsNoneOfTheApplicationsLibraries) {
    test::TempDir dir;
    const CliRun run = spawnBinary({"version"}, dir, {{"LD_TRACE_LOADED_OBJECTS", "1"}});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(run.out.find("libZXing"), std::string::npos) << run.out;
    for (const char* heavy : {"libQt6", "libX11", "libxcb", "libtesseract", "libopencv", "libavcodec", "libheif"})
        EXPECT_EQ(run.out.find(heavy), std::string::npos) << heavy << " in\n" << run.out;
}
