#include "BriskletCapture/Tools/ColorResultView.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "BriskletCapture/Widgets/Theme.h"
#include "Platform/Qt/Pasteboard.h"

namespace capture::app {

namespace {

constexpr int kSwatchHeight = 73;
constexpr double kSwatchRadius = 9;
constexpr int kValuePixels = 11;
// Seven rows, the swatch and the margins fill the window's 365 points with compact buttons.
constexpr int kButtonHeight = 22;

QString rowName(const char* prefix, ColFormat format) {
    return QString::fromLatin1(prefix) + QString::fromUtf8(rawValue(format).data(), int(rawValue(format).size()));
}

// The swatch: the colour in a rounded rectangle as wide as the column.
class Swatch : public QWidget {
public:
    Swatch(ColRGB colour, QWidget* parent) : QWidget(parent), colour_(colour) {
        setFixedHeight(kSwatchHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kSwatchRadius, kSwatchRadius);
        p.fillPath(path, QColor(colour_.r, colour_.g, colour_.b));
    }

private:
    ColRGB colour_;
};

}  // namespace

ColorResultView::ColorResultView(ColRGB picked, std::function<void(const QString&)> copyText, QWidget* parent)
    : QWidget(parent), picked_(picked), copyText_(std::move(copyText)) {
    if (!copyText_)
        copyText_ = [](const QString& text) {
            auto content = std::make_unique<QMimeData>();
            content->setText(text);
            platform::SystemPasteboard::general().setContent(std::move(content));
        };
    setMinimumWidth(470);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    swatch_ = new Swatch(picked_, this);
    swatch_->setObjectName(QStringLiteral("swatch"));
    column->addWidget(swatch_);

    // The caption size in the fixed-width face: the longest notation (SwiftUI) fits the row.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(kValuePixels);
    for (ColFormat format : allCases<ColFormat>()) {
        auto* row = new QHBoxLayout;
        const std::string_view title = ColFormats::title(format);
        auto* name = new QLabel(QString::fromUtf8(title.data(), int(title.size())), this);
        name->setFixedWidth(58);
        name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        Theme::tint(name, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
        row->addWidget(name);
        auto* value = new QLabel(QString::fromStdString(ColFormats::string(format, picked_)), this);
        value->setObjectName(rowName("value.", format));
        value->setFont(mono);
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(false);
        row->addWidget(value);
        row->addStretch(1);
        auto* button = new QPushButton(QStringLiteral("복사"), this);
        button->setObjectName(rowName("copy.", format));
        button->setFixedHeight(kButtonHeight);
        connect(button, &QPushButton::clicked, this, [this, format] { copy(format); });
        buttons_.push_back(button);
        row->addWidget(button);
        column->addLayout(row);
    }
    column->addStretch(1);
}

void ColorResultView::copy(ColFormat format) {
    copyText_(QString::fromStdString(ColFormats::string(format, picked_)));
    copied_ = format;
    size_t i = 0;
    for (ColFormat f : allCases<ColFormat>())
        buttons_[i++]->setText(f == format ? QStringLiteral("복사됨") : QStringLiteral("복사"));
}

}  // namespace capture::app
