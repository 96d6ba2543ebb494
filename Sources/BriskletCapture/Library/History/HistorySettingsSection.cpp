#include "BriskletCapture/Services/UrlOpener.h"
#include "BriskletCapture/Library/History/HistorySettingsSection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "BriskletCapture/Services/QtAlertPresenter.h"
#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

using namespace SettingsBlocks;

namespace {

QLabel* headline(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(Theme::font(Theme::TextStyle::headline));
    return label;
}

void paintSecondary(QLabel* label) {
    Theme::tint(label, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
}

QWidget* labelled(const QString& title, QWidget* control) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(title, row));
    layout->addWidget(control);
    layout->addStretch(1);
    return row;
}

template <class Value, size_t N>
QComboBox* picker(const std::array<Value, N>& cases, std::string_view (*title)(Value)) {
    auto* box = new QComboBox;
    SettingsBlocks::scrollsPage(box);
    for (Value value : cases) box->addItem(QString::fromUtf8(title(value).data(), qsizetype(title(value).size())));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// A divider with 2 points above and below.
QWidget* paddedDivider() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(divider());
    return box;
}

}  // namespace

QString HistorySettingsSection::retentionText(int64_t days) {
    return days == 0 ? QStringLiteral("보존 기간: 계속 보관") : QStringLiteral("보존 기간: %1일").arg(days);
}

QString HistorySettingsSection::maxCountText(int64_t count) {
    return count == 0 ? QStringLiteral("최대 개수: 제한 없음") : QStringLiteral("최대 개수: %1개").arg(count);
}

QString HistorySettingsSection::panelCardsText(int64_t cards) {
    return QStringLiteral("간단히 보기 카드 %1개").arg(cards);
}

QString HistorySettingsSection::scaleText(double scale) {
    return QString::number(static_cast<long long>(std::round(scale * 100))) + QStringLiteral("%");
}

