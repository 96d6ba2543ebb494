#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Widgets/KeycapBadge.h"
#include "BriskletCapture/Widgets/SettingsCard.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/SymbolLabel.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "BriskletCapture/Widgets/ToggleSwitch.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "Platform/Desktop/DesktopShortcutStore.h"

namespace capture::app {

using namespace SettingsBlocks;

namespace {

// The key cap of one command: the badge of the shared style, lit in the accent colour while it
// records.
class KeycapButton : public QAbstractButton {
public:
    void setState(const QString& text, bool recording, bool empty) {
        setText(text);
        recording_ = recording;
        empty_ = empty;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(KeycapBadge::badgeFont());
        return {metrics.horizontalAdvance(text()) + 18, metrics.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (!recording_) {
            KeycapBadge::paint(p, r, text(), false, this);
            return;
        }
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(r, 6, 6);
        QColor fill = Theme::accent();
        fill.setAlphaF(0.15);
        p.fillPath(shape, fill);
        p.setPen(QPen(Theme::accent(), 1));
        p.drawPath(shape);
        p.setFont(KeycapBadge::badgeFont());
        p.drawText(r, Qt::AlignCenter, text());
    }

private:
    bool recording_ = false;
    bool empty_ = false;
};

QString keyText(const Shortcut& shortcut) {
    return QString::fromStdString(KeyCodes::pcLabel(shortcut.key, shortcut.modifiers));
}

}  // namespace

ShortcutSettingsPane::ShortcutSettingsPane(CaptureSettingsView& view) : view_(view) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    GlobalShortcuts* keys = view_.services().shortcuts;

    auto* global = new SettingsCard(QStringLiteral("전역 단축키"));
    use_ = new ToggleSwitch(QStringLiteral("전역 단축키 사용"));
    use_->setCheckable(true);
    connect(use_, &QAbstractButton::clicked, this,
            [this](bool on) { view_.store().update([on](CapturePreferences& p) { p.useShortcuts = on; }); });
    global->addRow(use_);
    message_ = caption(QString(), false);
    Theme::tint(message_, QPalette::WindowText, [](const QPalette&) { return Theme::accent(); });
    global->addRow(message_);
    conflictRow_ = new QWidget;
    auto* conflictLayout = new QHBoxLayout(conflictRow_);
    conflictLayout->setContentsMargins(0, 0, 0, 0);
    conflict_ = new QLabel;
    conflict_->setWordWrap(true);
    Theme::tint(conflict_, QPalette::WindowText, [](const QPalette& p) { return Theme::orange(p); });
    auto* warn = new QLabel;
    SymbolIcons::setPixmap(warn, "exclamationmark.triangle", 14, [](const QPalette& p) { return Theme::orange(p); });
    conflictLayout->addWidget(warn);
    conflictLayout->addWidget(conflict_, 1);
    auto* keyboard = new QPushButton(QStringLiteral("키보드 설정 열기"));
    connect(keyboard, &QPushButton::clicked, this, [this] {
        if (view_.services().openKeyboardSettings) view_.services().openKeyboardSettings();
    });
    conflictLayout->addWidget(keyboard);
    global->addRow(conflictRow_);
    failed_ = caption(QString(), false);
    Theme::tint(failed_, QPalette::WindowText, [](const QPalette& p) { return Theme::orange(p); });
    global->addRow(failed_);
    auto* restoreAll = new QPushButton(QStringLiteral("모두 기본값 복원"));
    restoreAll_ = restoreAll;
    connect(restoreAll, &QPushButton::clicked, this, [this] {
        if (GlobalShortcuts* k = view_.services().shortcuts) k->restore();
    });
    auto* restoreRow = new QWidget;
    auto* restoreLayout = new QHBoxLayout(restoreRow);
    restoreLayout->setContentsMargins(0, 0, 0, 0);
    restoreLayout->addWidget(restoreAll);
    restoreLayout->addStretch(1);
    global->addRow(restoreRow);
    column->addWidget(global);

