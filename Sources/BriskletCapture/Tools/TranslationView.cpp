#include "BriskletCapture/Tools/TranslationView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>
#include <exception>

#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Platform/Qt/Pasteboard.h"

namespace capture::app {

namespace {

constexpr int kPaneMinimumWidth = 180;

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// A titled pane: the title in the headline font above the text in a scroll view as tall as the
// space allows, selectable, filling the width and starting at the top-leading corner.
QWidget* pane(const QString& title, const QString& name, QPlainTextEdit*& text, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    box->setMinimumWidth(kPaneMinimumWidth);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(9);
    auto* heading = new QLabel(title, box);
    heading->setObjectName(name + QStringLiteral(".title"));
    heading->setFont(Theme::font(Theme::TextStyle::headline));
    column->addWidget(heading);
    text = new QPlainTextEdit(box);
    text->setObjectName(name + QStringLiteral(".text"));
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setFrameShape(QFrame::NoFrame);
    // Tab walks on to the next control, as in every other read-only field.
    text->setTabChangesFocus(true);
    column->addWidget(text, 1);
    return box;
}

}  // namespace

TranslationView::TranslationView(const QString& source, Services services, QWidget* parent)
    : QWidget(parent),
      panel_(source.toStdString()),
      services_(std::move(services)),
      self_(std::make_shared<TranslationView*>(this)) {
    if (!services_.copyText)
        services_.copyText = [](const QString& text) {
            auto content = std::make_unique<QMimeData>();
            content->setText(text);
            platform::SystemPasteboard::general().setContent(std::move(content));
        };
    if (!services_.work) services_.work = std::make_shared<TaskPoolExecutor>();
    setMinimumSize(600, 365);
    // The accent tints the prominent button, the selection and the focus.
    Theme::tint(this, QPalette::Highlight, [](const QPalette&) { return Theme::accent(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto* row = new QHBoxLayout;
    picker_ = new QComboBox(this);
    picker_->setObjectName(QStringLiteral("language"));
    picker_->setAccessibleName(QStringLiteral("번역할 언어"));
    picker_->setToolTip(QStringLiteral("번역할 언어"));
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const TranslationLanguages::Target& t : TranslationLanguages::targets())
        picker_->addItem(QString::fromUtf8(t.label.data(), int(t.label.size())),
                         QString::fromUtf8(t.identifier.data(), int(t.identifier.size())));
    picker_->setCurrentIndex(picker_->findData(qt(panel_.language())));
    // Any way the user moves the picker (the list, the arrow keys) chooses the language.
    connect(picker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) chooseLanguage(picker_->itemData(index).toString().toStdString());
    });
    row->addWidget(picker_);
    translateButton_ = new QPushButton(QStringLiteral("번역"), this);
    translateButton_->setObjectName(QStringLiteral("translate"));
    translateButton_->setDefault(true);
    connect(translateButton_, &QPushButton::clicked, this, [this] { translate(); });
    row->addWidget(translateButton_);
    row->addStretch(1);
    copyButton_ = new QPushButton(QStringLiteral("번역 복사"), this);
    copyButton_->setObjectName(QStringLiteral("copy"));
    connect(copyButton_, &QPushButton::clicked, this, [this] { copy(); });
    row->addWidget(copyButton_);
    column->addLayout(row);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("panes"));
    split->setChildrenCollapsible(false);
    split->addWidget(pane(QStringLiteral("원문"), QStringLiteral("source"), sourceText_, split));
    split->addWidget(pane(QStringLiteral("번역"), QStringLiteral("result"), resultText_, split));
    column->addWidget(split, 1);
    sourceText_->setPlainText(source);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setFont(Theme::font(Theme::TextStyle::caption));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    Theme::tint(status_, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    column->addWidget(status_);
    refresh();
    picker_->setFocus();
}

TranslationView::~TranslationView() {
    *self_ = nullptr;
}

void TranslationView::chooseLanguage(const std::string& identifier) {
    panel_.setLanguage(identifier);
    const int index = picker_->findData(qt(panel_.language()));
    if (index >= 0 && picker_->currentIndex() != index) picker_->setCurrentIndex(index);
}

void TranslationView::translate() {
    const TranslationPanel::Request request = panel_.translate();
    refresh();
    std::weak_ptr<TranslationView*> weak = self_;
    std::shared_ptr<const Translator> translator = services_.translator;
    std::shared_ptr<Executor> main = services_.main;
    services_.work->post([weak, translator, main, request] {
        bool ok = false;
        std::string text;
        try {
            if (!translator) throw TranslationError::failed("no translator");
            text = translator->translate(request.text, request.target);
            ok = true;
        } catch (const std::exception& error) {
            text = error.what();
        } catch (...) {
            text = TranslationError::failed("?").what();
        }
        auto land = [weak, id = request.id, ok, text = std::move(text)]() mutable {
            if (auto self = weak.lock(); self && *self) (*self)->land(id, ok, std::move(text));
        };
        if (main)
            main->post(std::move(land));
        else
            MainActor::post(std::move(land));
    });
}

void TranslationView::land(uint64_t id, bool ok, std::string text) {
    const bool applied = ok ? panel_.succeeded(id, std::move(text)) : panel_.failed(id, std::move(text));
    if (!applied) return;
    // The language and the outcome only: the texts themselves never reach the log.
    const std::string target = panel_.configuration() ? panel_.configuration()->target : std::string("?");
    logEvent("app", ok ? "translated into " + target : "translation into " + target + " failed",
             ok ? Diagnostics::Level::info : Diagnostics::Level::warning);
    refresh();
}

void TranslationView::copy() {
    if (!panel_.canCopy()) return;
    services_.copyText(qt(panel_.result()));
}

void TranslationView::refresh() {
    if (resultText_->toPlainText() != qt(panel_.result())) resultText_->setPlainText(qt(panel_.result()));
    copyButton_->setEnabled(panel_.canCopy());
    status_->setText(qt(panel_.status()));
    status_->setVisible(!panel_.status().empty());
}

}  // namespace capture::app
