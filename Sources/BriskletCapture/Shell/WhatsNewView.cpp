#include "BriskletCapture/Shell/WhatsNewView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "BriskletCapture/Widgets/SymbolLabel.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

WhatsNewView::WhatsNewView(WhatsNewContent content, std::function<void()> openKeyboardSettings,
                           QWidget* parent)
    : QWidget(parent), content_(std::move(content)), openKeyboardSettings_(std::move(openKeyboardSettings)) {
    setMinimumSize(480, 300);
    Theme::tint(this, QPalette::Highlight, [](const QPalette&) { return Theme::accent(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(12);
    const QFont body = Theme::font(Theme::TextStyle::body);
    for (const WhatsNewContent::Row& row : content_.rows) {
        const QString text = QString::fromStdString(row.text);
        switch (row.kind) {
            case WhatsNewContent::Kind::title: {
                auto* title = new QLabel(text, this);
                title->setTextFormat(Qt::PlainText);
                title->setFont(Theme::systemFont(22, QFont::DemiBold));
                column->addWidget(title);
                break;
            }
            case WhatsNewContent::Kind::feature: {
                auto* label = new SymbolLabel(row.symbol, text, body, std::nullopt, this);
                label->setWordWrap(true);
                column->addWidget(label);
                break;
            }
            case WhatsNewContent::Kind::systemConflict: {
                auto* box = new QVBoxLayout;
                box->setSpacing(6);
                auto* label = new SymbolLabel(row.symbol, text, body, Theme::orange(this), this);
                label->setWordWrap(true);
                box->addWidget(label);
                auto* open = new QPushButton(QStringLiteral("키보드 단축키 설정 열기"), this);
                connect(open, &QPushButton::clicked, this, [this] {
                    if (openKeyboardSettings_) openKeyboardSettings_();
                });
                box->addWidget(open, 0, Qt::AlignLeft);
                column->addLayout(box);
                break;
            }
            case WhatsNewContent::Kind::failedKeys:
            case WhatsNewContent::Kind::otherApp: {
                auto* label = new SymbolLabel(row.symbol, text, body, Theme::orange(this), this);
                label->setWordWrap(true);
                column->addWidget(label);
                break;
            }
            case WhatsNewContent::Kind::hint: {
                auto* hint = new QLabel(text, this);
                hint->setTextFormat(Qt::PlainText);
                hint->setWordWrap(true);
                hint->setFont(Theme::font(Theme::TextStyle::callout));
                Theme::tint(hint, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
                column->addWidget(hint);
                break;
            }
        }
    }
    column->addStretch(1);
}

}  // namespace capture::app