QString HistorySettingsSection::byteCount(int64_t bytes, const QLocale& locale) {
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

HistorySettingsSection::HistorySettingsSection(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    enabled_ = new QCheckBox(QStringLiteral("캡처 기록 남기기"));
    connect(enabled_, &QCheckBox::clicked, this, [this](bool on) { change([on](HistoryPreferences& p) { p.enabled = on; }); });
    column->addWidget(enabled_);

    retention_ = new Stepper;
    retention_->label = [](long value) { return retentionText(value); };
    retention_->stepped = [this](int steps) {
        change([steps](HistoryPreferences& p) {
            p.retentionDays = HistoryPreferences::retentionRange.clamp(p.retentionDays + steps);
        });
    };
    column->addWidget(retention_, 0, Qt::AlignLeft);

    maxCount_ = new Stepper;
    maxCount_->label = [](long value) { return maxCountText(value); };
    maxCount_->stepped = [this](int steps) {
        change([steps](HistoryPreferences& p) {
            p.maxCount = HistoryPreferences::maxCountRange.clamp(p.maxCount + 50 * steps);
        });
    };
    column->addWidget(maxCount_, 0, Qt::AlignLeft);
    column->addWidget(caption(QStringLiteral("기간이 지나거나 개수를 넘은 기록은 목록에서 지워요. 저장한 파일은 그대로 두고, "
                                             "저장하지 않은 임시 캡처만 함께 지워요.")));
    column->addWidget(paddedDivider());

    column->addWidget(headline(QStringLiteral("기록 패널")));
    floating_ = new QCheckBox(QStringLiteral("다른 창 위에 띄우기"));
    connect(floating_, &QCheckBox::clicked, this,
            [this](bool on) { change([on](HistoryPreferences& p) { p.floatingPanel = on; }); });
    column->addWidget(floating_);
    position_ = picker(HistoryPreferences::allPositions(), &HistoryPreferences::title);
    connect(position_, &QComboBox::activated, this, [this](int index) {
        change([index](HistoryPreferences& p) { p.panelPosition = HistoryPreferences::allPositions()[size_t(index)]; });
    });
    column->addWidget(labelled(QStringLiteral("위치"), position_));
    style_ = picker(HistoryPreferences::allStyles(), &HistoryPreferences::title);
    connect(style_, &QComboBox::activated, this, [this](int index) {
        change([index](HistoryPreferences& p) { p.panelStyle = HistoryPreferences::allStyles()[size_t(index)]; });
    });
    column->addWidget(labelled(QStringLiteral("배경"), style_));
    filter_ = picker(HistoryKindFilters::allCases(), &HistoryKindFilters::title);
    connect(filter_, &QComboBox::activated, this, [this](int index) {
        change([index](HistoryPreferences& p) { p.defaultFilter = HistoryKindFilters::allCases()[size_t(index)]; });
    });
    column->addWidget(labelled(QStringLiteral("처음 보일 종류"), filter_));

    cards_ = new Stepper;
    cards_->label = [](long value) { return panelCardsText(value); };
    cards_->stepped = [this](int steps) {
        change([steps](HistoryPreferences& p) {
            p.panelCards = HistoryPreferences::panelCardRange.clamp(p.panelCards + steps);
        });
    };
    column->addWidget(cards_, 0, Qt::AlignLeft);

    auto* scaleRow = new QWidget;
    auto* scaleLayout = new QHBoxLayout(scaleRow);
    scaleLayout->setContentsMargins(0, 0, 0, 0);
    scaleLayout->setSpacing(10);
    scaleLayout->addWidget(new QLabel(QStringLiteral("크기")));
    // Tenths from 0.8 to 1.4.
    scale_ = new QSlider(Qt::Horizontal);
    scrollsPage(scale_);
    scale_->setRange(0, 6);
    scale_->setPageStep(1);
    scale_->setMaximumWidth(200);
    connect(scale_, &QSlider::valueChanged, this, [this](int step) {
        change([step](HistoryPreferences& p) { p.panelScale = (8 + step) / 10.0; });
    });
    scaleLayout->addWidget(scale_);
    scaleValue_ = new QLabel;
    scaleValue_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    paintSecondary(scaleValue_);
    scaleLayout->addWidget(scaleValue_);
    scaleLayout->addStretch(1);
    column->addWidget(scaleRow);

    openAtLaunch_ = new QCheckBox(QStringLiteral("앱을 실행할 때 기록 패널 열기"));
    connect(openAtLaunch_, &QCheckBox::clicked, this,
            [this](bool on) { change([on](HistoryPreferences& p) { p.openAtLaunch = on; }); });
    column->addWidget(openAtLaunch_);
    column->addWidget(paddedDivider());

    column->addWidget(headline(QStringLiteral("저장 공간")));
    auto* figures = new QWidget;
    auto* figureColumn = new QVBoxLayout(figures);
    figureColumn->setContentsMargins(0, 0, 0, 0);
    figureColumn->setSpacing(3);
    total_ = new QLabel;
    figureColumn->addWidget(total_);
    detail_ = caption(QString());
    figureColumn->addWidget(detail_);
    column->addWidget(figures);

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(10);
    openFolder_ = new QPushButton(QStringLiteral("저장 폴더 열기"));
    connect(openFolder_, &QPushButton::clicked, this, [this] { openFolder(); });
    buttonRow->addWidget(openFolder_);
    clear_ = new QPushButton(QStringLiteral("기록 전체 지우기…"));
    Theme::tint(clear_, QPalette::ButtonText, [](const QPalette&) { return QColor(0xFF, 0x3B, 0x30); });
    connect(clear_, &QPushButton::clicked, this, [this] { confirmClearAll(); });
    buttonRow->addWidget(clear_);
    buttonRow->addStretch(1);
    column->addWidget(buttons);
    messageLabel_ = caption(QString());
    column->addWidget(messageLabel_);

    QPointer<HistorySettingsSection> self(this);
    services_.library->observe([self](MediaLibrary::Published what) {
        if (!self) return;
        if (what == MediaLibrary::Published::preferences) self->reload();
        if (what == MediaLibrary::Published::records) {
            const size_t count = self->services_.library->records().size();
            const bool changed = count != self->recordCount_;
            self->reload();
            if (changed) self->refreshUsage();
        }
    });
    reload();
    showUsage();
    refreshUsage();
}

void HistorySettingsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownBefore_) refreshUsage();  // the first appearance follows the read made on creation
    shownBefore_ = true;
}

void HistorySettingsSection::change(const std::function<void(HistoryPreferences&)>& edit) {
    HistoryPreferences prefs = services_.library->preferences();
    edit(prefs);
    if (prefs == services_.library->preferences()) return;
    services_.library->setPreferences(prefs);
    reload();
}

