#include <gtest/gtest.h>

#include "CaptureCore/Shared/CancellationError.h"
#include "Shell.h"

using namespace capture;
using capture::test::Shell;
using Kind = MediaItem::Kind;
using Source = MediaItem::Source;

namespace {

std::string errorText(const app::AppBus::UploadResult& result) {
    const auto* error = std::get_if<std::exception_ptr>(&result);
    if (!error || !*error) return "(no error)";
    try {
        std::rethrow_exception(*error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace

TEST(AppBus, UnwiredSlotsKeepHarmlessDefaults) {
    app::AppBus bus;
    std::optional<app::AppBus::UploadResult> upload;
    bus.upload(Url::fileURL("/tmp/a.png"), [&](app::AppBus::UploadResult r) { upload = r; });
    ASSERT_TRUE(upload);
    EXPECT_EQ(errorText(*upload), "이 기능을 아직 쓸 수 없어요.");
    try {
        std::rethrow_exception(std::get<std::exception_ptr>(*upload));
    } catch (const app::AppBus::BusError& e) {
        EXPECT_EQ(e, app::AppBus::BusError{});
    }
    std::optional<std::string> text;
    bus.recognizeText(Url::fileURL("/tmp/a.png"), [&](std::string t) { text = t; });
    EXPECT_EQ(text, std::string());
}

TEST(AppBus, ServicesAbsentFromTheBuildLeaveTheirSlotsUnwired) {
    Shell s;
    app::AppDependencies d = s.dependencies();
    d.storage = nullptr;
    d.recognizeText = nullptr;
    d.windows = nullptr;
    s.launch(std::move(d));
    std::optional<app::AppBus::UploadResult> upload;
    s.bus.upload(Url::fileURL("/tmp/a.png"), [&](app::AppBus::UploadResult r) { upload = r; });
    ASSERT_TRUE(upload);
    EXPECT_EQ(errorText(*upload), "이 기능을 아직 쓸 수 없어요.");
    std::optional<std::string> text;
    s.bus.recognizeText(Url::fileURL("/tmp/a.png"), [&](std::string t) { text = t; });
    s.background->drain();
    s.main->drain();
    EXPECT_EQ(text, std::string());
    EXPECT_TRUE(s.notices->shown.empty()) << "an unwired recogniser is no failed recognition";
    EXPECT_FALSE(s.quickAccess->canUpload());
    EXPECT_FALSE(s.capture->canUpload());
    // The notice slot is the shell's own and always wired.
    s.bus.notify("영역 크기를 복사했어요", std::nullopt);
    EXPECT_EQ(s.logCount("[info] [notice] 영역 크기를 복사했어요"), 1u);
}

TEST(AppBus, APinWithoutTheCardsSaysItIsNotAvailable) {
    Shell s;
    app::AppDependencies d = s.dependencies();
    d.makeQuickAccess = nullptr;
    s.launch(std::move(d));
    MediaItem item;
    item.url = Url::fileURL("/tmp/a.png");
    s.bus.pin(item);
    EXPECT_EQ(s.logCount("[info] [notice] 이 기능을 아직 쓸 수 없어요."), 1u);
    EXPECT_EQ(s.logCount("pin is not available in this build"), 1u);
}

TEST(Routing, NewItemsByKindSourceAndPreferences) {
    struct Case {
        const char* name;
        Kind kind;
        Source source;
        bool copy, showCard, openEditor, recordingCopy, recordingCard, fileAlongside;
        bool copied, carded, edited;
    } cases[] = {
        {"image, copy off, card and editor on", Kind::image, Source::area, false, true, true, true, true,
         true, false, true, true},
        {"image with everything on", Kind::image, Source::window, true, true, true, false, false, false, true,
         true, true},
        {"image saved by the editor", Kind::image, Source::editor, true, true, true, true, true, true, true,
         true, false},
        {"recording with recording copy off", Kind::video, Source::recording, true, true, true, false, true,
         true, false, true, false},
        {"gif follows the recording choices", Kind::gif, Source::videoEditor, false, false, true, true, true,
         false, true, true, false},
        {"text with the recording card off", Kind::text, Source::ocr, true, true, true, true, false, true,
         true, false, false},
    };
    for (const auto& c : cases) {
        Shell s;
        s.setPreferences([&](CapturePreferences& p) {
            p.copy = c.copy;
            p.showCard = c.showCard;
            p.openEditor = c.openEditor;
            p.recordingCopy = c.recordingCopy;
            p.recordingCard = c.recordingCard;
            p.copyFileAlongsideImage = c.fileAlongside;
        });
        s.launch();
        const MediaItem item = s.item("new.png", c.kind, c.source);
        s.bus.captured(item);
        EXPECT_EQ(s.copied.size(), c.copied ? 1u : 0u) << c.name;
        if (c.copied) {
            EXPECT_EQ(s.copied[0].second, c.fileAlongside) << c.name;
        }
        EXPECT_EQ(s.library->recorded, std::vector<MediaItem>{item}) << c.name << ": always recorded";
        EXPECT_EQ(s.quickAccess->shown.size(), c.carded ? 1u : 0u) << c.name;
        EXPECT_EQ(s.windows->imageEditors,
                  c.edited ? std::vector<std::vector<Url>>{{item.url}} : std::vector<std::vector<Url>>{})
            << c.name;
        if (c.copied && c.carded) {
            EXPECT_LT(s.calls.index("clipboard.copy"), s.calls.index("library.record")) << c.name;
        }
    }
}

TEST(Routing, MissingFileGivesOnlyALogLine) {
    Shell s;
    s.launch();
    s.calls.calls.clear();
    s.bus.captured(s.item("gone.png", Kind::image, Source::area, /*write=*/false));
    EXPECT_TRUE(s.calls.calls.empty());
    EXPECT_TRUE(s.copied.empty());
    EXPECT_TRUE(s.notices->shown.empty());
    EXPECT_EQ(s.logCount("[warning] [capture] route skipped: file missing"), 1u) << s.logText();
}

TEST(Routing, RecordFailureIsANotice) {
    Shell s;
    s.library->recordError = std::make_exception_ptr(std::runtime_error("디스크가 가득 찼어요."));
    s.launch();
    s.bus.captured(s.item("new.png"));
    ASSERT_EQ(s.notices->shown.size(), 1u);
    EXPECT_EQ(s.notices->shown[0], (std::pair<std::string, std::optional<std::string>>{
                                       "캡처 기록을 저장하지 못했어요", "디스크가 가득 찼어요."}));
    EXPECT_EQ(s.quickAccess->shown.size(), 1u) << "the card still shows";
}

TEST(Routing, ProcessingCardsFollowTheRecordingCardPreference) {
    for (bool card : {true, false}) {
        Shell s;
        s.setPreferences([&](CapturePreferences& p) { p.recordingCard = card; });
        s.launch();
        const Uuid job = Uuid::random();
        s.bus.showProcessing(job, "GIF 변환", 1.5);
        EXPECT_EQ(s.quickAccess->processing.size(), card ? 1u : 0u);
        s.bus.endProcessing(job, std::nullopt);
        EXPECT_EQ(s.quickAccess->ended.size(), card ? 1u : 0u) << "finished without an item";
        EXPECT_TRUE(s.library->recorded.empty());
        EXPECT_TRUE(s.copied.empty());

        const MediaItem gif = s.item("a.gif", Kind::gif, Source::recording);
        s.bus.endProcessing(job, gif);
        EXPECT_EQ(s.library->recorded, std::vector<MediaItem>{gif});
        EXPECT_EQ(s.copied.size(), 1u);
        EXPECT_EQ(s.quickAccess->ended.size(), card ? 2u : 0u);
        EXPECT_TRUE(s.windows->imageEditors.empty()) << "no editor after processing";
    }
}

TEST(Routing, RecordingHandOffAndScrollRegions) {
    using State = app::RecordingState;
    struct Case {
        State state;
        const char* command;
        bool stops;
        bool scrollStarts;
    } cases[] = {
        {State::paused, "record.screen", true, false},     {State::recording, "record.screen", true, false},
        {State::recording, "record.area", false, false},   {State::idle, "record.screen", false, true},
        {State::preparing, "record.screen", false, false}, {State::saving, "record.gif", false, false},
    };
    for (const auto& c : cases) {
        Shell s;
        s.launch();
        s.recording->setState(c.state);
        s.bus.startRecording(c.command);
        EXPECT_EQ(s.recording->stops, c.stops ? 1 : 0) << c.command;
        EXPECT_EQ(s.recording->started,
                  c.stops ? std::vector<std::string>{} : std::vector<std::string>{c.command});
        const Rect region{10, 20, 300, 200};
        EXPECT_EQ(s.capture->startScrollRegion(region), c.scrollStarts);
        EXPECT_EQ(s.calls.has("scroll.begin"), c.state == State::idle);
    }
}

TEST(Routing, ControllersAreWiredToEachOther) {
    Shell s;
    s.launch();
    const Rect region{1, 2, 3, 4};
    s.recording->onScreenshotRegion(region);
    EXPECT_EQ(s.capture->shots, std::vector<Rect>{region});
    s.recording->acceptRegion = false;
    EXPECT_FALSE(s.capture->startRecordingRegion(region, true));
    EXPECT_EQ(s.recording->regions.back(), std::make_pair(region, true));

    s.storage->isAvailable = true;
    EXPECT_TRUE(s.quickAccess->canUpload());
    EXPECT_TRUE(s.capture->canUpload());
    s.storage->isAvailable = false;
    EXPECT_FALSE(s.quickAccess->canUpload());

    const MediaItem item = s.item("a.png");
    EXPECT_FALSE(s.quickAccess->isInHistory(item));
    s.library->known.insert(item.url);
    EXPECT_TRUE(s.quickAccess->isInHistory(item));

    s.bus.pin(item);
    ASSERT_EQ(s.quickAccess->pinned.size(), 1u);
    EXPECT_EQ(s.quickAccess->pinned[0].second, std::nullopt);
    s.historyPanel->restoreCard(item);
    EXPECT_EQ(s.quickAccess->shown, std::vector<MediaItem>{item});

    // The history panel's edit action opens movies and GIFs in the video editor, the rest as images.
    s.historyPanel->edit(s.item("b.gif", Kind::gif));
    s.historyPanel->edit(s.item("c.mp4", Kind::video));
    s.historyPanel->edit(s.item("d.txt", Kind::text));
    EXPECT_EQ(s.windows->videoEditors.size(), 2u);
    EXPECT_EQ(s.windows->imageEditors.size(), 1u);

    s.registry.registerAction(
        {"capture.area", "영역 캡처", "rectangle.dashed", "⇧⌘4", [&] { s.calls.add("ran"); }});
    s.bus.startCapture("capture.area");
    s.bus.startCapture("capture.nothing");
    EXPECT_EQ(s.calls.count("ran"), 1u);

    s.bus.showTextResult("글자", {*Url::parse("https://a.example")},
                         {TextRecognition::Code("WIFI:S:x;;")});
    ASSERT_EQ(s.windows->textResults.size(), 1u);
    EXPECT_EQ(s.windows->textResults[0].codes.size(), 1u);
    s.bus.openSettings(std::string("permissions"));
    EXPECT_EQ(s.windows->settings.back(), std::string("permissions"));
}

TEST(Routing, ClosuresDoNothingOnceTheDelegateIsGone) {
    Shell s;
    s.launch();
    s.scheduler->advance(1);  // the launch task has let go of the delegate
    const MediaItem item = s.item("a.png");
    s.library->known.insert(item.url);
    auto* cards = s.quickAccess.get();
    auto* captureController = s.capture.get();
    s.delegate.reset();

    s.calls.calls.clear();
    s.bus.captured(item);
    s.bus.fileMoved(item.url, Url::fileURL(s.dir.file("b.png")));
    EXPECT_EQ(s.calls.calls, std::vector<std::string>{"sidecars.fileMoved"})
        << "only the sidecar follows the file";
    EXPECT_FALSE(cards->isInHistory(item));
    EXPECT_FALSE(captureController->startScrollRegion(Rect{0, 0, 10, 10}));
    std::optional<app::AppBus::UploadResult> upload;
    s.bus.upload(item.url, [&](app::AppBus::UploadResult r) { upload = r; });
    ASSERT_TRUE(upload);
    EXPECT_EQ(errorText(*upload), "저장소와 접근 키를 확인해 주세요.");
}

TEST(Routing, MovedFilesAreFollowedByTheHistoryAndTheSidecar) {
    Shell s;
    s.launch();
    const Url from = Url::fileURL(s.dir.file("a.png")), to = Url::fileURL(s.dir.file("b.png"));
    s.bus.fileMoved(from, to);
    EXPECT_EQ(s.library->moves, (std::vector<std::pair<Url, Url>>{{from, to}}));
    EXPECT_EQ(s.sidecarMoves, (std::vector<std::pair<Url, Url>>{{from, to}}));
    EXPECT_EQ(s.quickAccess->moves, (std::vector<std::pair<Url, Url>>{{from, to}})) << "the cards and pins follow too";
    EXPECT_LT(s.calls.index("library.fileMoved"), s.calls.index("sidecars.fileMoved"));
}

TEST(Upload, AsksFirstAndReportsEveryOutcome) {
    Shell s;
    s.storage->kind = app::PersonalStorageService::Provider::r2;
    s.storage->bucketName = "shots";
    s.launch();
    const Url file = Url::fileURL(s.dir.file("a.png"));
    std::vector<app::AppBus::UploadResult> results;
    auto collect = [&](app::AppBus::UploadResult r) { results.push_back(r); };

    s.alerts->answer = 1;  // "취소"
    s.bus.upload(file, collect);
    ASSERT_EQ(s.alerts->alerts.size(), 1u);
    EXPECT_EQ(s.alerts->alerts[0].message, "저장소에 이 파일을 올릴까요?");
    EXPECT_EQ(s.alerts->alerts[0].informativeText, "a.png → Cloudflare R2 / shots");
    EXPECT_EQ(s.alerts->alerts[0].buttons, (std::vector<std::string>{"업로드하고 링크 복사", "취소"}));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(isCancellation(std::get<std::exception_ptr>(results[0])));
    EXPECT_TRUE(s.storage->uploads.empty());

    s.alerts->answer = 0;
    s.storage->kind = app::PersonalStorageService::Provider::s3;
    s.bus.upload(file, collect);
    EXPECT_EQ(s.alerts->alerts[1].informativeText, "a.png → Amazon S3 / shots");
    EXPECT_EQ(results.size(), 1u) << "the upload runs as a main-actor task";
    s.main->drain();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(std::get<Url>(results[1]).absoluteString(), "https://example.com/a.png?sig=1");
    EXPECT_EQ(s.storage->uploads, std::vector<Url>{file});
    EXPECT_TRUE(s.notices->shown.empty()) << "the caller reacts, not the handler";

    s.storage->isAvailable = false;
    s.bus.upload(file, collect);
    EXPECT_EQ(s.alerts->alerts.size(), 2u) << "no alert without storage";
    EXPECT_EQ(s.windows->settings.back(), std::string("storage"));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(errorText(results[2]), "저장소와 접근 키를 확인해 주세요.");
}

TEST(Recognition, CompletesOnTheMainActorAndReportsFailure) {
    Shell s;
    s.setPreferences([](CapturePreferences& p) { p.ocrLanguages = {"ko-KR", "ja-JP"}; });
    s.launch();
    std::vector<std::string> texts;
    auto collect = [&](std::string t) { texts.push_back(t); };

    s.bus.recognizeText(Url::fileURL(s.dir.file("a.png")), collect);
    EXPECT_TRUE(texts.empty());
    s.background->drain();
    EXPECT_TRUE(texts.empty()) << "the completion runs on the main actor";
    s.main->drain();
    EXPECT_EQ(texts, std::vector<std::string>{"인식한 글자"});
    EXPECT_EQ(s.recognizedLanguages, (std::vector<std::string>{"ko-KR", "ja-JP"}));

    s.recognition = std::string();
    s.bus.recognizeText(Url::fileURL(s.dir.file("a.png")), collect);
    s.background->drain();
    s.main->drain();
    EXPECT_EQ(texts.back(), "");
    EXPECT_TRUE(s.notices->shown.empty()) << "an empty result is a success";

    s.recognition.reset();
    s.bus.recognizeText(Url::fileURL(s.dir.file("a.png")), collect);
    s.background->drain();
    s.main->drain();
    EXPECT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts.back(), "");
    ASSERT_EQ(s.notices->shown.size(), 1u);
    EXPECT_EQ(s.notices->shown[0].first, "인식한 글자가 없어요");
    EXPECT_EQ(s.notices->shown[0].second, std::nullopt);

    // An engine that cannot run says why instead of "no text", and the log keeps it.
    s.recognitionFailure = "글자 인식 언어 데이터가 없어요: kor";
    s.bus.recognizeText(Url::fileURL(s.dir.file("a.png")), collect);
    s.background->drain();
    s.main->drain();
    EXPECT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts.back(), "");
    ASSERT_EQ(s.notices->shown.size(), 2u);
    EXPECT_EQ(s.notices->shown[1].first, "글자를 인식하지 못했어요");
    EXPECT_EQ(s.notices->shown[1].second, std::optional<std::string>("글자 인식 언어 데이터가 없어요: kor a.png"));
    EXPECT_EQ(s.logCount("[ocr] recognition failed: 글자 인식 언어 데이터가 없어요: kor a.png"), 1u) << s.logText();
    s.recognitionFailure.reset();

    // Gone before the recognition ends: no notice, the completion still runs.
    s.bus.recognizeText(Url::fileURL(s.dir.file("a.png")), collect);
    s.scheduler->advance(1);
    s.delegate.reset();
    s.background->drain();
    s.main->drain();
    EXPECT_EQ(texts.size(), 5u);
    EXPECT_EQ(s.notices->shown.size(), 2u);
}

TEST(Recognition, TranslationGetsTheRecognisedText) {
    Shell s;
    s.windows->translationBuilt = true;
    s.launch();
    s.bus.translateImage(Url::fileURL(s.dir.file("a.png")));
    s.background->drain();
    s.main->drain();
    EXPECT_EQ(s.windows->translations, std::vector<std::string>{"인식한 글자"});
    EXPECT_TRUE(s.notices->shown.empty());

    // Empty text: no window.
    s.recognition = std::string();
    s.bus.translateImage(Url::fileURL(s.dir.file("a.png")));
    s.background->drain();
    s.main->drain();
    EXPECT_EQ(s.windows->translations.size(), 1u);
}

TEST(Recognition, WithoutTheTranslationPanelTheImageIsNotEvenRead) {
    Shell s;
    s.launch();
    s.bus.translateImage(Url::fileURL(s.dir.file("a.png")));
    s.background->drain();
    s.main->drain();
    EXPECT_TRUE(s.windows->translations.empty());
    ASSERT_EQ(s.notices->shown.size(), 1u);
    EXPECT_EQ(s.notices->shown[0].first, "이 기능을 아직 쓸 수 없어요.");
    EXPECT_EQ(s.logCount("translation is not available in this build"), 1u) << s.logText();
}

TEST(CardDelete, DeletesThroughTheLibraryOrRemovesOrTrashes) {
    struct Case {
        const char* name;
        bool inLibrary;
        bool temporary;
        std::vector<std::string> libraryFailures;
        bool libraryThrows;
        std::string removeError, trashError;
        const char* action;                       // the one call expected
        std::optional<std::string> noticeDetail;  // "삭제하지 못했어요" with this detail
    } cases[] = {
        {"in the library", true, false, {}, false, "", "", "library.delete", std::nullopt},
        {"library cannot remove the file", true, false, {"a.png"}, false, "", "", "library.delete", "a.png"},
        {"library store fails", true, true, {}, true, "", "", "library.delete", "저장소를 열 수 없어요."},
        {"unsaved file", false, true, {}, false, "", "", "files.remove", std::nullopt},
        {"unsaved file that cannot be removed",
         false,
         true,
         {},
         false,
         "지울 수 없어요.",
         "",
         "files.remove",
         "지울 수 없어요."},
        {"saved file", false, false, {}, false, "", "", "files.trash", std::nullopt},
        {"saved file the trash refuses",
         false,
         false,
         {},
         false,
         "",
         "휴지통이 없어요.",
         "files.trash",
         "휴지통이 없어요."},
    };
    for (const auto& c : cases) {
        Shell s;
        s.launch();
        const MediaItem item = s.item("a.png", Kind::image, Source::area, true, c.temporary);
        if (c.inLibrary) s.library->known.insert(item.url);
        for (const auto& name : c.libraryFailures)
            s.library->failedOnDelete.push_back(Url::fileURL(s.dir.file(name)));
        if (c.libraryThrows)
            s.library->deleteError = std::make_exception_ptr(std::runtime_error("저장소를 열 수 없어요."));
        s.removeError = c.removeError;
        s.trashError = c.trashError;
        s.calls.calls.clear();

        s.quickAccess->deleteItem(item);
        EXPECT_EQ(s.calls.calls, std::vector<std::string>{c.action}) << c.name;
        if (c.noticeDetail) {
            ASSERT_EQ(s.notices->shown.size(), 1u) << c.name;
            EXPECT_EQ(s.notices->shown[0].first, "삭제하지 못했어요") << c.name;
            EXPECT_EQ(s.notices->shown[0].second, c.noticeDetail) << c.name;
        } else {
            EXPECT_TRUE(s.notices->shown.empty()) << c.name;
        }
        if (std::string(c.action) == "files.remove" && c.removeError.empty()) {
            EXPECT_FALSE(std::filesystem::exists(item.url.path())) << c.name;
        }
    }
}

TEST(OpenedFiles, ByContentTypeWithTheImagesTogether) {
    Shell s;
    s.launch();
    auto write = [&](const std::string& name, const std::string& bytes) {
        return Url::fileURL(s.dir.write(name, bytes));
    };
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);
    const Url image = write("shot.png", png);
    const Url second = write("more.png", png);
    const Url gif = write("loop.gif", "GIF89a\1\0\1\0\0\0\0;");
    const Url movie = write("clip.mp4", std::string("\0\0\0\x18"
                                                    "ftypmp42",
                                                    12));
    const Url text = write("notes.txt", "plain words");
    std::filesystem::create_directories(s.dir.file("folder.png"));
    const Url folder = Url::fileURL(s.dir.file("folder.png"));
    const Url missing = Url::fileURL(s.dir.file("missing.png"));

    s.delegate->openFiles(
        {image, gif, text, folder, missing, *Url::parse("https://example.com/a.png"), movie, second});
    EXPECT_EQ(s.windows->imageEditors, (std::vector<std::vector<Url>>{{image, second}}))
        << "one call, so one notice can name every image that fails";
    EXPECT_EQ(s.windows->videoEditors, (std::vector<Url>{gif, movie}));
    EXPECT_EQ(s.logCount("[app] open "), 4u);
    EXPECT_TRUE(s.notices->shown.empty()) << "skipped silently";
}

TEST(OpenedFiles, ReopenShowsTheSettingsOnlyWithoutAVisibleWindow) {
    Shell s;
    s.launch();
    EXPECT_TRUE(s.delegate->applicationShouldHandleReopen(true));
    EXPECT_TRUE(s.windows->settings.empty());
    EXPECT_TRUE(s.delegate->applicationShouldHandleReopen(false));
    EXPECT_EQ(s.windows->settings, (std::vector<std::optional<std::string>>{std::nullopt}));
}