    if (keys) {
        for (const std::string& group : keys->groups()) {
            auto* card = new SettingsCard;
            auto* header = new QWidget;
            auto* headerLayout = new QHBoxLayout(header);
            headerLayout->setContentsMargins(0, 0, 0, 0);
            auto* name = new QLabel(QString::fromStdString(group));
            name->setFont(Theme::font(Theme::TextStyle::headline));
            headerLayout->addWidget(name);
            headerLayout->addStretch(1);
            auto* restore = new QPushButton(QStringLiteral("기본값"));
            restore->setFont(Theme::font(Theme::TextStyle::callout));
            connect(restore, &QPushButton::clicked, this, [this, group] {
                if (GlobalShortcuts* k = view_.services().shortcuts) k->restore(group);
            });
            headerLayout->addWidget(restore);
            groupButtons_.emplace_back(group, restore);
            card->addRow(header);
            card->addRow(divider());
            for (const GlobalShortcuts::Entry& entry : keys->entries()) {
                if (entry.group != group) continue;
                auto* row = new QWidget;
                auto* layout = new QHBoxLayout(row);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(8);
                layout->addWidget(new QLabel(QString::fromStdString(entry.label)));
                if (entry.sessionOnly) {
                    QLabel* badge = caption(QStringLiteral("녹화 중"));
                    badge->setFont(Theme::font(Theme::TextStyle::footnote));
                    badge->setWordWrap(false);
                    badge->setContentsMargins(5, 1, 5, 1);
                    Theme::follow(badge, [badge] {
                        QColor wash = Theme::primary(Theme::inheritedPalette(badge));
                        wash.setAlphaF(0.07);
                        Theme::setStyleSheet(badge, QStringLiteral("background:%1;border-radius:7px;")
                                                        .arg(wash.name(QColor::HexArgb)));
                    });
                    layout->addWidget(badge);
                }
                layout->addStretch(1);
                auto* cap = new KeycapButton;
                const std::string id = entry.id;
                connect(cap, &QAbstractButton::clicked, this, [this, id] {
                    if (GlobalShortcuts* k = view_.services().shortcuts) k->begin(id);
                });
                layout->addWidget(cap);
                auto* clearButton = new QToolButton;
                clearButton->setIcon(SymbolIcons::icon("xmark.circle.fill"));
                clearButton->setAutoRaise(true);
                clearButton->setToolTip(QStringLiteral("단축키 지우기"));
                connect(clearButton, &QToolButton::clicked, this, [this, id] { clear(id); });
                layout->addWidget(clearButton);
                card->addRow(row);
                entries_.push_back({id, cap, clearButton});
            }
            column->addWidget(card);
        }
    }
    column->addWidget(caption(QStringLiteral("선택 화면의 창 전환 키는 캡처 탭에서, 카드 위 단축키(Ctrl+C·Ctrl+S…)는 "
                                             "카드에 마우스를 올렸을 때만 동작해요.")));
}

void ShortcutSettingsPane::clear(const std::string& id) {
    if (GlobalShortcuts* keys = view_.services().shortcuts) keys->clear(id);
}

void ShortcutSettingsPane::reload() {
    {
        const QSignalBlocker block(use_);
        use_->setChecked(view_.store().preferences().useShortcuts);
    }
    GlobalShortcuts* keys = view_.services().shortcuts;
    if (!keys) {
        message_->hide();
        conflictRow_->hide();
        failed_->hide();
        return;
    }
    message_->setText(QString::fromStdString(keys->message()));
    message_->setVisible(!keys->message().empty());

    // The desktop's screenshot keys are read anew each time: the user may have just changed them.
    std::vector<SystemShortcuts::AppKey> appKeys;
    for (const GlobalShortcuts::RegisteredKey& k : keys->registeredKeys())
        appKeys.push_back({k.keyCode, k.carbonModifiers});
    const auto& readSystem = view_.services().systemShortcuts;
    const std::vector<SystemShortcuts::Hotkey> system = readSystem ? readSystem() : platform::desktopScreenshotKeys();
    QStringList titles;
    for (const SystemShortcuts::Hotkey& hotkey : SystemShortcuts::conflicts(appKeys, system))
        titles << QString::fromStdString(hotkey.title);
    conflict_->setText(QStringLiteral("데스크톱 스크린샷 단축키와 겹쳐요: ") + titles.join(QStringLiteral(", ")));
    conflictRow_->setVisible(!titles.isEmpty());

    QStringList failed;
    for (const std::string& label : keys->failed()) failed << QString::fromStdString(label);
    failed_->setText(QStringLiteral("다른 앱에서 사용 중인 단축키: ") + failed.join(QStringLiteral(", ")));
    failed_->setVisible(!failed.isEmpty());

    for (EntryRow& row : entries_) {
        const bool recording = keys->recording() == row.id;
        const std::optional<Shortcut> shortcut = keys->shortcut(row.id);
        const QString text = recording  ? QStringLiteral("키 조합 입력…")
                             : shortcut ? keyText(*shortcut)
                                        : QStringLiteral("지정…");
        static_cast<KeycapButton*>(row.keycap)->setState(text, recording, !shortcut);
        row.clear->setVisible(shortcut.has_value() && !recording);
    }
}

QString ShortcutSettingsPane::keycapText(const std::string& id) const {
    for (const EntryRow& row : entries_)
        if (row.id == id) return row.keycap->text();
    return {};
}

QAbstractButton* ShortcutSettingsPane::keycap(const std::string& id) const {
    for (const EntryRow& row : entries_)
        if (row.id == id) return row.keycap;
    return nullptr;
}

QAbstractButton* ShortcutSettingsPane::clearButton(const std::string& id) const {
    for (const EntryRow& row : entries_)
        if (row.id == id) return row.clear->isHidden() ? nullptr : row.clear;
    return nullptr;
}

QAbstractButton* ShortcutSettingsPane::groupRestoreButton(const std::string& group) const {
    for (const auto& [name, button] : groupButtons_)
        if (name == group) return button;
    return nullptr;
}

QLabel* ShortcutSettingsPane::conflictLabel() const { return conflictRow_->isHidden() ? nullptr : conflict_; }
QLabel* ShortcutSettingsPane::failedLabel() const { return failed_->isHidden() ? nullptr : failed_; }

}  // namespace capture::app
