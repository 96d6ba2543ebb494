#include "BriskletCapture/Sharing/CaptureUpdateWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "BriskletCapture/Sharing/CaptureUpdater.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

namespace {

using Kind = CaptureUpdater::Phase::Kind;

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

QLabel* secondary(const QString& content, QWidget* parent) {
    auto* label = new QLabel(content, parent);
    Theme::tint(label, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    return label;
}

QWidget* spinnerRow(QLabel*& label, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* spinner = new QProgressBar(row);
    spinner->setRange(0, 0);  // indeterminate
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 8);
    layout->addWidget(spinner);
    label = secondary(QString(), row);
    label->setObjectName(QStringLiteral("updateStatus"));
    layout->addWidget(label);
    layout->addStretch(1);
    return row;
}

// The notes box: a light rounded panel behind the heading and its bullets.
class NotesBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.05);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, fill);
    }
};

}  // namespace

CaptureUpdateWindow::CaptureUpdateWindow(CaptureUpdater& updater) : updater_(updater) {
    setObjectName(QStringLiteral("captureUpdateWindow"));
    setWindowTitle(QStringLiteral("Brisklet Capture 업데이트"));
    setModal(false);
    setFixedWidth(440);
    Theme::tint(this, QPalette::Highlight, [](const QPalette&) { return Theme::accent(); });

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        auto* picture = new QLabel(this);
        picture->setPixmap(icon.pixmap(44, 44));
        picture->setFixedSize(44, 44);
        header->addWidget(picture);
    }
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("updateTitle"));
    title_->setFont(Theme::systemFont(17, QFont::DemiBold));
    subtitle_ = secondary(QString(), this);
    subtitle_->setFont(Theme::font(Theme::TextStyle::callout));
    subtitle_->setObjectName(QStringLiteral("updateSubtitle"));
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    header->addLayout(titles, 1);
    stack->addLayout(header);

    notes_ = new NotesBox(this);
    notes_->setObjectName(QStringLiteral("updateNotes"));
    notesLayout_ = new QVBoxLayout(notes_);
    notesLayout_->setContentsMargins(12, 12, 12, 12);
    notesLayout_->setSpacing(6);
    stack->addWidget(notes_);

    spinnerRow_ = spinnerRow(spinnerText_, this);
    stack->addWidget(spinnerRow_);

    upToDateRow_ = new QWidget(this);
    auto* upToDate = new QHBoxLayout(upToDateRow_);
    upToDate->setContentsMargins(0, 0, 0, 0);
    upToDate->addStretch(1);
    confirm_ = new QPushButton(QStringLiteral("확인"), upToDateRow_);
    confirm_->setObjectName(QStringLiteral("updateConfirm"));
    upToDate->addWidget(confirm_);
    connect(confirm_, &QPushButton::clicked, this, [this] { updater_.dismiss(); });
    stack->addWidget(upToDateRow_);

    failure_ = new QLabel(this);
    failure_->setObjectName(QStringLiteral("updateFailure"));
    failure_->setWordWrap(true);
    stack->addWidget(failure_);
    failedRow_ = new QWidget(this);
    auto* failed = new QHBoxLayout(failedRow_);
    failed->setContentsMargins(0, 0, 0, 0);
    failed->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("닫기"), failedRow_);
    close->setObjectName(QStringLiteral("updateClose"));
    connect(close, &QPushButton::clicked, this, [this] { updater_.dismiss(); });
    failed->addWidget(close);
    downloadPage_ = new QPushButton(QStringLiteral("내려받기 페이지 열기"), failedRow_);
    downloadPage_->setObjectName(QStringLiteral("updateDownloadPage"));
    connect(downloadPage_, &QPushButton::clicked, this, [this] { updater_.openDownloadPage(); });
    failed->addWidget(downloadPage_);
    stack->addWidget(failedRow_);

    availableRow_ = new QWidget(this);
    auto* available = new QHBoxLayout(availableRow_);
    available->setContentsMargins(0, 0, 0, 0);
    auto* skip = new QPushButton(QStringLiteral("이 버전 건너뛰기"), availableRow_);
    skip->setObjectName(QStringLiteral("updateSkip"));
    skip->setFlat(true);
    skip->setAutoDefault(false);
    skip->setCursor(Qt::PointingHandCursor);
    connect(skip, &QPushButton::clicked, this, [this] {
        if (const auto& release = updater_.phase().release) updater_.skip(*release);
    });
    available->addWidget(skip);
    available->addStretch(1);
    auto* later = new QPushButton(QStringLiteral("나중에"), availableRow_);
    later->setObjectName(QStringLiteral("updateLater"));
    later->setAutoDefault(false);
    connect(later, &QPushButton::clicked, this, [this] { updater_.dismiss(); });
    available->addWidget(later);
    install_ = new QPushButton(QStringLiteral("지금 업데이트"), availableRow_);
    install_->setObjectName(QStringLiteral("updateInstall"));
    connect(install_, &QPushButton::clicked, this, [this] {
        if (const auto& release = updater_.phase().release) updater_.install(*release);
    });
    available->addWidget(install_);
    stack->addWidget(availableRow_);
    availableCaption_ = secondary(QStringLiteral("업데이트하면 앱이 잠시 닫혔다가 새 버전으로 다시 열려요."), this);
    availableCaption_->setFont(Theme::font(Theme::TextStyle::caption));
    availableCaption_->setWordWrap(true);
    stack->addWidget(availableCaption_);
    stack->setSizeConstraint(QLayout::SetFixedSize);

    connect(&updater_, &CaptureUpdater::phaseChanged, this, [this] { refresh(); });
    refresh();
}

