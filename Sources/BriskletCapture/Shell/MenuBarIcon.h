#pragma once
// The user's own image for the status item: "MenuBarIcon.png" in the application support folder.
// It is shown 18 points high and as wide as its proportions ask, at most 36 points, with its
// transparent edges trimmed, as a template: only its shape counts, drawn in the status item's
// colour like the built-in symbols.

#include <QImage>
#include <optional>
#include <string>

#include "CaptureCore/Shared/Geometry.h"

class QWidget;

namespace capture::app {

struct MenuBarIcon {
    static constexpr const char* fileName = "MenuBarIcon.png";
    static constexpr double height = 18;
    static constexpr double maxWidth = 36;

    struct Picture {
        QImage image;  // trimmed, straight from the file (the template's shape is its alpha)
        Size points;   // the size it is shown at
    };

    // The image's file in the application support folder (`supportFolder`; empty: the usual one).
    static std::string path(const std::string& supportFolder = {});
    // The size in points that an image of this many pixels is shown at; a height below 1 counts as 1.
    static Size displaySize(int pixelWidth, int pixelHeight);
    // The user's image, or nothing when the file is missing, not an image or too large to read.
    static std::optional<Picture> custom(const std::string& supportFolder = {});

    // Takes `chosenFile` as the new image: it must be readable as an image; the previous image is
    // replaced only once the new one is completely written. False when it was not taken.
    static bool install(const std::string& chosenFile, const std::string& supportFolder = {});
    // Lets the user pick a PNG file and installs it; false when cancelled or not installed.
    static bool choose(QWidget* parent = nullptr);
};

}  // namespace capture::app
