#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "BriskletCapture/Services/AlertPresenter.h"
#include "BriskletCapture/Services/QtAlertPresenter.h"
#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Sharing/PersonalStorage.h"
#include "BriskletCapture/Widgets/SettingsCard.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Shared/Diagnostics.h"

namespace capture::app {

namespace {

// The form's own words for a failure: the storage's Korean text, or a generic line for anything
// that carries none (a failure never leaves the line empty).
QString describe(const std::exception_ptr& error) {
    return QString::fromStdString(exceptionText(error, "저장소와 접근 키를 확인해 주세요."));
}

QLineEdit* field(const QString& placeholder, bool secret) {
    auto* edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(!secret);
    if (secret) {
        edit->setEchoMode(QLineEdit::Password);
        // Keys typed here are not offered to other programs as a text to drag or complete.
        edit->setDragEnabled(false);
        edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    }
    edit->setMinimumWidth(320);
    return edit;
}

// A picker at its own width after its label.
QWidget* labelled(const QString& label, QWidget* control) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(label));
    layout->addWidget(control);
    layout->addStretch(1);
    return row;
}

}  // namespace

const std::vector<std::pair<QString, int64_t>>& StorageSettingsPane::validityChoices() {
    static const std::vector<std::pair<QString, int64_t>> choices = {
        {QStringLiteral("1시간"), 3600}, {QStringLiteral("24시간"), 86400}, {QStringLiteral("7일"), 604800}};
    return choices;
}

StorageSettingsPane::StorageSettingsPane(std::shared_ptr<PersonalStorage> storage,
                                         std::shared_ptr<AlertPresenter> alerts)
    : storage_(std::move(storage)), alerts_(std::move(alerts)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* card = new SettingsCard(
        QStringLiteral("내 버킷"),
        QStringLiteral("공유할 파일을 직접 선택하면 연결한 버킷으로 올려요. 생성한 링크는 만료될 때까지 열 수 있어요."));
    card->body()->setSpacing(14);

    std::vector<QString> providers;
    for (StorageProvider provider : allCases<StorageProvider>())
        providers.push_back(QString::fromUtf8(std::string(title(provider)).c_str()));
    provider_ = new SettingsBlocks::Segmented(providers);
    provider_->chosen = [this](int index) {
        draft_.provider = allCases<StorageProvider>()[size_t(index)];
        showState();
    };
    card->addRow(labelled(QStringLiteral("저장소"), provider_));

    region_ = field(QStringLiteral("AWS 리전 (예: us-east-1)"), false);
    account_ = field(QStringLiteral("Cloudflare 계정 ID"), false);
    bucket_ = field(QStringLiteral("버킷 이름"), false);
    keyID_ = field(QStringLiteral("접근 키 ID"), true);
    key_ = field(QStringLiteral("비밀 접근 키"), true);
    // Switching the provider keeps what was typed in the other field: each field writes its own.
    connect(region_, &QLineEdit::textEdited, this, [this](const QString& text) { draft_.region = text.toStdString(); });
    connect(account_, &QLineEdit::textEdited, this,
            [this](const QString& text) { draft_.account = text.toStdString(); });
    connect(bucket_, &QLineEdit::textEdited, this, [this](const QString& text) { draft_.bucket = text.toStdString(); });
    for (QLineEdit* edit : {region_, account_, bucket_, keyID_, key_}) card->addRow(edit);

    std::vector<QString> validities;
    for (const auto& [label, seconds] : validityChoices()) validities.push_back(label);
    validity_ = new SettingsBlocks::Segmented(validities);
    validity_->chosen = [this](int index) {
        draft_.validity = validityChoices()[size_t(index)].second;
        showState();
    };
    card->addRow(labelled(QStringLiteral("링크 만료"), validity_));

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    auto* saveButton = new QPushButton(QStringLiteral("설정 저장"));
    saveButton->setDefault(true);
    save_ = saveButton;
    disconnect_ = new QPushButton(QStringLiteral("연결 해제…"));
    buttonRow->addWidget(save_);
    buttonRow->addWidget(disconnect_);
    buttonRow->addStretch(1);
    card->addRow(buttons);
    connect(save_, &QAbstractButton::clicked, this, [this] { save(); });
    connect(disconnect_, &QAbstractButton::clicked, this, [this] { disconnectStorage(); });

    message_ = new QLabel;
    message_->setFont(Theme::font(Theme::TextStyle::caption));
    message_->setWordWrap(true);
    // The storage's answers can hold server text: never read as markup.
    message_->setTextFormat(Qt::PlainText);
    Theme::tint(message_, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    message_->hide();
    card->addRow(message_);
    column->addWidget(card);

    connect(storage_.get(), &PersonalStorage::changed, this, [this] { showState(); });
}

void StorageSettingsPane::reload() {
    draft_ = storage_->settings();
    region_->setText(QString::fromStdString(draft_.region));
    account_->setText(QString::fromStdString(draft_.account));
    bucket_->setText(QString::fromStdString(draft_.bucket));
    showState();
}

void StorageSettingsPane::showState() {
    provider_->setCurrent(draft_.provider == StorageProvider::s3 ? 1 : 0);
    region_->setVisible(draft_.provider == StorageProvider::s3);
    account_->setVisible(draft_.provider == StorageProvider::r2);
    int validity = -1;
    for (size_t i = 0; i < validityChoices().size(); ++i)
        if (validityChoices()[i].second == draft_.validity) validity = int(i);
    validity_->setCurrent(validity);
    const bool idle = !storage_->busy() && !storage_->working();
    save_->setEnabled(idle);
    disconnect_->setEnabled(idle);
    disconnect_->setVisible(storage_->available());
}

void StorageSettingsPane::showMessage(const QString& text) {
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
}

void StorageSettingsPane::save() {
    const StorageSettings settings = draft_.typedIn();
    const std::optional<StorageCredentials> keys =
        StorageCredentials::typedIn(keyID_->text().toStdString(), key_->text().toStdString());
    QPointer<StorageSettingsPane> self(this);
    storage_->save(settings, keys, [self, settings](std::exception_ptr error) {
        if (!self) return;
        if (error) {
            self->showMessage(describe(error));
            return;
        }
        self->draft_ = settings;
        self->region_->setText(QString::fromStdString(settings.region));
        self->account_->setText(QString::fromStdString(settings.account));
        self->bucket_->setText(QString::fromStdString(settings.bucket));
        self->keyID_->clear();
        self->key_->clear();
        self->showState();
        self->showMessage(QStringLiteral("저장소 설정과 데스크톱 키링에 키를 저장했어요."));
    });
}

void StorageSettingsPane::disconnectStorage() {
    QtAlertPresenter fallback;
    std::shared_ptr<AlertPresenter> alerts = alerts_;
    QPointer<StorageSettingsPane> self(this);
    const Alert alert{"저장소 연결을 해제할까요?",
                      "이 컴퓨터에 저장한 접근 키를 모두 지웁니다. 이미 올린 파일과 링크는 저장소에 남아요.",
                      {"연결 해제", "취소"}};
    // The alert runs its own event loop: the pane may be gone when it answers.
    const size_t answer = alerts ? alerts->runModal(alert) : fallback.runModal(alert);
    if (!self || answer != 0) return;
    storage_->disconnect([self](std::exception_ptr error) {
        if (!self) return;
        if (error) {
            self->showMessage(describe(error));
            return;
        }
        self->reload();
        self->showMessage(QStringLiteral("이 컴퓨터에서 접근 키를 지웠어요."));
    });
}

}  // namespace capture::app
