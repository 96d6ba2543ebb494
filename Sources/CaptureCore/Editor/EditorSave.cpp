// Turning the edited document into files and handing them on: edited copies saved beside the
// opened file (which is never written), save-as with a format, save-and-close in the background,
// and the temporary PNG exports behind copying, pinning, dragging out and sharing.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Editor/Storage/EditorExport.h"
#include "CaptureCore/Editor/Storage/EditorSidecars.h"
#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"

namespace capture {

namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The file system's own words are English; the user reads the system's Korean text, the log
// keeps the cause.
[[noreturn]] void saveFailed(const std::string& what, const std::error_code& error) {
    logEvent("editor", "edited copy not written (" + what + "): " + error.message(),
             Diagnostics::Level::warning);
    throw CaptureFileError(CaptureFileError::saveFailed);
}

// Over `replace` atomically, or as a new file that never replaces one.
Url writeBytes(const std::vector<uint8_t>& bytes, const std::optional<Url>& replace, const Url& fresh) {
    if (replace) {
        if (std::error_code e = writeFileAtomically(replace->path(), bytes)) saveFailed("replace", e);
        return *replace;
    }
    if (std::error_code e = createDirectories(parentPath(fresh.path()))) saveFailed("folder", e);
    try {
        return CaptureFiles::writeNewFile(bytes, fresh);
    } catch (const std::system_error& e) {
        saveFailed("new file", e.code());
    }
}

std::string savedMessage(const Url& file) {
    return "\u2018" + file.lastPathComponent() + "\u2019에 저장했어요.";
}

void logSaved(const Url& file, const Image& image) {
    logEvent("editor", "saved edited copy (" + file.pathExtension() + ", " + std::to_string(image.width()) +
                           "x" + std::to_string(image.height()) + ")");
}

MediaItem itemFor(const Url& file, const Image* image, Date now) {
    MediaItem item;
    item.id = Uuid::random();
    item.url = file;
    item.kind = MediaItem::Kind::image;
    item.source = MediaItem::Source::editor;
    item.created = now;
    if (image) item.pixelSize = Size{double(image->width()), double(image->height())};
    return item;
}

std::string encodingFailedText() {
    return CaptureFileError(CaptureFileError::encodingFailed).what();
}

}  // namespace

EditorSidecars& EditorModel::sidecars() const {
    return services_.sidecars ? *services_.sidecars : EditorSidecars::shared();
}

MediaItem EditorModel::handedOn(const Url& file, const Image* image) const {
    return itemFor(file, image, services_.clock->now());
}

std::string EditorModel::withExtension(const std::string& name, CaptureImageFormat format) {
    static constexpr std::array<std::string_view, 13> imageExtensions{
        "png", "jpg", "jpeg", "jpe", "heic", "heif", "avif", "webp", "tif", "tiff", "gif", "bmp", "jxl"};
    const std::string extension = lowercased(pathExtension(name));
    if (extension == format.fileExtension()) return name;
    const bool image =
        std::find(imageExtensions.begin(), imageExtensions.end(), extension) != imageExtensions.end();
    return (image ? deletingPathExtension(name) : name) + "." + std::string(format.fileExtension());
}

Image EditorModel::renderImage() {
    if (auto canvas = canvas_.lock()) canvas->finishTextEditing();
    if (!services_.render) return Image();
    try {
        return services_.render(doc_, base_, prefs_.autoExpandCanvas);
    } catch (const std::exception&) {
        return Image();
    }
}

std::string EditorModel::editedName() const {
    std::string name = deletingPathExtension(url_.lastPathComponent());
    if (!endsWith(name, kEditedSuffix)) name += kEditedSuffix;
    return name;
}

CapturePreferences EditorModel::capturePreferences() const {
    return services_.defaults ? CapturePreferences::box(*services_.defaults).load() : CapturePreferences::box().load();
}

