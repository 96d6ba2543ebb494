#include "BriskletCapture/Settings/CaptureSettingsView.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "BriskletCapture/Editor/EditorSettingsSection.h"
#include "BriskletCapture/Library/History/HistorySettingsSection.h"
#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "BriskletCapture/Settings/RecordingSettingsPane.h"
#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "BriskletCapture/Widgets/VibrancySidebarBackground.h"

namespace capture::app {

namespace {

const char* const kBuilt[] = {"general", "menubar", "shortcuts", "permissions", "capture", "after", "cards",
                              "editor",  "recording", "ocr",    "history",     "storage"};

bool isBuilt(const std::string& id) {
    for (const char* built : kBuilt)
        if (id == built) return true;
    return false;
}

// Spaces and tabs only: a line break typed into the field is part of the search.
QString trimmed(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

constexpr const char* kSearchFocused = "searchFocused";

// Tells `changed` when the watched widget gains or loses the focus.
class FocusWatch : public QObject {
public:
    FocusWatch(QObject* parent, std::function<void(bool)> changed) : QObject(parent), changed_(std::move(changed)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) changed_(true);
        if (event->type() == QEvent::FocusOut) changed_(false);
        return false;
    }

private:
    std::function<void(bool)> changed_;
};

}  // namespace

const std::vector<PaneItem>& CaptureSettingsView::panes() {
    static const std::vector<PaneItem> table = {
        {"general", "기본", "일반", "gearshape", "로그인 소리 외관 저장 폴더 파일 이름 진단 문제 보고 온보딩 업데이트"},
        {"menubar", "기본", "트레이", "menubar.rectangle", "아이콘 항목 숨기기"},
        {"shortcuts", "기본", "단축키", "keyboard", "충돌"},
        {"permissions", "기본", "권한", "lock.shield", "화면 기록 마이크 카메라 접근성 손쉬운 사용 알림"},
        {"capture", "캡처·편집", "캡처", "camera.viewfinder",
         "형식 커서 그림자 바탕화면 위젯 돋보기 창 감지 타이머 멈춤 배경"},
        {"after", "캡처·편집", "캡처 후", "checklist", "카드 복사 저장 편집기 클립보드 도구막대"},
        {"cards", "캡처·편집", "카드", "rectangle.stack", "자동 닫힘 위치 크기 스와이프 끌기 버튼 고정"},
        {"editor", "캡처·편집", "편집기", "pencil.tip.crop.circle", "도구 자르기 형광펜 프리셋 끌어 놓기"},
        {"recording", "녹화·기록", "녹화", "record.circle", "fps 카메라 마이크 클릭 키 입력"},
        {"ocr", "녹화·기록", "글자 인식", "text.viewfinder", "OCR 알림 링크 언어"},
        {"history", "녹화·기록", "기록", "clock", "보존 기간 패널"},
        {"storage", "연결·저장", "저장소", "externaldrive", "S3 R2 업로드"},
    };
    return table;
}

const std::vector<std::string>& CaptureSettingsView::paneGroups() {
    static const std::vector<std::string> groups = {"기본", "캡처·편집", "녹화·기록", "연결·저장"};
    return groups;
}

const std::vector<PaneItem>& CaptureSettingsView::builtPanes() {
    static const std::vector<PaneItem> built = [] {
        std::vector<PaneItem> out;
        for (const PaneItem& pane : panes())
            if (isBuilt(pane.id)) out.push_back(pane);
        return out;
    }();
    return built;
}

std::vector<PaneItem> CaptureSettingsView::filteredPanes(const QString& search, const std::vector<PaneItem>& from) {
    const QString text = trimmed(search);
    if (text.isEmpty()) return from;
    std::vector<PaneItem> out;
    for (const PaneItem& pane : from) {
        if (QString::fromStdString(pane.title).contains(text, Qt::CaseInsensitive) ||
            QString::fromStdString(pane.keywords).contains(text, Qt::CaseInsensitive))
            out.push_back(pane);
    }
    return out;
}

QString CaptureSettingsView::title(const std::string& pane) {
    for (const PaneItem& item : panes())
        if (item.id == pane) return QString::fromStdString(item.title);
    return QStringLiteral("설정");
}

CaptureSettingsView::CaptureSettingsView(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    if (!services_.login) services_.login = std::make_shared<platform::XdgAutostart>();
    keys_ = services_.shortcuts;
    login_ = services_.login->enabled();
    for (const PaneItem& pane : builtPanes())
        if ((pane.id != "history" || services_.library) && (pane.id != "storage" || services_.storage))
            listed_.push_back(pane);
    // The window holds the height of 540 where the screen has room; the panes scroll.
    setMinimumWidth(760);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildSidebar());

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes to the controls inside, which the area scrolls into view; it is no stop itself.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The area scrolls by itself only for a focus moved inside it, not for one that Tab brings in
    // from the sidebar (or Shift+Tab from the end round to the last control).
    connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget*, QWidget* now) {
        if (now && scroll->widget() && scroll->widget()->isAncestorOf(now)) scroll->ensureWidgetVisible(now);
    });
    auto* detail = new QWidget(scroll);
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    header_ = new QLabel(detail);
    QFont headerFont = Theme::font(Theme::TextStyle::title2);
    headerFont.setBold(true);
    header_->setFont(headerFont);
    column->addWidget(header_);
    // The panes in one column of which only the shown one is visible: a hidden pane asks for no
    // space, where a stacked widget would make every pane as tall as the tallest (its height for
    // a width is the greatest of all its pages').
    stack_ = new QWidget(detail);
    auto* panes = new QVBoxLayout(stack_);
    panes->setContentsMargins(0, 0, 0, 0);
    panes->setSpacing(0);
    column->addWidget(stack_);
    column->addStretch(1);
    scroll->setWidget(detail);
    layout->addWidget(scroll, 1);

    connect(&store(), &SettingsStore::paneChanged, this, [this] { applyPane(); });
    connect(&store(), &SettingsStore::preferencesChanged, this, [this] { updatePanes(); });
    if (GlobalShortcuts* keys = services_.shortcuts) {
        for (auto signal : {&GlobalShortcuts::recordingChanged, &GlobalShortcuts::messageChanged,
                            &GlobalShortcuts::failedChanged, &GlobalShortcuts::overridesChanged})
            connect(keys, signal, this, [this] {
                if (auto* pane = existing<ShortcutSettingsPane>("shortcuts")) pane->reload();
            });
    }
    // A change made elsewhere (the desktop's start-up settings, a device plugged in) shows when
    // the user comes back.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible()) refresh();
    });
    applyPane();
    updatePanes();
}

