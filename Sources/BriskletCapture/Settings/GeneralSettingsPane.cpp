#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include "BriskletCapture/Services/UrlOpener.h"
#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Widgets/SettingsCard.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "BriskletCapture/Widgets/ToggleSwitch.h"
#include "CaptureCore/Files/CaptureImageFormat.h"
#include "CaptureCore/Files/FileNameTemplate.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Date.h"

namespace capture::app {

// MARK: building blocks

namespace SettingsBlocks {

QWidget* settingRow(const QString& title, QWidget* control) {
    auto* row = new QWidget;
    // The control sits at the card's trailing edge.
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new QLabel(title, row));
    layout->addStretch(1);
    layout->addWidget(control);
    return row;
}

MenuControl::MenuControl(QWidget* parent) : QToolButton(parent), menu_(new QMenu(this)) {
    setMenu(menu_);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The chevron follows the label, as the pill's face asks.
    setLayoutDirection(Qt::RightToLeft);
    setIcon(SymbolIcons::icon("chevron.up.chevron.down"));
    setIconSize(QSize(10, 10));
    // The colours come from the parent: the style sheet's own polish rewrites this button's palette.
    Theme::follow(this, [this] {
        const QPalette inherited = Theme::inheritedPalette(this);
        QColor wash = Theme::primary(inherited);
        wash.setAlphaF(0.06);
        Theme::setStyleSheet(
            this, QStringLiteral("QToolButton{padding:4px 10px;border:1px solid %1;border-radius:6px;background:%2;"
                                 "color:%3;}QToolButton::menu-indicator{image:none;width:0;}")
                      .arg(Theme::hairline(inherited).name(QColor::HexArgb), wash.name(QColor::HexArgb),
                           Theme::primary(inherited).name(QColor::HexArgb)));
    });
}

void MenuControl::setItems(const std::vector<std::pair<QString, std::function<void()>>>& items) {
    menu_->clear();
    for (const auto& [title, run] : items) {
        QAction* action = menu_->addAction(title);
        QObject::connect(action, &QAction::triggered, this, [run] { run(); });
    }
}

std::vector<QString> MenuControl::itemTitles() const {
    std::vector<QString> out;
    for (QAction* action : menu_->actions()) out.push_back(action->text());
    return out;
}

void MenuControl::trigger(const QString& title) {
    for (QAction* action : menu_->actions())
        if (action->text() == title) return action->trigger();
}

MenuControl* menuControl(const QString& label) {
    auto* control = new MenuControl;
    control->setText(label);
    return control;
}

QWidget* help(const QString& text) {
    auto* badge = new QLabel;
    SymbolIcons::setPixmap(badge, "info.circle", 13, [](const QPalette& p) { return Theme::secondary(p); });
    badge->setToolTip(text);
    return badge;
}

QLabel* caption(const QString& text, bool secondary) {
    auto* label = new QLabel(text);
    label->setFont(Theme::font(Theme::TextStyle::caption));
    label->setWordWrap(true);
    if (secondary) {
        Theme::tint(label, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    }
    return label;
}

QWidget* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain line draws in the text colour: a separator is a hairline.
    Theme::tint(line, QPalette::WindowText, [](const QPalette& p) { return Theme::hairline(p); });
    return line;
}

QString checked(const QString& title, bool current) { return current ? QStringLiteral("✓ ") + title : title; }

}  // namespace SettingsBlocks

using namespace SettingsBlocks;

namespace {

QLabel* medium(const QString& text) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

void paintOrange(QLabel* label) {
    Theme::tint(label, QPalette::WindowText, [](const QPalette& p) { return Theme::orange(p); });
}

QString appearanceLabel(const std::string& value) {
    if (value == "light") return QStringLiteral("밝게");
    if (value == "dark") return QStringLiteral("어둡게");
    return QStringLiteral("시스템");
}

}  // namespace

// MARK: general pane

