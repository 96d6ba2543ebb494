// The card's new files: a smaller copy that the card then stands for, the export copies the
// radial menu offers, and the radial menu itself. Encoding and writing run on the background
// executor; the card, the history and the user hear of the result on the main actor.
#include <filesystem>

#include "BriskletCapture/Library/Cards/QuickAccess.h"
#include "BriskletCapture/Services/FileRevealer.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/ByteCountFormat.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "CaptureCore/Shared/Diagnostics.h"

namespace capture::app {

namespace {

std::string describe(const std::exception_ptr& error) { return exceptionText(error, "알 수 없는 오류예요."); }

// A size that cannot be read counts as 0.
int64_t sizeOf(const Url& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file.path(), error);
    return error ? 0 : int64_t(size);
}

using Outcome = std::variant<Url, std::exception_ptr>;

// `work` on the background executor, `done` with its file or its error on the main actor.
void runDetached(const std::shared_ptr<Executor>& background, std::function<Url()> work,
                 std::function<void(Outcome)> done) {
    auto job = [work = std::move(work), done = std::move(done)]() mutable {
        Outcome outcome;
        try {
            outcome = work();
        } catch (...) {
            outcome = std::current_exception();
        }
        MainActor::post([done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
    };
    if (background)
        background->post(std::move(job));
    else
        TaskPool::shared().run(std::move(job));
}

}  // namespace

void QuickAccess::shrink(CardModel& c, const MediaItem& item) {
    std::shared_ptr<CardModel> strong;
    for (const auto& candidate : cards_)
        if (candidate.get() == &c) strong = candidate;
    if (!strong) return;
    setBusy(c, true);
    std::weak_ptr<QuickAccess> weak = weak_from_this();
    const Url source = item.url;
    runDetached(
        services_.background, [source] { return MediaFiles::smallerCopy(source); },
        [weak, strong, item](Outcome outcome) {
            auto self = weak.lock();
            if (!self) return;
            if (const Url* copy = std::get_if<Url>(&outcome)) {
                MediaItem smaller;
                smaller.id = Uuid::random();
                smaller.url = *copy;
                smaller.kind = MediaItem::Kind::image;
                smaller.source = item.source;
                smaller.created = self->now();
                smaller.pixelSize = item.pixelSize;
                smaller.screenRect = item.screenRect;
                self->bus_->record(smaller);
                strong->item = smaller;
                // The card's picture is the copy's from now on; the old one stays until it loads.
                self->notify("용량을 줄였어요", ByteCountFormat::file(sizeOf(item.url)) + " → " +
                                                   ByteCountFormat::file(sizeOf(*copy)));
                self->loadThumbnail(strong, 0);
            } else {
                self->notify("용량을 줄이지 못했어요", describe(std::get<std::exception_ptr>(outcome)));
            }
            self->setBusy(*strong, false);
        });
}

void QuickAccess::beginRadial(const Uuid& id, QPoint at) {
    CardModel* found = card(id);
    if (!found || !found->item) return;
    // A menu still open (its release never came) ends without running anything, so its card's
    // hold is released before the new one opens.
    if (radial_) radial_->finish(radial_->center());
    radial_.reset();
    std::shared_ptr<CardModel> strong;
    for (const auto& candidate : cards_)
        if (candidate.get() == found) strong = candidate;
    strong->countdown.hold(CardCountdown::Hold::busy, now());
    std::vector<RadialMenu::Item> items = radialItems(*strong->item, *strong);
    std::weak_ptr<QuickAccess> weak = weak_from_this();
    radialCard_ = id;
    radial_ = std::make_unique<RadialMenu>(
        at, std::move(items),
        [weak, strong] {
            auto self = weak.lock();
            if (!self) return;
            strong->countdown.release(CardCountdown::Hold::busy, self->now(), false);
            // The menu hands over its chosen item before calling this, so it may go now.
            self->radial_.reset();
        },
        services_.radial);
}

std::vector<RadialMenu::Item> QuickAccess::radialItems(const MediaItem& item, CardModel& c) {
    std::weak_ptr<QuickAccess> weak = weak_from_this();
    std::shared_ptr<CardModel> strong;
    for (const auto& candidate : cards_)
        if (candidate.get() == &c) strong = candidate;
    auto action = [weak, strong](CardAction a) {
        return [weak, strong, a] {
            if (auto self = weak.lock(); self && strong) self->perform(a, *strong);
        };
    };
    auto exporting = [weak, item](MediaFiles::ExportKind kind) {
        return [weak, item, kind] {
            if (auto self = weak.lock()) self->exportCopy(item, kind);
        };
    };
    if (item.kind == MediaItem::Kind::image)
        return {
            {QStringLiteral("JPG"), "photo", exporting(MediaFiles::ExportKind::jpeg())},
            {QStringLiteral("WebP"), "photo.on.rectangle", exporting(MediaFiles::ExportKind::webp())},
            {QStringLiteral("PDF"), "doc.richtext", exporting(MediaFiles::ExportKind::pdf())},
            {QStringLiteral("1MB 이하"), "arrow.down.right.and.arrow.up.left",
             exporting(MediaFiles::ExportKind::fit(1'000'000))},
            {QStringLiteral("배경"), "square.on.square.squareshape.controlhandle",
             exporting(MediaFiles::ExportKind::backdrop())},
            {QStringLiteral("주석"), "pencil.tip.crop.circle", action(CardAction::edit)},
            {QStringLiteral("고정"), "pin", action(CardAction::pin)},
            {QStringLiteral("글자"), "text.viewfinder", action(CardAction::copyText)},
        };
    std::shared_ptr<FileRevealer> revealer = services_.revealer;
    const Url file = item.url;
    return {
        {QStringLiteral("편집"), "scissors", action(CardAction::edit)},
        {QStringLiteral("파일 관리자"), "folder",
         [revealer, file] {
             if (revealer) revealer->reveal(file);
         }},
        {QStringLiteral("복사"), "doc.on.doc", action(CardAction::copy)},
    };
}

void QuickAccess::exportCopy(const MediaItem& item, MediaFiles::ExportKind kind) {
    // The folder is found (and, when it must be asked, chosen) as the card's save finds it: its
    // disk checks on the background, only the dialog on the main thread.
    const WindowBackdrop backdrop = prefs().windowBackdrop;
    std::weak_ptr<QuickAccess> weak = weak_from_this();
    const Url source = item.url;
    services_.captureFolder.run(
        services_.background,
        [source, kind, backdrop](const Url& folder) { return MediaFiles::exportCopy(source, kind, folder, backdrop); },
        [weak, item](Outcome outcome) {
            auto self = weak.lock();
            if (!self) return;
            if (const auto* error = std::get_if<std::exception_ptr>(&outcome)) {
                if (isCancellation(*error)) return;
                self->notify("내보내지 못했어요", describe(*error));
                return;
            }
            MediaItem copy;
            copy.id = Uuid::random();
            copy.url = std::get<Url>(outcome);
            copy.kind = MediaItem::Kind::image;
            copy.source = item.source;
            copy.created = self->now();
            self->bus_->record(copy);
            self->reveal(copy.url);
            self->play_(AppSound::save);
        });
}

}  // namespace capture::app