CaptureSettingsView::~CaptureSettingsView() {
    if (keys_) keys_->end();
}

QWidget* CaptureSettingsView::ensurePane(const std::string& id) const {
    if (auto it = paneWidgets_.find(id); it != paneWidgets_.end()) return it->second;
    auto* self = const_cast<CaptureSettingsView*>(this);
    QWidget* pane = nullptr;
    if (id == "general") pane = new GeneralSettingsPane(*self);
    else if (id == "menubar") pane = new MenuBarSettingsPane(*self);
    else if (id == "shortcuts") pane = new ShortcutSettingsPane(*self);
    else if (id == "permissions") pane = new PermissionSettingsPane(*self);
    else if (id == "capture") pane = new CaptureSettingsPane(*self);
    else if (id == "after") pane = new AfterCaptureSettingsPane(*self);
    else if (id == "cards") pane = new CardSettingsPane(*self);
    else if (id == "editor") pane = new EditorSettingsPane(store().defaults());
    else if (id == "recording") pane = new RecordingSettingsPane(store().defaults(), services_.devices);
    else if (id == "ocr") pane = new OcrSettingsPane(*self);
    else if (id == "history" && services_.library) pane = new HistoryPane(services_);
    else if (id == "storage" && services_.storage) pane = new StorageSettingsPane(services_.storage, services_.alerts);
    if (!pane) return nullptr;
    paneWidgets_[id] = pane;
    // Shown by applyPane.
    pane->hide();
    stack_->layout()->addWidget(pane);
    if (auto* reloading = dynamic_cast<ReloadingPane*>(pane)) reloading->reload();
    return pane;
}

template <class Pane>
Pane* CaptureSettingsView::existing(const char* id) const {
    auto it = paneWidgets_.find(id);
    return it == paneWidgets_.end() ? nullptr : static_cast<Pane*>(it->second);
}

#define BRISKLET_PANE(Type, id)                                         \
    template <>                                                         \
    Type* CaptureSettingsView::pane<Type>() const {                     \
        return static_cast<Type*>(ensurePane(id));                      \
    }
BRISKLET_PANE(GeneralSettingsPane, "general")
BRISKLET_PANE(MenuBarSettingsPane, "menubar")
BRISKLET_PANE(ShortcutSettingsPane, "shortcuts")
BRISKLET_PANE(PermissionSettingsPane, "permissions")
BRISKLET_PANE(CaptureSettingsPane, "capture")
BRISKLET_PANE(AfterCaptureSettingsPane, "after")
BRISKLET_PANE(CardSettingsPane, "cards")
BRISKLET_PANE(OcrSettingsPane, "ocr")
BRISKLET_PANE(StorageSettingsPane, "storage")
BRISKLET_PANE(RecordingSettingsPane, "recording")
#undef BRISKLET_PANE

template <>
EditorSettingsSection* CaptureSettingsView::pane<EditorSettingsSection>() const {
    auto* pane = static_cast<EditorSettingsPane*>(ensurePane("editor"));
    return pane ? pane->section() : nullptr;
}