GeneralSettingsPane::GeneralSettingsPane(CaptureSettingsView& view) : view_(view) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* behaviour = new SettingsCard(QStringLiteral("동작 및 외관"));
    login_ = new ToggleSwitch(QStringLiteral("로그인할 때 열기"));
    login_->setCheckable(true);
    connect(login_, &QAbstractButton::clicked, this, [this](bool on) { view_.setLogin(on); });
    behaviour->addRow(login_);
    sounds_ = new ToggleSwitch(QStringLiteral("소리 재생"));
    sounds_->setCheckable(true);
    connect(sounds_, &QAbstractButton::clicked, this,
            [this](bool on) { view_.store().update([on](CapturePreferences& p) { p.playSounds = on; }); });
    behaviour->addRow(sounds_);
    appearance_ = menuControl(QStringLiteral("시스템"));
    behaviour->addRow(settingRow(QStringLiteral("외관"), appearance_));
    error_ = caption(QString(), false);
    paintOrange(error_);
    behaviour->addRow(error_);
    column->addWidget(behaviour);

    auto* files = new SettingsCard(QStringLiteral("저장 위치와 파일 이름"));
    auto* folderRow = new QWidget;
    folderRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* folderLayout = new QHBoxLayout(folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    auto* folderText = new QVBoxLayout;
    folderText->setSpacing(3);
    folderText->addWidget(medium(QStringLiteral("저장 폴더")));
    folder_ = caption(QString());
    folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folderText->addWidget(folder_);
    folderLayout->addLayout(folderText, 1);
    auto* reveal = new QPushButton(QStringLiteral("파일 관리자에서 보기"));
    connect(reveal, &QPushButton::clicked, this, [this] {
        const Url folder = view_.store().preferences().folder;
        if (view_.services().revealer) view_.services().revealer->reveal(folder);
    });
    folderLayout->addWidget(reveal);
    auto* change = new QPushButton(QStringLiteral("변경…"));
    connect(change, &QPushButton::clicked, this, [this] {
        if (view_.services().chooseFolder) view_.services().chooseFolder();
    });
    folderLayout->addWidget(change);
    files->addRow(folderRow);
    files->addRow(divider());

    auto* names = new QWidget;
    names->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);  // the preview wraps at the card's width
    auto* nameColumn = new QVBoxLayout(names);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(6);
    auto* ruleRow = new QHBoxLayout;
    ruleRow->addWidget(medium(QStringLiteral("파일 이름 규칙")));
    ruleRow->addWidget(help(QStringLiteral("{date} {time} {ms} {unix} {yyyy} {MM} {dd} {month} {app} {title} {kind} 를 "
                                           "쓸 수 있어요. / 를 넣으면 하위 폴더가 돼요.")));
    ruleRow->addStretch(1);
    nameColumn->addLayout(ruleRow);
    auto* fieldRow = new QHBoxLayout;
    template_ = new QLineEdit;
    template_->setPlaceholderText(QStringLiteral("브리스클릿 캡처 {date} {time}"));
    connect(template_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::string value = text.toStdString();
        view_.store().update([&value](CapturePreferences& p) { p.fileNameTemplate = value; });
    });
    fieldRow->addWidget(template_, 1);
    auto* reset = new QPushButton(QStringLiteral("초기화"));
    connect(reset, &QPushButton::clicked, this,
            [this] { view_.store().update([](CapturePreferences& p) { p.fileNameTemplate.clear(); }); });
    fieldRow->addWidget(reset);
    nameColumn->addLayout(fieldRow);
    preview_ = caption(QString());
    nameColumn->addWidget(preview_);
    files->addRow(names);
    column->addWidget(files);

    auto* updates = new SettingsCard(QStringLiteral("업데이트 및 진단"));
    auto* versionRow = new QWidget;
    versionRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* versionLayout = new QHBoxLayout(versionRow);
    versionLayout->setContentsMargins(0, 0, 0, 0);
    auto* versionText = new QVBoxLayout;
    versionText->setSpacing(2);
    version_ = medium(QStringLiteral("브리스클릿 캡처 ") + QString::fromStdString(view_.services().version));
    versionText->addWidget(version_);
    versionLayout->addLayout(versionText, 1);
    // Without an updater in this build there is nothing to check and nothing to announce.
    if (view_.services().checkUpdates) {
        versionText->addWidget(caption(QStringLiteral("새 버전이 나오면 자동으로 알려드려요.")));
        auto* check = new QPushButton(QStringLiteral("업데이트 확인…"));
        check->setObjectName(QStringLiteral("checkUpdates"));
        connect(check, &QPushButton::clicked, this, [this] {
            if (view_.services().checkUpdates) view_.services().checkUpdates();
        });
        versionLayout->addWidget(check);
    }
    updates->addRow(versionRow);
    updates->addRow(divider());
    auto* diagnosticsRow = new QWidget;
    auto* diagnosticsLayout = new QHBoxLayout(diagnosticsRow);
    diagnosticsLayout->setContentsMargins(0, 0, 0, 0);
    diagnostics_ = new ToggleSwitch(QStringLiteral("진단 로그 남기기"));
    diagnostics_->setCheckable(true);
    connect(diagnostics_, &QAbstractButton::clicked, this,
            [this](bool on) { view_.store().update([on](CapturePreferences& p) { p.diagnostics = on; }); });
    diagnosticsLayout->addWidget(diagnostics_, 1);
    diagnosticsLayout->addWidget(help(QStringLiteral("이 컴퓨터의 ~/.local/state/Brisklet Capture/Logs 에만 남겨요. "
                                                     "화면 내용과 인식한 글자는 남기지 않아요.")));
    updates->addRow(diagnosticsRow);
    days_ = new QSpinBox;
    days_->setRange(1, 30);
    days_->setSingleStep(1);
    days_->setPrefix(QStringLiteral("로그 보관 "));
    days_->setSuffix(QStringLiteral("일"));
    connect(days_, &QSpinBox::valueChanged, this, [this](int days) {
        view_.store().update([days](CapturePreferences& p) { p.diagnosticsDays = days; });
    });
    auto* stepperRow = new QHBoxLayout;
    stepperRow->addWidget(days_);
    stepperRow->addStretch(1);
    auto* stepperBox = new QWidget;
    stepperBox->setLayout(stepperRow);
    stepperRow->setContentsMargins(0, 0, 0, 0);
    updates->addRow(stepperBox);
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(10);
    auto* report = new QPushButton(QStringLiteral("문제 보고 만들기…"));
    connect(report, &QPushButton::clicked, this, [this] {
        if (view_.services().makeReport) view_.services().makeReport();
    });
    auto* logs = new QPushButton(QStringLiteral("로그 폴더 열기"));
    connect(logs, &QPushButton::clicked, this, [this] { openLogsFolder(); });
    auto* onboarding = new QPushButton(QStringLiteral("온보딩 다시 보기"));
    connect(onboarding, &QPushButton::clicked, this, [this] {
        if (view_.services().showOnboarding) view_.services().showOnboarding();
    });
    buttonRow->addWidget(report);
    buttonRow->addWidget(logs);
    buttonRow->addWidget(onboarding);
    buttonRow->addStretch(1);
    updates->addRow(buttons);
    column->addWidget(updates);
}

