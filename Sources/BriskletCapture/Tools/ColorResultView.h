#pragma once
// The content of a "화면 색상" window: a swatch of the picked colour and one row for each of the
// seven notations (title, the colour written in it, selectable, and a copy button). A row's button
// puts that notation alone on the clipboard as plain text and then reads "복사됨", every other
// row's "복사". The colour never changes; the window around it belongs to the caller. Main thread.

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "CaptureCore/Tools/ColorFormats.h"

class QPushButton;

namespace capture::app {

class ColorResultView : public QWidget {
public:
    // `copyText` replaces the clipboard's content with plain text (the desktop's clipboard when
    // empty).
    explicit ColorResultView(ColRGB picked, std::function<void(const QString&)> copyText = {},
                             QWidget* parent = nullptr);

    const ColRGB& picked() const { return picked_; }
    // The notation copied last from this view.
    const std::optional<ColFormat>& copied() const { return copied_; }
    // What a row's button does.
    void copy(ColFormat format);

private:
    ColRGB picked_;
    std::optional<ColFormat> copied_;
    std::function<void(const QString&)> copyText_;
    QWidget* swatch_ = nullptr;
    std::vector<QPushButton*> buttons_;
};

}  // namespace capture::app