void HistorySettingsSection::reload() {
    const HistoryPreferences& p = services_.library->preferences();
    recordCount_ = services_.library->records().size();
    const QSignalBlocker blockScale(scale_);
    enabled_->setChecked(p.enabled);
    retention_->showValue(long(p.retentionDays), long(HistoryPreferences::retentionRange.lowerBound),
                     long(HistoryPreferences::retentionRange.upperBound));
    maxCount_->showValue(long(p.maxCount), long(HistoryPreferences::maxCountRange.lowerBound),
                    long(HistoryPreferences::maxCountRange.upperBound));
    floating_->setChecked(p.floatingPanel);
    position_->setCurrentIndex(p.panelPosition == HistoryPreferences::PanelPosition::top ? 0 : 1);
    style_->setCurrentIndex(p.panelStyle == HistoryPreferences::PanelStyle::hud ? 0 : 1);
    for (size_t i = 0; i < HistoryKindFilters::allCases().size(); ++i)
        if (HistoryKindFilters::allCases()[i] == p.defaultFilter) filter_->setCurrentIndex(int(i));
    cards_->showValue(long(p.panelCards), long(HistoryPreferences::panelCardRange.lowerBound),
                 long(HistoryPreferences::panelCardRange.upperBound));
    scale_->setValue(int(std::lround((p.panelScale - 0.8) * 10)));
    scaleValue_->setText(scaleText(p.panelScale));
    openAtLaunch_->setChecked(p.openAtLaunch);
    clear_->setEnabled(recordCount_ > 0);
    messageLabel_->setText(message_);
    messageLabel_->setVisible(!message_.isEmpty());
}

void HistorySettingsSection::showUsage() {
    if (!usage_) {
        total_->setText(QStringLiteral("계산하는 중…"));
        paintSecondary(total_);
        detail_->hide();
        return;
    }
    Theme::tint(total_, QPalette::WindowText, nullptr);
    const MediaLibrary::StorageUsage& u = *usage_;
    total_->setText(QStringLiteral("모두 ") + byteCount(u.thumbnails + u.temporaryCaptures + u.database));
    detail_->setText(QStringLiteral("미리보기 ") + byteCount(u.thumbnails) + QStringLiteral(" · 임시 캡처 ") +
                     byteCount(u.temporaryCaptures) + QStringLiteral(" · 기록 파일 ") + byteCount(u.database));
    detail_->show();
}

void HistorySettingsSection::usageArrived(MediaLibrary::StorageUsage usage) {
    usage_ = usage;
    showUsage();
}

void HistorySettingsSection::refreshUsage() {
    QPointer<HistorySettingsSection> self(this);
    services_.library->storageUsage([self](MediaLibrary::StorageUsage usage) {
        if (self) self->usageArrived(usage);
    });
}

void HistorySettingsSection::confirmClearAll() {
    if (services_.library->records().empty()) return;
    Alert alert;
    alert.message = "기록을 모두 지울까요?";
    alert.informativeText = "목록과 미리보기가 지워져요. 저장한 파일은 그대로 남고, 저장하지 않은 임시 캡처는 함께 지워져요.";
    alert.buttons = {kClearButton, kCancelButton};
    QtAlertPresenter fallback;
    AlertPresenter& alerts = services_.alerts ? *services_.alerts : fallback;
    QPointer<HistorySettingsSection> self(this);
    const size_t answer = alerts.runModal(alert);
    if (!self || answer != 0) return;
    try {
        services_.library->clearAll();
        message_ = QStringLiteral("기록을 모두 지웠어요.");
    } catch (const std::exception& e) {
        message_ = QString::fromUtf8(e.what());
    }
    reload();
    // The files go in the background: read the figures again once they are likely gone.
    auto later = [self] {
        if (self) self->refreshUsage();
    };
    if (services_.scheduler)
        pendingRefresh_ = services_.scheduler->schedule(kRefreshDelay, later);
    else
        QTimer::singleShot(int(kRefreshDelay * 1000), this, later);
}

void HistorySettingsSection::openFolder() {
    const std::string folder = services_.library->databaseURL().deletingLastPathComponent().path();
    (void)QDir().mkpath(QString::fromStdString(folder));  // opening is tried all the same
    if (services_.openFolder)
        services_.openFolder(folder);
    else
        openWithDesktop(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

}  // namespace capture::app
