#pragma once
// Screens of known text for recognition tests and benchmarks: lines of Korean and English set in
// Noto Sans CJK KR (Debian fonts-noto-cjk), as the application's own windows show them. Needs a
// QGuiApplication (the offscreen platform will do). Header-only.

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <string>
#include <vector>

#include "CaptureCore/Shared/Imaging/Image.h"
#include "Platform/Qt/QtImage.h"

namespace capture::test {

struct TextPage {
    int width = 800, height = 200;
    int pixelSize = 28;
    // Transparent when false: the text stands on nothing.
    bool opaque = true;
    std::vector<std::string> lines;
};

inline QImage renderTextPage(const TextPage& page) {
    QImage image(page.width, page.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(page.opaque ? Qt::white : Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Noto Sans CJK KR"));
    font.setPixelSize(page.pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int step = page.pixelSize * 2;
    int y = page.pixelSize + page.pixelSize / 2;
    for (const std::string& line : page.lines) {
        painter.drawText(page.pixelSize, y, QString::fromStdString(line));
        y += step;
    }
    painter.end();
    return image;
}

inline Image textPageImage(const TextPage& page) { return platform::fromQImage(renderTextPage(page)); }

// Lines for a full screen: Korean and English sentences of a settings window, repeated in two
// columns down the page.
inline TextPage screenOfText(int width, int height) {
    static const char* sentences[] = {
        "브리스클릿 캡처로 화면의 글자를 읽어 클립보드에 복사합니다",
        "Capture the screen and copy the recognised text",
        "설정에서 인식 언어와 알림을 바꿀 수 있어요",
        "The quick brown fox jumps over the lazy dog 2026",
    };
    TextPage page;
    page.width = width;
    page.height = height;
    page.pixelSize = std::max(12, height / 60);
    const int rows = height / (page.pixelSize * 2) - 1;
    for (int i = 0; i < rows; ++i)
        page.lines.push_back(std::string(sentences[i % 4]) + "      " + sentences[(i + 1) % 4]);
    return page;
}

}  // namespace capture::test