void CaptureUpdateWindow::present() {
    show();
    raise();
    activateWindow();
}

QString CaptureUpdateWindow::title() const {
    switch (updater_.phase().kind) {
        case Kind::available:
        case Kind::downloading:
        case Kind::installing:
            return QStringLiteral("새 버전이 나왔어요");
        case Kind::failed:
            return QStringLiteral("업데이트하지 못했어요");
        case Kind::upToDate:
            return QStringLiteral("최신 버전을 쓰고 있어요");
        case Kind::idle:
        case Kind::checking:
            break;
    }
    return QStringLiteral("업데이트 확인 중");
}

QString CaptureUpdateWindow::subtitle() const {
    const auto& phase = updater_.phase();
    const bool offered = phase.kind == Kind::available || phase.kind == Kind::downloading ||
                         phase.kind == Kind::installing;
    if (offered && phase.release)
        return text("Brisklet Capture " + phase.release->version + " · 지금 " + updater_.currentVersion());
    return text("Brisklet Capture " + updater_.currentVersion());
}

void CaptureUpdateWindow::reject() {
    // Escape is the cancel button where the phase has one; elsewhere it only hides the window.
    const Kind kind = updater_.phase().kind;
    if (kind == Kind::available || kind == Kind::failed) return updater_.dismiss();
    hide();
}

void CaptureUpdateWindow::closeEvent(QCloseEvent* event) {
    // QDialog's own handling would reject(), which is "나중에" or "닫기" in some phases.
    event->accept();
}

void CaptureUpdateWindow::fillNotes() {
    const auto& release = updater_.phase().release;
    if (!release || (release->version == notesVersion_ && release->notes == notesShown_ && notesLayout_->count() > 0))
        return;
    notesVersion_ = release->version;
    notesShown_ = release->notes;
    while (QLayoutItem* item = notesLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (QWidget* w = inner->widget()) w->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    auto* heading = new QLabel(QStringLiteral("바뀐 점"), notes_);
    QFont font = Theme::font(Theme::TextStyle::subheadline);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    notesLayout_->addWidget(heading);
    for (const std::string& note : release->notes) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* bullet = secondary(QStringLiteral("•"), notes_);
        bullet->setAlignment(Qt::AlignTop);
        row->addWidget(bullet);
        auto* line = new QLabel(text(note), notes_);
        line->setObjectName(QStringLiteral("updateNote"));
        line->setWordWrap(true);
        row->addWidget(line, 1);
        notesLayout_->addLayout(row);
    }
}

void CaptureUpdateWindow::refresh() {
    const auto& phase = updater_.phase();
    const Kind kind = phase.kind;
    title_->setText(title());
    subtitle_->setText(subtitle());
    const bool offered = (kind == Kind::available || kind == Kind::downloading || kind == Kind::installing) &&
                         phase.release;
    if (offered) fillNotes();
    notes_->setVisible(offered);
    const bool spinning = kind == Kind::idle || kind == Kind::checking ||
                          (offered && (kind == Kind::downloading || kind == Kind::installing));
    spinnerRow_->setVisible(spinning);
    spinnerText_->setText(kind == Kind::downloading    ? QStringLiteral("내려받고 확인하는 중…")
                          : kind == Kind::installing ? QStringLiteral("설치하고 다시 여는 중…")
                                                     : QStringLiteral("새 버전이 있는지 보고 있어요…"));
    upToDateRow_->setVisible(kind == Kind::upToDate);
    failure_->setVisible(kind == Kind::failed);
    failure_->setText(text(phase.text));
    failedRow_->setVisible(kind == Kind::failed);
    availableRow_->setVisible(kind == Kind::available && offered);
    availableCaption_->setVisible(kind == Kind::available && offered);
    confirm_->setDefault(kind == Kind::upToDate);
    downloadPage_->setDefault(kind == Kind::failed);
    install_->setDefault(kind == Kind::available);
    QPushButton* focus = kind == Kind::upToDate ? confirm_ : kind == Kind::failed ? downloadPage_
                                                 : kind == Kind::available ? install_ : nullptr;
    if (focus && isVisible()) focus->setFocus();
}

}  // namespace capture::app
