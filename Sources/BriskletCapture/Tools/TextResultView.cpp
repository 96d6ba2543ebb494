#include "BriskletCapture/Tools/TextResultView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>

#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/TextLines.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

namespace {

constexpr int kMaxTextHeight = 160;

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("divider"));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::hairline(this)); }
};

// One line, shortened in the middle to the width it gets.
class MiddleElidedLabel : public QLabel {
public:
    MiddleElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setTextFormat(Qt::PlainText);
        setToolTip(text);
        QLabel::setText(text);
    }
    const QString& fullText() const { return full_; }
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override {
        return {std::min(QLabel::sizeHint().width(), 320), QLabel::sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, width()));
    }

private:
    QString full_;
};

QLabel* symbolLabel(const char* symbol, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::pixmap(symbol, size, color, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

}  // namespace

QString TextResultView::displayText(const TextRecognition::Code& code) {
    if (code.kind == TextRecognition::Code::Kind::wifi)
        if (auto name = code.wifiName()) return QStringLiteral("네트워크 ") + QString::fromStdString(*name);
    return QString::fromStdString(code.payload);
}

std::optional<QUrl> TextResultView::openableUrl(const TextRecognition::Code& code) {
    if (code.kind != TextRecognition::Code::Kind::link) return std::nullopt;
    QString text = QString::fromStdString(code.payload);
    if (text.startsWith(QLatin1String("www."))) text.prepend(QLatin1String("https://"));
    return webLink(text);
}

TextResultView::TextResultView(QString text, std::vector<Url> links, std::vector<TextRecognition::Code> codes,
                               std::shared_ptr<UrlOpener> opener, QWidget* parent)
    : QWidget(parent), opener_(std::move(opener)) {
    setMinimumSize(420, 200);
    Theme::tint(this, QPalette::Highlight, [](const QPalette&) { return Theme::accent(); });
    Theme::tint(this, QPalette::Link, [](const QPalette&) { return Theme::accent(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);

    {
        auto* header = new QHBoxLayout;
        header->setSpacing(6);
        header->addWidget(symbolLabel("checkmark.circle", 16, Theme::accent(), this));
        auto* title = new QLabel(QStringLiteral("클립보드에 복사했어요"), this);
        title->setObjectName(QStringLiteral("header"));
        title->setFont(Theme::font(Theme::TextStyle::headline));
        Theme::tint(title, QPalette::WindowText, [](const QPalette&) { return Theme::accent(); });
        header->addWidget(title);
        header->addStretch(1);
        column->addLayout(header);
    }

    if (!codes.empty()) {
        for (const auto& code : codes) {
            auto* row = new QWidget(this);
            row->setObjectName(QStringLiteral("codeRow"));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            auto* kind = new QLabel(
                QString::fromUtf8(code.title().data(), static_cast<int>(code.title().size())), row);
            kind->setObjectName(QStringLiteral("kind"));
            kind->setFont(Theme::systemFont(10, QFont::DemiBold));
            kind->setFixedWidth(52);
            h->addWidget(kind, 0, Qt::AlignTop);
            auto* shown = new ClampedLabel(displayText(code), 3, row);
            shown->setObjectName(QStringLiteral("display"));
            h->addWidget(shown, 1, Qt::AlignTop);
            auto* copy = new QPushButton(QStringLiteral("복사"), row);
            const QString payload = QString::fromStdString(code.payload);
            connect(copy, &QPushButton::clicked, this,
                    [payload] { QGuiApplication::clipboard()->setText(payload); });
            h->addWidget(copy, 0, Qt::AlignTop);
            if (auto url = openableUrl(code)) {
                auto* open = new QPushButton(QStringLiteral("열기"), row);
                connect(open, &QPushButton::clicked, this, [this, u = *url] { opener_->open(u); });
                h->addWidget(open, 0, Qt::AlignTop);
            }
            column->addWidget(row);
        }
        column->addWidget(new Divider(this));
    }

    if (!text.isEmpty()) {
        auto* area = new QPlainTextEdit(this);
        area->setObjectName(QStringLiteral("text"));
        area->setReadOnly(true);
        area->setPlainText(text);
        area->setFrameShape(QFrame::NoFrame);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        area->viewport()->setAutoFillBackground(false);
        area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // As tall as the text up to 160 points; longer text scrolls inside.
        // Measured at the narrowest width the panel has, so the area is never too short for it.
        const QFontMetrics fm(area->font());
        const qreal textWidth = 420 - 2 * 18 - area->verticalScrollBar()->sizeHint().width() -
                                2 * area->document()->documentMargin();
        const int lines = static_cast<int>(TextLines::wrap(text, area->font(), textWidth).size());
        const int wanted = lines * fm.lineSpacing() +
                           2 * static_cast<int>(std::ceil(area->document()->documentMargin())) + 2;
        area->setFixedHeight(std::clamp(wanted, fm.lineSpacing() * 2, kMaxTextHeight));
        column->addWidget(area);
    }

    if (!links.empty()) {
        column->addWidget(new Divider(this));
        for (const Url& link : links) {
            auto* row = new QWidget(this);
            row->setObjectName(QStringLiteral("linkRow"));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            auto* linkSymbol = new QLabel(row);
        linkSymbol->setFixedSize(14, 14);
        SymbolIcons::setPixmap(linkSymbol, "link", 14, [](const QPalette& p) { return Theme::primary(p); });
        h->addWidget(linkSymbol, 0, Qt::AlignVCenter);
            const QString address = QString::fromStdString(link.absoluteString());
            auto* label = new MiddleElidedLabel(address, row);
            label->setObjectName(QStringLiteral("address"));
            h->addWidget(label, 1, Qt::AlignVCenter);
            if (auto url = webLink(address)) {
                auto* open = new QPushButton(QStringLiteral("링크 열기"), row);
                connect(open, &QPushButton::clicked, this, [this, u = *url] { opener_->open(u); });
                h->addWidget(open, 0, Qt::AlignVCenter);
            }
            column->addWidget(row);
        }
    }
    column->addStretch(1);
}

}  // namespace capture::app