template <>
HistorySettingsSection* CaptureSettingsView::pane<HistorySettingsSection>() const {
    auto* pane = static_cast<HistoryPane*>(ensurePane("history"));
    return pane ? pane->section() : nullptr;
}

Permissions& CaptureSettingsView::permissions() const {
    return services_.permissions ? *services_.permissions : Permissions::shared();
}

QWidget* CaptureSettingsView::buildSidebar() {
    auto* sidebar = new VibrancySidebarBackground(Material::sidebar, this);
    sidebar->setMinimumWidth(175);
    sidebar->setMaximumWidth(215);
    sidebar->setFixedWidth(190);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    auto* searchRow = new QFrame(sidebar);
    searchRow->setObjectName(QStringLiteral("searchRow"));
    // The field draws no frame of its own, so the row around it shows the ring while it holds
    // the focus.
    auto restyle = [searchRow] {
        QColor wash = Theme::primary(Theme::inheritedPalette(searchRow));
        wash.setAlphaF(0.06);
        const bool focused = searchRow->property(kSearchFocused).toBool();
        const QString ring = focused ? Theme::accent().name() : QStringLiteral("transparent");
        Theme::setStyleSheet(searchRow,
                             QStringLiteral("#searchRow{background:%1;border-radius:7px;border:2px solid %2;}")
                                 .arg(wash.name(QColor::HexArgb), ring));
    };
    Theme::follow(searchRow, restyle);
    auto* row = new QHBoxLayout(searchRow);
    row->setContentsMargins(6, 4, 6, 4);  // inside the 2-point ring: 8 × 6 from the row's edge
    row->setSpacing(6);
    auto* glass = new QLabel(searchRow);
    SymbolIcons::setPixmap(glass, "magnifyingglass", 12, [](const QPalette& p) { return Theme::secondary(p); });
    row->addWidget(glass);
    search_ = new QLineEdit(searchRow);
    search_->setPlaceholderText(QStringLiteral("설정 검색"));
    search_->setFrame(false);
    // The row's wash shows through. A palette rather than a style sheet, which would keep the
    // placeholder in the colour of the look it was polished in.
    Theme::tint(search_, QPalette::Base, [](const QPalette&) { return QColor(Qt::transparent); });
    // The hint in the secondary text colour, which reads at 4.5 : 1 on the wash in both looks.
    Theme::tint(search_, QPalette::PlaceholderText, [](const QPalette& p) { return Theme::secondary(p); });
    row->addWidget(search_, 1);
    auto* clear = new QToolButton(searchRow);
    clear->setIcon(SymbolIcons::icon("xmark.circle.fill"));
    clear->setAutoRaise(true);
    clear->setToolTip(QStringLiteral("검색 지우기"));
    clear->hide();
    clearSearch_ = clear;
    row->addWidget(clear);
    column->addWidget(searchRow);
    column->addSpacing(4);

    search_->installEventFilter(new FocusWatch(search_, [searchRow, restyle](bool focused) {
        searchRow->setProperty(kSearchFocused, focused);
        restyle();
    }));
    connect(search_, &QLineEdit::textChanged, this, [this] { applySearch(); });
    connect(search_, &QLineEdit::returnPressed, this, [this] { selectFirstFiltered(); });
    connect(clear, &QToolButton::clicked, search_, &QLineEdit::clear);

    auto* list = new QWidget(sidebar);
    auto* sections = new QVBoxLayout(list);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(2);
    QFont groupFont = Theme::font(Theme::TextStyle::footnote);
    groupFont.setWeight(QFont::DemiBold);
    for (const std::string& group : paneGroups()) {
        bool any = false;
        for (const PaneItem& pane : listed_) any = any || pane.group == group;
        if (!any) continue;
        if (!groupLabels_.empty()) sections->addSpacing(8);
        auto* label = new QLabel(QString::fromStdString(group), list);
        label->setFont(groupFont);
        label->setContentsMargins(8, 0, 8, 2);
        Theme::tint(label, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
        sections->addWidget(label);
        groupLabels_[group] = label;
        for (const PaneItem& pane : listed_) {
            if (pane.group != group) continue;
            auto* button = new HoverPillButton(QString::fromStdString(pane.title), pane.symbol, list);
            button->setCornerRadius(8);
            button->setDarkSurface(false);
            button->setPadding(QMargins(9, 6, 9, 6));
            button->setFont(Theme::font(Theme::TextStyle::callout));
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            const std::string id = pane.id;
            connect(button, &QAbstractButton::clicked, this, [this, id] { store().setPane(id); });
            sections->addWidget(button);
            buttons_.emplace_back(pane.id, button);
        }
    }
    sections->addStretch(1);
    auto* scroll = new QScrollArea(sidebar);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clear without a style sheet, whose background would become the button colour of every
    // control inside; the scroll view fills what it is given, so the list is cleared after.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(list);
    list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    return sidebar;
}

void CaptureSettingsView::applySearch() {
    clearSearch_->setVisible(!search_->text().isEmpty());
    const std::vector<PaneItem> shown = filteredPanes(search_->text(), listed_);
    auto listed = [&](const std::string& id) {
        for (const PaneItem& pane : shown)
            if (pane.id == id) return true;
        return false;
    };
    for (auto& [id, button] : buttons_) button->setVisible(listed(id));
    for (auto& [group, label] : groupLabels_) {
        bool any = false;
        for (const PaneItem& pane : shown) any = any || pane.group == group;
        label->setVisible(any);
    }
}

void CaptureSettingsView::selectFirstFiltered() {
    const std::vector<PaneItem> shown = filteredPanes(search_->text(), listed_);
    if (!shown.empty()) store().setPane(shown.front().id);
}

std::string CaptureSettingsView::shownPane() const {
    for (const PaneItem& pane : listed_)
        if (pane.id == store().pane()) return pane.id;
    return "general";
}

void CaptureSettingsView::applyPane() {
    const std::string id = store().pane();
    header_->setText(title(id));
    for (auto& [paneId, button] : buttons_) {
        button->setActive(paneId == id);
        QFont font = button->font();
        font.setWeight(paneId == id ? QFont::DemiBold : QFont::Normal);
        button->setFont(font);
    }
    QWidget* shown = ensurePane(shownPane());
    for (auto& [paneId, pane] : paneWidgets_)
        if (pane != shown) pane->hide();
    current_ = shown;
    if (shown) shown->show();
}

void CaptureSettingsView::updatePanes() {
    // Panes not built yet read the values when they are.
    for (auto& [id, widget] : paneWidgets_)
        if (auto* pane = dynamic_cast<ReloadingPane*>(widget)) pane->reload();
}

std::vector<std::pair<std::string, HoverPillButton*>> CaptureSettingsView::visiblePaneButtons() const {
    std::vector<std::pair<std::string, HoverPillButton*>> out;
    for (const auto& [id, button] : buttons_)
        if (!button->isHidden()) out.emplace_back(id, button);
    return out;
}

HoverPillButton* CaptureSettingsView::paneButton(const std::string& id) const {
    for (const auto& [paneId, button] : buttons_)
        if (paneId == id) return button;
    return nullptr;
}

QString CaptureSettingsView::header() const { return header_->text(); }
QWidget* CaptureSettingsView::currentPane() const {
    return current_;
}

void CaptureSettingsView::setLogin(bool enabled) {
    try {
        services_.login->setEnabled(enabled);
        error_.clear();
    } catch (const std::exception& e) {
        error_ = QString::fromUtf8(e.what());
    }
    // The toggle always shows the real state, whatever the call answered.
    login_ = services_.login->enabled();
    if (auto* general = existing<GeneralSettingsPane>("general")) general->reload();
}

void CaptureSettingsView::refresh() {
    login_ = services_.login->enabled();
    if (!screenPending_) {
        screenPending_ = true;
        QPointer<CaptureSettingsView> self(this);
        permissions().screenState([self](Permissions::ScreenState state) {
            if (!self) return;
            self->screenPending_ = false;
            self->screen_ = std::move(state);
            if (auto* pane = self->existing<PermissionSettingsPane>("permissions")) pane->reload();
        });
    }
    readNotifications();
    if (auto* pane = existing<PermissionSettingsPane>("permissions")) pane->probe();
    if (auto* pane = existing<CaptureSettingsPane>("capture")) pane->probeAccessibility();
    updatePanes();
}

void CaptureSettingsView::readNotifications() {
    QPointer<CaptureSettingsView> self(this);
    auto apply = [self](SystemNotifier::AuthorizationStatus status) {
        if (!self) return;
        switch (status) {
            case SystemNotifier::AuthorizationStatus::authorized:
            case SystemNotifier::AuthorizationStatus::provisional:
                self->notifications_ = QStringLiteral("허용됨");
                break;
            case SystemNotifier::AuthorizationStatus::notDetermined:
                self->notifications_ = QStringLiteral("허용 필요");
                break;
            default:
                self->notifications_ = QStringLiteral("꺼짐");
        }
        if (auto* pane = self->existing<PermissionSettingsPane>("permissions")) pane->reload();
    };
    if (services_.notificationStatus)
        services_.notificationStatus(apply);
    else
        SystemNotifier::shared().status(apply);
}

void CaptureSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    refresh();
}

void CaptureSettingsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A recording must not keep the hot keys off after the window has gone.
    if (keys_) keys_->end();
}

}  // namespace capture::app
