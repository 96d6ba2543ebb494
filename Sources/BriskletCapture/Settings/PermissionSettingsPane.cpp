#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Shell/OnboardingView.h"
#include "BriskletCapture/Shell/PermissionRow.h"
#include "BriskletCapture/Widgets/SettingsCard.h"
#include "BriskletCapture/Widgets/SymbolLabel.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

using namespace SettingsBlocks;
using ScreenCase = Permissions::ScreenState::Case;

PermissionSettingsPane::PermissionSettingsPane(CaptureSettingsView& view) : view_(view) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* card = new SettingsCard;
    auto add = [&](const char* title, const QString& detail, bool required) {
        auto* row = new PermissionRow(QString::fromUtf8(title), detail, required);
        rows_.push_back(row);
        card->addRow(row);
        return row;
    };
    add("화면 기록", QStringLiteral("모든 캡처·녹화·스크롤 캡처·돋보기"), true);
    identity_ = new QWidget;
    auto* identity = new QVBoxLayout(identity_);
    identity->setContentsMargins(0, 0, 0, 0);
    identity->setSpacing(4);
    identity->addWidget(new SymbolLabel("exclamationmark.triangle",
                                        QStringLiteral("권한은 켜져 있지만 이 프로그램을 확인하지 못해요."),
                                        Theme::font(Theme::TextStyle::body), Theme::orange()));
    identityMessage_ = caption(QString(), false);
    identity->addWidget(identityMessage_);
    identity->addWidget(caption(QStringLiteral("설치된 프로그램을 실행했는지 확인하고 다시 실행해 보세요.")));
    card->addRow(identity_);
    card->addRow(divider());
    add("저장 폴더", QString(), true);
    card->addRow(divider());
    add("마이크", QStringLiteral("녹화에 목소리 넣기"), false);
    card->addRow(divider());
    add("카메라", QStringLiteral("녹화에 카메라 화면 넣기"), false);
    card->addRow(divider());
    add("손쉬운 사용", QStringLiteral("녹화 중 키 입력 표시 및 버튼·메뉴 세부 요소 감지"), false);
    card->addRow(divider());
    add("알림", QStringLiteral("글자 인식 결과와 안내"), false);
    column->addWidget(card);
    column->addWidget(caption(QStringLiteral("허용한 뒤에도 '허용 필요'로 보이면 앱을 다시 실행해 주세요.")));
}

void PermissionSettingsPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    probe();
}

void PermissionSettingsPane::probe() {
    const auto& folder = view_.services().captureFolder;
    folderOK_ = folder && folder->usable(view_.store().preferences().folder);
    reload();
    // The sound server and the accessibility bus may take a moment to answer: off the main thread
    // when there is a worker, one read at a time.
    if (probing_) return;
    probing_ = true;
    QPointer<PermissionSettingsPane> self(this);
    Permissions* permissions = &view_.permissions();
    auto read = [self, permissions] {
        const auto microphone = permissions->mediaStatus(platform::MediaKind::audio).status;
        const auto camera = permissions->mediaStatus(platform::MediaKind::video).status;
        const bool accessibility = permissions->accessibilityTrusted();
        auto apply = [self, microphone, camera, accessibility] {
            if (!self) return;
            self->probing_ = false;
            self->microphone_ = microphone;
            self->camera_ = camera;
            self->accessibility_ = accessibility;
            self->reload();
        };
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, apply);  // direct when already on the main thread
    };
    if (view_.services().background)
        view_.services().background->post(read);
    else
        read();
}

void PermissionSettingsPane::reload() {
    QPointer<CaptureSettingsView> view(&view_);
    const Permissions::ScreenState& screen = view_.screen();

    PermissionRow* screenRow = row(Row::screen);
    screenRow->setState(OnboardingView::screenStatusText(screen), screen.kind() == ScreenCase::allowed);
    std::vector<PermissionRow::Action> screenActions;
    if (screen.kind() == ScreenCase::relaunchNeeded)
        screenActions.push_back({QStringLiteral("다시 실행"), [view] {
                                     if (view) view->permissions().relaunch();
                                 }});
    if (screen.kind() == ScreenCase::denied)
        screenActions.push_back({QStringLiteral("허용 요청"), [view] {
                                     if (!view) return;
                                     view->permissions().requestScreenRecording();
                                     if (view) view->refresh();
                                 }});
    screenActions.push_back({QStringLiteral("시스템 설정"), [view] {
                                 if (view) view->permissions().openSettings("ScreenCapture");
                             }});
    screenRow->setActions(std::move(screenActions));
    identity_->setVisible(screen.kind() == ScreenCase::identityProblem);
    identityMessage_->setText(QString::fromStdString(screen.message()));

    PermissionRow* folderRow = row(Row::folder);
    folderRow->setPath(QString::fromStdString(view_.store().preferences().folder.path()));
    folderRow->setState(folderOK_ ? QStringLiteral("사용 가능") : QStringLiteral("쓸 수 없음"), folderOK_);
    folderRow->setActions({{QStringLiteral("변경…"), [view] {
                                if (view && view->services().chooseFolder) view->services().chooseFolder();
                                if (view) view->refresh();
                            }}});

    auto media = [&](Row which, const std::optional<platform::MediaAuthorization>& status, platform::MediaKind kind) {
        PermissionRow* r = row(which);
        r->setState(status ? OnboardingView::mediaStatusText(*status) : QStringLiteral("확인 중"),
                    status == platform::MediaAuthorization::authorized);
        r->setActions({{QStringLiteral("허용 요청"), [view, kind] {
                            if (!view) return;
                            view->permissions().requestMedia(kind, [view](bool) {
                                if (view) view->refresh();
                            });
                        }}});
    };
    media(Row::microphone, microphone_, platform::MediaKind::audio);
    media(Row::camera, camera_, platform::MediaKind::video);

    PermissionRow* access = row(Row::accessibility);
    access->setState(!accessibility_   ? QStringLiteral("확인 중")
                     : *accessibility_ ? QStringLiteral("허용됨")
                                       : QStringLiteral("허용 필요"),
                     accessibility_.value_or(false));
    // Opens the desktop's page itself when it cannot switch the bus on; the row updates when the
    // user comes back to the application.
    access->setActions({{QStringLiteral("허용 요청"), [view] {
                             if (view) view->permissions().requestAccessibility();
                         }}});

    PermissionRow* notify = row(Row::notifications);
    notify->setState(view_.notifications(), view_.notifications() == QStringLiteral("허용됨"));
    notify->setActions({{QStringLiteral("허용 요청"), [view] {
                             if (!view) return;
                             const SettingsServices& s = view->services();
                             const bool available = s.notificationsAvailable ? s.notificationsAvailable()
                                                                             : SystemNotifier::shared().available();
                             if (!available) return view->refresh();
                             auto done = [view](bool) {
                                 if (view) view->refresh();
                             };
                             if (s.requestNotifications)
                                 s.requestNotifications(done);
                             else
                                 SystemNotifier::shared().requestAuthorization(done);
                         }}});
}

}  // namespace capture::app
