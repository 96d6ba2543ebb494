#pragma once
// The small picture of one history item: from the shared thumbnail memory when it is there,
// else from the entry's thumbnail file (decoded in the background), else rendered from the media
// file itself (kept only in memory, never written). A "photo" or "video" symbol stands in while
// nothing is there. The thumbnails folder is injected, the same one the media library writes.
//
//   auto view = new MediaThumbnail({library->thumbnailFolder(), &ThumbnailMemory::shared(), movies, pool});
//   view->setItem(item);
//
// Thread: main.

#include <memory>
#include <optional>
#include <string>

#include <QPixmap>
#include <QWidget>

#include "BriskletCapture/Library/ThumbnailMemory.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/MediaItem.h"
#include "Platform/MovieReader.h"

namespace capture::app {

class MediaThumbnail : public QWidget {
public:
    struct Services {
        Url thumbnails;
        ThumbnailMemory* memory = nullptr;  // empty: the shared one
        std::shared_ptr<const platform::MovieReader> movies;
        std::shared_ptr<Executor> background;  // empty: the shared task pool
    };

    explicit MediaThumbnail(Services services, QWidget* parent = nullptr);
    ~MediaThumbnail() override;

    // A new identity (another item, or the same item under another path) loads afresh.
    void setItem(const MediaItem& item);
    const MediaItem& item() const { return item_; }
    const std::optional<Image>& thumbnail() const { return thumbnail_; }
    // "video" for movies, "photo" for everything else.
    std::string placeholderSymbol() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void cancel();

    Services services_;
    MediaItem item_;
    bool hasItem_ = false;
    std::optional<Image> thumbnail_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    uint64_t generation_ = 0;
    // The picture scaled to the widget at the device's resolution, made once per picture, size
    // and pixel ratio: scaling a thumbnail at every frame costs a scrolled grid its frame rate.
    // `source` keeps the picture's pixels alive, so their address identifies the picture.
    struct Scaled {
        Image source;
        QSize size;
        qreal ratio = 0;
        QPointF origin;
        QPixmap picture;
    };
    std::optional<Scaled> scaled_;
};

}  // namespace capture::app
