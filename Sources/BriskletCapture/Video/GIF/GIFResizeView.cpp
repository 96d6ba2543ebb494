#include "BriskletCapture/Video/GIF/GIFResizeView.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QCloseEvent>
#include <QHideEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Recording/GIFResize.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "Platform/Qt/QtImage.h"

namespace capture::app {

namespace {
const QString kUnchanged = QStringLiteral("변경 없음 — 크기가 원본과 같아요.");

QLabel* secondaryLabel(QWidget* parent, Theme::TextStyle style) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(style));
    Theme::tint(label, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    return label;
}
}  // namespace

GIFResizeView::GIFResizeView(const Url& url, std::function<void(const MediaItem&)> finished, QWidget* parent)
    : QWidget(parent), url_(url), finished_(std::move(finished)) {
    setMinimumSize(520, 430);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* preview = preview_ = new QLabel(this);
    preview->setObjectName(QStringLiteral("preview"));
    preview->setMinimumHeight(260);
    preview->setAlignment(Qt::AlignCenter);
    preview->setAutoFillBackground(true);
    preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    movie_ = new QMovie(QString::fromStdString(url.path()), QByteArray(), this);
    preview->setMovie(movie_);
    column->addWidget(preview, 1);

    auto* panel = new QWidget(this);
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(12);
    message_ = secondaryLabel(panel, Theme::TextStyle::body);
    message_->setObjectName(QStringLiteral("message"));
    message_->setText(QStringLiteral("GIF를 여는 중…"));
    rows->addWidget(message_);

    controls_ = new QWidget(panel);
    controls_->setVisible(false);
    auto* controlRows = new QVBoxLayout(controls_);
    controlRows->setContentsMargins(0, 0, 0, 0);
    controlRows->setSpacing(12);
    original_ = secondaryLabel(controls_, Theme::TextStyle::body);
    original_->setObjectName(QStringLiteral("original"));
    controlRows->addWidget(original_);
    auto* note = secondaryLabel(controls_, Theme::TextStyle::caption);
    note->setText(QStringLiteral("GIF는 크기만 바꿀 수 있어요. 프레임 시간과 반복은 그대로 둬요."));
    controlRows->addWidget(note);

    auto* choice = new QHBoxLayout;
    choice->setSpacing(12);
    choice->addWidget(new QLabel(QStringLiteral("방식"), controls_));
    mode_ = new QComboBox(controls_);
    mode_->setObjectName(QStringLiteral("mode"));
    mode_->addItem(QStringLiteral("비율"), false);
    mode_->addItem(QStringLiteral("폭 지정"), true);
    choice->addWidget(mode_);
    sizeChoice_ = new QStackedWidget(controls_);
    auto* percentPage = new QWidget(sizeChoice_);
    auto* percentRow = new QHBoxLayout(percentPage);
    percentRow->setContentsMargins(0, 0, 0, 0);
    percentRow->addWidget(new QLabel(QStringLiteral("크기"), percentPage));
    percent_ = new QComboBox(percentPage);
    percent_->setObjectName(QStringLiteral("percent"));
    percent_->addItem(QStringLiteral("100%"), 100);
    for (int p : GIFResize::percents) percent_->addItem(QString::number(p) + QStringLiteral("%"), p);
    percent_->setCurrentIndex(percent_->findData(50));
    percentRow->addWidget(percent_);
    percentRow->addStretch(1);
    auto* widthPage = new QWidget(sizeChoice_);
    auto* widthRow = new QHBoxLayout(widthPage);
    widthRow->setContentsMargins(0, 0, 0, 0);
    widthRow->addWidget(new QLabel(QStringLiteral("폭"), widthPage));
    width_ = new QSpinBox(widthPage);
    width_->setObjectName(QStringLiteral("width"));
    width_->setRange(0, 65535);
    width_->setValue(480);
    width_->setFixedWidth(80);
    widthRow->addWidget(width_);
    widthRow->addWidget(new QLabel(QStringLiteral("px"), widthPage));
    widthRow->addStretch(1);
    sizeChoice_->addWidget(percentPage);
    sizeChoice_->addWidget(widthPage);
    choice->addWidget(sizeChoice_);
    choice->addStretch(1);
    controlRows->addLayout(choice);

    auto* bottom = new QHBoxLayout;
    result_ = new QLabel(controls_);
    result_->setObjectName(QStringLiteral("result"));
    result_->setTextFormat(Qt::PlainText);
    // Digits of one width, so the line does not shift as the size changes.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(Theme::font(Theme::TextStyle::body).pointSizeF());
    result_->setFont(digits);
    bottom->addWidget(result_);
    rowMessage_ = secondaryLabel(controls_, Theme::TextStyle::caption);
    rowMessage_->setObjectName(QStringLiteral("resultMessage"));
    rowMessage_->setVisible(false);
    bottom->addWidget(rowMessage_);
    bottom->addStretch(1);
    busy_ = new QProgressBar(controls_);
    busy_->setRange(0, 0);
    busy_->setFixedWidth(60);
    busy_->setTextVisible(false);
    busy_->setVisible(false);
    bottom->addWidget(busy_);
    save_ = new QPushButton(QStringLiteral("사본으로 저장"), controls_);
    save_->setObjectName(QStringLiteral("save"));
    Theme::tint(save_, QPalette::Button, [](const QPalette&) { return Theme::accentButtonFace(); });
    Theme::tint(save_, QPalette::ButtonText, [](const QPalette&) { return QColor(Qt::white); });
    bottom->addWidget(save_);
    controlRows->addLayout(bottom);
    rows->addWidget(controls_);
    column->addWidget(panel);

    connect(mode_, &QComboBox::currentIndexChanged, this, [this](int index) {
        sizeChoice_->setCurrentIndex(index);
        refresh();
    });
    connect(percent_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(width_, &QSpinBox::valueChanged, this, [this] { refresh(); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    // Esc backs out of a running save; only then is it taken from the window.
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape_->setContext(Qt::WidgetWithChildrenShortcut);
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this, [this] { cancelSave(); });
    // Return saves, as a dialog's default button would, so the keyboard alone resizes a GIF.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (save_->isEnabled() && save_->isVisible()) save();
        });
    }

    // The header is read off the UI thread: a GIF on a slow disk never holds the window up. The
    // animation starts once the size is known to be one the preview can hold.
    QPointer<GIFResizeView> self(this);
    const Url file = url_;
    TaskPool::shared().run([self, file] {
        std::optional<GIFResizer::Info> info;
        QString error;
        try {
            info = GIFResizer::info(file);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        MainActor::post([self, info, error] {
            if (self) self->showInfo(info, error);
        });
    });
}

