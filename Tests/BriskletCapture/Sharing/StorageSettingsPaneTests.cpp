// The storage pane as a user fills it: what typed text becomes when saved, what the line under
// the buttons says, which buttons are there and when they work.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include "BriskletCapture/Services/AlertPresenter.h"
#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Sharing/PersonalStorage.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Support/FakeSecretStore.h"
#include "Support/TempDir.h"

namespace capture::app {
namespace {

class AnsweringAlerts : public AlertPresenter {
public:
    size_t runModal(const Alert& alert) override {
        shown.push_back(alert);
        return answer;
    }
    size_t answer = 0;
    std::vector<Alert> shown;
};

class PaneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        MainActor::setExecutor(main);
        PersonalStorage::Dependencies deps;
        deps.defaults = &defaults;
        deps.secrets = secrets;
        deps.background = background;
        deps.put = [this](const platform::HttpPutRequest&) {
            putCalls++;
            return 200L;
        };
        storage = PersonalStorage::create(std::move(deps));
        settle();
        pane = std::make_unique<StorageSettingsPane>(storage, alerts);
        pane->reload();
    }
    void TearDown() override {
        pane.reset();
        MainActor::setExecutor(nullptr);
    }
    void settle() {
        while (background->drain() + main->drain() > 0) {
        }
    }
    static void type(QLineEdit* field, const QString& text) {
        field->setText(text);
        emit field->textEdited(text);
    }
    void saveAndSettle() {
        pane->saveButton()->click();
        settle();
    }
    QString message() const { return pane->messageLabel()->isHidden() ? QString() : pane->messageLabel()->text(); }

    test::TempDir dir;
    UserDefaults defaults{dir.path() + "/defaults.json"};
    std::shared_ptr<test::FakeSecretStore> secrets = std::make_shared<test::FakeSecretStore>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<AnsweringAlerts> alerts = std::make_shared<AnsweringAlerts>();
    std::shared_ptr<PersonalStorage> storage;
    std::unique_ptr<StorageSettingsPane> pane;
    int putCalls = 0;
};

TEST_F(PaneFixture, TypedSettingsAreSavedTrimmedAndTheFieldsShowWhatWasSaved) {
    pane->providerPicker()->segments()[1]->click();  // Amazon S3
    EXPECT_FALSE(pane->regionField()->isHidden());
    EXPECT_TRUE(pane->accountField()->isHidden());
    type(pane->regionField(), QStringLiteral(" EU-West-1 "));
    type(pane->bucketField(), QStringLiteral("  my.bucket-1\n"));
    type(pane->keyIDField(), QStringLiteral(" AKID "));
    type(pane->keyField(), QStringLiteral("\tsecret "));
    saveAndSettle();
    EXPECT_EQ(message(), QStringLiteral("저장소 설정과 데스크톱 키링에 키를 저장했어요."));
    EXPECT_EQ(storage->settings().region, "eu-west-1");
    EXPECT_EQ(storage->settings().bucket, "my.bucket-1");
    EXPECT_EQ(pane->regionField()->text(), QStringLiteral("eu-west-1"));
    EXPECT_EQ(pane->bucketField()->text(), QStringLiteral("my.bucket-1"));
    EXPECT_TRUE(pane->keyIDField()->text().isEmpty());
    EXPECT_TRUE(pane->keyField()->text().isEmpty());
    EXPECT_EQ(secrets->items().at({PersonalStorage::kService, "s3:eu-west-1:my.bucket-1"}),
              R"({"accessKeyID":"AKID","secretAccessKey":"secret"})");
    EXPECT_FALSE(pane->disconnectButton()->isHidden());
}

