#pragma once
// The observable state of one quick-access card. The controller changes the fields and then
// calls publish(); the card's views repaint on `changed`.

#include <QObject>
#include <optional>
#include <string>

#include "CaptureCore/QuickAccess/CardCountdown.h"
#include "CaptureCore/Shared/Date.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/MediaItem.h"
#include "CaptureCore/Shared/Url.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture::app {

class CardModel : public QObject {
    Q_OBJECT

public:
    CardModel(Uuid id, std::optional<MediaItem> item, std::string title, double lifetime, Date now)
        : id(id), item(std::move(item)), title(std::move(title)), countdown(lifetime, now) {}

    const Uuid id;
    std::optional<MediaItem> item;
    std::optional<Image> thumbnail;
    bool hovered = false;
    std::string title;
    std::optional<double> progress;
    bool busy = false;
    std::optional<Url> link;
    double remainingFraction = 1.0;
    bool pinnedOpen = false;
    std::optional<std::string> feedback;
    CardCountdown countdown;
    bool hidden = false;

    void publish() { emit changed(); }

    // "녹화" for a video, "GIF" for a GIF, "캡처" for images and texts.
    static std::string titleFor(MediaItem::Kind kind);

signals:
    void changed();
};

}  // namespace capture::app