void GIFResizeView::showInfo(std::optional<GIFResizer::Info> info, const QString& error) {
    if (!info) {
        message_->setText(error);
        return;
    }
    info_ = info;
    if (info->size.width * info->size.height <= kAnimatedPreviewPixels) {
        movie_->start();
    } else {
        // Animating it would hold two whole frames of its size (100 MB each for 5000 × 5000): the
        // preview shows its first frame at the preview's size instead.
        preview_->setMovie(nullptr);
        QPointer<GIFResizeView> self(this);
        const Url file = url_;
        TaskPool::shared().run([self, file] {
            QImage still;
            try {
                still = platform::toQImage(GIFResizer::firstFrame(file, Size{kStillPreviewSide, kStillPreviewSide}));
            } catch (const std::exception&) {
            }
            MainActor::post([self, still] {
                if (self && !still.isNull()) self->preview_->setPixmap(QPixmap::fromImage(still));
            });
        });
    }
    width_->setValue(int(std::trunc(info->size.width / 2)));
    original_->setText(QStringLiteral("원본 %1 × %2 px · %3프레임")
                           .arg(qint64(info->size.width))
                           .arg(qint64(info->size.height))
                           .arg(info->frames));
    message_->clear();
    message_->setVisible(false);
    controls_->setVisible(true);
    // A window that took the keyboard while only the message showed had nothing to give the
    // focus to, and Return (which saves) reached nobody until a click: the first control takes it.
    if (!window()->focusWidget()) mode_->setFocus(Qt::OtherFocusReason);
    refresh();
}

std::optional<Size> GIFResizeView::target() const {
    if (!info_) return std::nullopt;
    const bool usesWidth = mode_->currentData().toBool();
    return usesWidth ? GIFResize::size(info_->size, std::nullopt, width_->value())
                     : GIFResize::size(info_->size, percent_->currentData().toInt(), std::nullopt);
}

QString GIFResizeView::message() const { return info_ ? rowMessage_->text() : message_->text(); }

void GIFResizeView::say(const QString& text) {
    QLabel* shown = info_ ? rowMessage_ : message_;
    shown->setText(text);
    shown->setVisible(!text.isEmpty());
}

void GIFResizeView::refresh() {
    const auto t = target();
    result_->setText(t ? QStringLiteral("결과 %1 × %2 px").arg(qint64(t->width)).arg(qint64(t->height)) : QString());
    save_->setEnabled(!saving_ && t.has_value());
    busy_->setVisible(saving_);
    if (escape_) escape_->setEnabled(saving_);
}

GIFResizeView::~GIFResizeView() { cancelSave(); }

void GIFResizeView::cancelSave() {
    if (cancelSave_) cancelSave_->store(true);
}

void GIFResizeView::closeEvent(QCloseEvent* event) {
    cancelSave();  // the copy being made is removed; the window goes at once
    event->accept();
}

void GIFResizeView::hideEvent(QHideEvent* event) {
    // Closed, not minimised: a window that is put away does not go on writing.
    if (!event->spontaneous()) cancelSave();
    QWidget::hideEvent(event);
}

void GIFResizeView::save() {
    const auto t = target();
    if (!t || saving_) return;
    if (info_ && GIFResize::isUnchanged(info_->size, *t)) {
        say(kUnchanged);
        return;
    }
    saving_ = true;
    say(QString());
    refresh();
    QPointer<GIFResizeView> self(this);
    const Url file = url_;
    const Size size = *t;
    cancelSave_ = std::make_shared<std::atomic<bool>>(false);
    TaskPool::shared().run([self, file, size, cancelled = cancelSave_] {
        std::optional<Url> saved;
        QString error;
        try {
            saved = GIFResizer::saveResizedCopy(file, size, AppFolders::defaultRecordings(), cancelled.get());
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        MainActor::post([self, saved, error, size] {
            if (!self) return;
            GIFResizeView& view = *self;
            if (!error.isEmpty()) {
                view.say(error);
            } else if (!saved) {
                view.say(kUnchanged);
            } else {
                view.say(QString::fromStdString(saved->lastPathComponent()) + QStringLiteral("(으)로 저장했어요."));
                MediaItem item;
                item.id = Uuid::random();
                item.url = *saved;
                item.kind = MediaItem::Kind::gif;
                item.source = MediaItem::Source::videoEditor;
                item.created = Date::systemNow();
                item.pixelSize = size;
                if (view.finished_) view.finished_(item);
            }
            view.saving_ = false;
            view.refresh();
        });
    });
}

}  // namespace capture::app