TEST_F(PaneFixture, WhatCannotBeSavedSaysSoAndKeepsWhatWasTyped) {
    struct Case {
        const char* name;
        QString bucket, keyID, key;
    };
    const std::vector<Case> cases = {
        {"a bucket in capitals", "Shots", "AKID", "secret"},
        {"no keys stored or typed", "shots", "", ""},
        {"a key ID of spaces only", "shots", "   ", "secret"},
    };
    type(pane->accountField(), QStringLiteral("0123456789abcdef0123456789abcdef"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type(pane->bucketField(), c.bucket);
        type(pane->keyIDField(), c.keyID);
        type(pane->keyField(), c.key);
        saveAndSettle();
        EXPECT_EQ(message(), QStringLiteral("저장소와 접근 키를 확인해 주세요."));
        EXPECT_EQ(pane->bucketField()->text(), c.bucket);
        EXPECT_EQ(pane->keyIDField()->text(), c.keyID);
        EXPECT_EQ(pane->keyField()->text(), c.key);
        EXPECT_FALSE(storage->available());
        EXPECT_TRUE(pane->disconnectButton()->isHidden());
        EXPECT_TRUE(secrets->items().empty());
    }
}

TEST_F(PaneFixture, SwitchingTheProviderKeepsWhatWasTypedInTheOtherField) {
    type(pane->accountField(), QStringLiteral("acct"));
    pane->providerPicker()->segments()[1]->click();
    type(pane->regionField(), QStringLiteral("ap-northeast-2"));
    pane->providerPicker()->segments()[0]->click();
    EXPECT_EQ(pane->accountField()->text(), QStringLiteral("acct"));
    pane->providerPicker()->segments()[1]->click();
    EXPECT_EQ(pane->regionField()->text(), QStringLiteral("ap-northeast-2"));
}

TEST_F(PaneFixture, DisconnectingAsksFirstThenShowsTheDefaults) {
    type(pane->accountField(), QStringLiteral("0123456789abcdef0123456789abcdef"));
    type(pane->bucketField(), QStringLiteral("shots"));
    type(pane->keyIDField(), QStringLiteral("AKID"));
    type(pane->keyField(), QStringLiteral("secret"));
    pane->validityPicker()->segments()[2]->click();  // 7일
    saveAndSettle();
    ASSERT_TRUE(storage->available());

    alerts->answer = 1;  // 취소
    pane->disconnectButton()->click();
    settle();
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].message, "저장소 연결을 해제할까요?");
    EXPECT_TRUE(storage->available());

    alerts->answer = 0;  // 연결 해제
    pane->disconnectButton()->click();
    settle();
    EXPECT_FALSE(storage->available());
    EXPECT_TRUE(secrets->items().empty());
    EXPECT_EQ(message(), QStringLiteral("이 컴퓨터에서 접근 키를 지웠어요."));
    EXPECT_TRUE(pane->disconnectButton()->isHidden());
    EXPECT_EQ(pane->providerPicker()->current(), 0);
    EXPECT_TRUE(pane->accountField()->text().isEmpty());
    EXPECT_TRUE(pane->bucketField()->text().isEmpty());
    EXPECT_EQ(pane->validityPicker()->current(), 1);  // 24시간
}

TEST_F(PaneFixture, TheButtonsWaitForARunningUploadAndAnOddValidityChoosesNoSegment) {
    StorageSettings odd;
    odd.account = "0123456789abcdef0123456789abcdef";
    odd.bucket = "shots";
    odd.validity = 7200;
    storage->save(odd, StorageCredentials("AKID", "secret"), nullptr);
    settle();
    pane->reload();
    EXPECT_EQ(pane->validityPicker()->current(), -1);

    test::TempDir files;
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    bytes.append(32, '\0');
    const std::string png = files.write("a.png", bytes);
    storage->upload(Url::fileURL(png), nullptr);
    EXPECT_FALSE(pane->saveButton()->isEnabled());
    EXPECT_FALSE(pane->disconnectButton()->isEnabled());
    settle();
    EXPECT_EQ(putCalls, 1);
    EXPECT_TRUE(pane->saveButton()->isEnabled());
    EXPECT_TRUE(pane->disconnectButton()->isEnabled());
}

}  // namespace
}  // namespace capture::app