QString GeneralSettingsPane::previewName() const {
    const CapturePreferences& prefs = view_.store().preferences();
    CaptureImageFormat format = CaptureImageFormat::fromRawValue(prefs.format).value_or(CaptureImageFormat::png);
    if (!format.isAvailable()) format = CaptureImageFormat::png;
    return QString::fromStdString(FileNameTemplate::preview(prefs.fileNameTemplate, FileNameTemplate::Kind::screenshot,
                                                            Date::systemNow(), format.fileExtension(), "ko_KR"));
}

void GeneralSettingsPane::reload() {
    const CapturePreferences& prefs = view_.store().preferences();
    const QSignalBlocker blockLogin(login_), blockSounds(sounds_), blockDiagnostics(diagnostics_), blockDays(days_);
    login_->setChecked(view_.login());
    sounds_->setChecked(prefs.playSounds);
    appearance_->setText(appearanceLabel(prefs.appearance));
    std::vector<std::pair<QString, std::function<void()>>> items;
    for (const char* value : {"system", "light", "dark"}) {
        const std::string v = value;
        items.emplace_back(checked(appearanceLabel(v), prefs.appearance == v),
                           [this, v] { view_.store().update([&v](CapturePreferences& p) { p.appearance = v; }); });
    }
    appearance_->setItems(items);
    error_->setText(view_.error());
    error_->setVisible(!view_.error().isEmpty());
    folder_->setText(QString::fromStdString(prefs.folder.path()));
    const QString templateText = QString::fromStdString(prefs.fileNameTemplate);
    // Rewriting the field while the user types would move the cursor.
    if (template_->text() != templateText) template_->setText(templateText);
    preview_->setText(QStringLiteral("미리보기: ") + previewName());
    diagnostics_->setChecked(prefs.diagnostics);
    days_->setValue(static_cast<int>(std::clamp<int64_t>(prefs.diagnosticsDays, 1, 30)));
    days_->setEnabled(prefs.diagnostics);
}

void GeneralSettingsPane::openLogsFolder() {
    const std::string folder = AppFolders::logs().path();
    (void)QDir().mkpath(QString::fromStdString(folder));  // a failure only leaves less to show
    if (view_.services().openFolder)
        view_.services().openFolder(folder);
    else
        openWithDesktop(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

QAbstractButton* GeneralSettingsPane::button(const QString& text) const {
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

}  // namespace capture::app