EditorModel::SaveTarget EditorModel::defaultSaveTarget() const {
    const std::string name = editedName();
    // A folder that is gone is no more writable than a read-only one.
    const std::string folder = parentPath(url_.path());
    if (isDirectory(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0)
        return {Url::fileURL(folder), name};
    if (services_.captureFolder) return {services_.captureFolder(), name};
    return {capturePreferences().folder, name};
}

CaptureImageFormat EditorModel::formatHolding(CaptureImageFormat format) const {
    const std::vector<CaptureImageFormat> supported = CaptureImageFormat::supported();
    if (std::find(supported.begin(), supported.end(), format) == supported.end())
        return CaptureImageFormat::png;
    if (format.supportsAlpha()) return format;
    if (doc_.backgroundRemoved) return CaptureImageFormat::png;
    const Rect canvas = doc_.canvasRect(prefs_.autoExpandCanvas);
    if (doc_.imageRect().contains(canvas)) return format;
    // The canvas grew past the picture: only a backdrop fills what lies outside it.
    return doc_.backdrop.kind != BackdropKind::none ? format : CaptureImageFormat(CaptureImageFormat::png);
}

CaptureImageFormat EditorModel::effectiveFormat() const {
    return formatHolding(saveFormat_);
}

Url EditorModel::newFileURL(CaptureImageFormat format) const {
    const SaveTarget target = defaultSaveTarget();
    return target.folder.appending(target.name + "." + std::string(format.fileExtension()));
}

EditorModel::SaveDestination EditorModel::saveDestination() const {
    if (savedURL_ && !EditorFiles::sameFile(*savedURL_, url_) && isDirectory(parentPath(savedURL_->path()))) {
        const CaptureImageFormat was =
            services_.formatFor ? services_.formatFor(*savedURL_) : EditorFiles::formatFor(*savedURL_);
        const CaptureImageFormat holding = formatHolding(was);
        if (holding == was) return {savedURL_, {}, was};
        // Writing over the copy would flatten its transparency away: a new copy beside it.
        return {std::nullopt, Url::fileURL(withExtension(savedURL_->path(), holding)), holding};
    }
    // No copy yet, or its folder is gone: a new copy at the default target.
    const CaptureImageFormat format = effectiveFormat();
    return {std::nullopt, newFileURL(format), format};
}

void EditorModel::save() {
    if (tool_ == EditorTool::crop) {
        confirmCrop();
        return;
    }
    const Image image = renderImage();
    if (image.isNull()) {
        setMessage(encodingFailedText());
        return;
    }
    // Asking for the capture folder may run a panel with its own event loop.
    const std::shared_ptr<EditorModel> keep = shared_from_this();
    const SaveDestination to = saveDestination();
    Url written;
    try {
        written = writeBytes(EditorExport::encode(image, to.format, doc_.scale), to.replace, to.fresh);
    } catch (const std::exception& e) {
        setMessage(e.what());
        return;
    }
    didSave(written, image, false);
}

void EditorModel::didSave(const Url& written, const Image& image, bool force) {
    const bool newFile =
        force || !savedURL_ || standardizedPath(savedURL_->path()) != standardizedPath(written.path());
    savedURL_ = written;
    sidecars().write(written, doc_, base_);
    setMessage(savedMessage(written));
    logSaved(written, image);
    if (!newFile && reportedItem_) return;
    reportedItem_ = true;
    if (finished_) finished_(handedOn(written, &image));
}

void EditorModel::saveAs() {
    const Image image = renderImage();
    if (image.isNull()) {
        setMessage(encodingFailedText());
        return;
    }
    if (!services_.chooseSaveFile) return;
    // The save panel (and a capture folder that must be chosen) run their own event loops, in
    // which the window may close and let the model go.
    const std::shared_ptr<EditorModel> keep = shared_from_this();
    const SaveTarget target = defaultSaveTarget();
    EditorSaveRequest request;
    request.directory = savedURL_ && isDirectory(parentPath(savedURL_->path()))
                            ? savedURL_->deletingLastPathComponent()
                            : target.folder;
    request.name = target.name;
    request.formats = CaptureImageFormat::supported();
    request.format = effectiveFormat();
    request.refused = url_;
    // The name offered is one no file has: an editor opened on an edited copy would otherwise
    // offer the opened file itself (its name keeps its one suffix), which it then must refuse.
    const std::string extension(request.format.fileExtension());
    const Url proposed = request.directory.appending(request.name + "." + extension);
    for (int n = 2; n <= 10000 && fileExists(CaptureFiles::numbered(proposed, n - 1).path()); ++n)
        request.name = target.name + "_" + std::to_string(n);
    const std::optional<EditorSaveChoice> choice = services_.chooseSaveFile(request);
    if (!choice || choice->file.isEmpty()) return;
    const Url file = Url::fileURL(withExtension(choice->file.path(), choice->format));
    if (EditorFiles::sameFile(file, url_)) {
        setMessage(kOwnFileRefusedMessage);
        return;
    }
    try {
        writeBytes(EditorExport::encode(image, choice->format, doc_.scale), file, {});
    } catch (const std::exception& e) {
        setMessage(e.what());
        return;
    }
    saveFormat_ = choice->format;
    didSave(file, image, true);
}

void EditorModel::saveAndClose() {
    if (auto canvas = canvas_.lock()) canvas->finishTextEditing();
    if (tool_ == EditorTool::crop) confirmCrop();
    // Asking for the capture folder may run a panel with its own event loop.
    const std::shared_ptr<EditorModel> keep = shared_from_this();
    const SaveDestination to = saveDestination();
    storeSession();
    // The window may take this model with it when it closes: the background work holds copies only.
    auto work = [doc = doc_, base = base_, autoExpand = prefs_.autoExpandCanvas, render = services_.render,
                 to, sidecars = &sidecars(), finished = finished_, notify = services_.notify,
                 clock = services_.clock, main = services_.mainThread] {
        try {
            const Image image = render ? render(doc, base, autoExpand) : Image();
            if (image.isNull()) throw CaptureFileError(CaptureFileError::encodingFailed);
            const Url written =
                writeBytes(EditorExport::encode(image, to.format, doc.scale), to.replace, to.fresh);
            logSaved(written, image);
            main->post(
                [doc, base, written, sidecars, finished, item = itemFor(written, &image, clock->now())] {
                    sidecars->write(written, doc, base);
                    if (finished) finished(item);
                });
        } catch (const std::exception& e) {
            main->post([notify, detail = std::string(e.what())] {
                if (notify) notify(kSaveFailedNotice, detail);
            });
        }
    };
    services_.background->post(std::move(work));
    const std::function<void()> close = closeWindow_;
    if (close) close();
}

std::optional<Url> EditorModel::temporaryExport() {
    const Image image = renderImage();
    if (image.isNull()) return std::nullopt;
    return EditorTemporary::write(image, editedName(), doc_.scale);
}

void EditorModel::copyImage() {
    const std::optional<Url> file = temporaryExport();
    if (!file) {
        setMessage(encodingFailedText());
        return;
    }
    const bool copied = services_.copyToClipboard && services_.copyToClipboard(handedOn(*file, nullptr),
                                                                               capturePreferences().copyFileAlongsideImage);
    if (!copied) {
        setMessage(kImageCopyFailedMessage);
        return;
    }
    if (services_.playCopySound) services_.playCopySound();
    copyConfirmed_ = true;
    if (copyResetTask_) copyResetTask_->cancel();
    std::weak_ptr<EditorModel> weak = weak_from_this();
    copyResetTask_ = services_.scheduler->schedule(kCopyConfirmSeconds, [weak] {
        if (auto self = weak.lock()) {
            self->copyConfirmed_ = false;
            self->publish();
        }
    });
    setMessage(kImageCopiedMessage);
}

void EditorModel::pinToScreen() {
    const std::optional<Url> file = temporaryExport();
    if (!file) {
        setMessage(encodingFailedText());
        return;
    }
    if (!services_.pin) {
        setMessage(kPinUnavailableMessage);
        return;
    }
    // The pin controller says why it could not pin; the editor only claims a pin it saw.
    if (services_.pin(handedOn(*file, nullptr))) setMessage(kPinnedMessage);
}

void EditorModel::dragEnded(bool dropped) {
    if (!dropped) return;
    const EditorPreferences stored = preferencesBox().load();
    if (stored.closeAfterDrag) {
        storeSession();
        const std::function<void()> close = closeWindow_;
        if (close) close();
    } else if (stored.bringToFrontAfterDrag && services_.bringToFront) {
        services_.bringToFront();
    }
}

}  // namespace capture
