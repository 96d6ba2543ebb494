#include "BriskletCapture/Editor/Bars/EditorToolbar.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPalette>

#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

using EditorBarParts::MenuPillButton;
using EditorBarParts::Pill;

namespace {

QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

}  // namespace

EditorToolbar::EditorToolbar(std::shared_ptr<EditorModel> model, std::function<bool()> assistantAvailable,
                             QWidget* parent)
    : QWidget(parent), model_(std::move(model)), assistantAvailable_(std::move(assistantAvailable)) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);

    auto* history = new Pill(2, QMargins(4, 3, 4, 3), this);
    undo_ = iconButton("arrow.uturn.backward", QStringLiteral("실행 취소 (Ctrl+Z)"), [this] { model_->undo(); });
    redo_ = iconButton("arrow.uturn.forward", QStringLiteral("다시 실행 (Ctrl+Shift+Z)"), [this] { model_->redo(); });
    history->add(undo_);
    history->add(redo_);
    row->addWidget(history);

    auto* tools = new Pill(2, QMargins(5, 3, 5, 3), this);
    for (EditorTool tool : allCases<EditorTool>()) {
        if (tool == EditorTool::rectangle || tool == EditorTool::text || tool == EditorTool::blur)
            tools->add(EditorBarParts::verticalDivider(16, 3, tools));
        auto* button = new HoverPillButton(QString(), std::string(EditorTools::icon(tool)), tools);
        button->setCornerRadius(7);
        button->setFixedSize(28, 26);
        button->setPadding(QMargins());
        button->setFont(Theme::systemFont(13.5, QFont::Medium));
        button->setToolTip(toolHelp(tool));
        button->setAccessibleName(text(EditorTools::title(tool)));
        button->setObjectName(QString::fromUtf8("tool.") + text(rawValue(tool)));
        // Choosing the current tool again runs its change step again (the model's setter does).
        connect(button, &QAbstractButton::clicked, this, [this, tool] {
            model_->setTool(tool);
            refresh();
        });
        tools_[tool] = button;
        tools->add(button);
    }
    row->addWidget(tools);
    row->addStretch(1);
    row->addSpacing(4);

    progress_ = new EditorBarParts::BusyIndicator(this);
    auto* progressHolder = new QWidget(this);
    auto* progressRow = new QHBoxLayout(progressHolder);
    progressRow->setContentsMargins(0, 0, 2, 0);
    progressRow->addWidget(progress_);
    progress_ = progressHolder;
    row->addWidget(progressHolder);

    actions_ = new Pill(3, QMargins(6, 3, 6, 3), this);
    rotate_ = new MenuPillButton(QString(), "crop.rotate", actions_);
    rotate_->setFixedSize(26, 26);
    rotate_->setPadding(QMargins());
    rotate_->setCornerRadius(6);
    rotate_->setToolTip(QStringLiteral("회전 · 뒤집기 · 이미지 넣기"));
    rotate_->setAccessibleName(rotate_->toolTip());
    rotate_->addItem(QStringLiteral("왼쪽으로 90° 회전"), "rotate.left", [this] { model_->rotate(false); });
    rotate_->addItem(QStringLiteral("오른쪽으로 90° 회전"), "rotate.right", [this] { model_->rotate(true); });
    rotate_->menu()->addSeparator();
    rotate_->addItem(QStringLiteral("좌우 뒤집기"), "arrow.left.and.right.righttriangle.left.righttriangle.right",
                     [this] { model_->flip(true); });
    rotate_->addItem(QStringLiteral("상하 뒤집기"), "arrow.up.and.down.righttriangle.up.righttriangle.down",
                     [this] { model_->flip(false); });
    rotate_->menu()->addSeparator();
    rotate_->addItem(QStringLiteral("이미지 레이어 넣기…"), "photo.badge.plus", [this] { model_->chooseImageLayer(); });
    actions_->add(rotate_);

    automatic_ = new MenuPillButton(QString(), "wand.and.stars", actions_);
    automatic_->setFixedSize(26, 26);
    automatic_->setPadding(QMargins());
    automatic_->setCornerRadius(6);
    automatic_->setToolTip(QStringLiteral("자동 도구"));
    automatic_->setAccessibleName(automatic_->toolTip());
    using Target = EditorModel::RedactTarget;
    automatic_->addItem(QStringLiteral("개인 정보 가리기"), "eye.slash", [this] { model_->redact({Target::text}); });
    automatic_->addItem(QStringLiteral("얼굴 가리기"), "face.smiling", [this] { model_->redact({Target::faces}); });
    automatic_->addItem(QStringLiteral("사람 가리기"), "person.fill.viewfinder",
                        [this] { model_->redact({Target::people}); });
    automatic_->menu()->addSeparator();
    automatic_->addItem(QStringLiteral("배경 지우기"), "person.crop.rectangle", [this] { model_->removeBackground(); });
    automatic_->addItem(QStringLiteral("글자 추출"), "text.viewfinder", [this] { model_->extractText(); });
    actions_->add(automatic_);

    assistant_ = iconButton("sparkles", QStringLiteral("AI 편집"), [this] {
        if (showingAssistantChanged) showingAssistantChanged(!showingAssistant_);
    });
    actions_->add(assistant_);

    backdrop_ = new HoverPillButton(QStringLiteral("배경"), "photo.on.rectangle.angled", actions_);
    backdrop_->setFont(Theme::systemFont(11.5, QFont::DemiBold));
    backdrop_->setPadding(QMargins(8, 0, 8, 0));
    backdrop_->setFixedHeight(26);
    backdrop_->setCornerRadius(8);
    backdrop_->setToolTip(QStringLiteral("배경 · 여백 · 그림자 설정"));
    connect(backdrop_, &QAbstractButton::clicked, this, [this] { toggleBackdrop(*model_); });
    actions_->add(backdrop_);

    sidebar_ = iconButton("sidebar.right", QString(), [this] { model_->setShowSidebar(!model_->showSidebar()); });
    actions_->add(sidebar_);
    row->addWidget(actions_);

    observer_ = model_->addObserver([this] { refresh(); });
    refresh();
}

EditorToolbar::~EditorToolbar() {
    model_->removeObserver(observer_);
}

HoverPillButton* EditorToolbar::iconButton(const std::string& symbol, const QString& help,
                                           std::function<void()> action) {
    auto* button = new HoverPillButton(QString(), symbol, this);
    button->setFixedSize(26, 26);
    button->setPadding(QMargins());
    button->setCornerRadius(6);
    button->setToolTip(help);
    button->setAccessibleName(help);
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    return button;
}

QString EditorToolbar::toolHelp(EditorTool tool) {
    return text(EditorTools::title(tool)) + QStringLiteral(" (") + QChar(EditorTools::key(tool)).toUpper() +
           QStringLiteral(")");
}

void EditorToolbar::toggleBackdrop(EditorModel& model) {
    if (model.showSidebar() && model.sidebarTab() == SidebarTab::background) {
        model.setShowSidebar(false);
        return;
    }
    model.setSidebarTab(SidebarTab::background);
    model.setShowSidebar(true);
}

void EditorToolbar::setShowingAssistant(bool showing) {
    if (showingAssistant_ == showing) return;
    showingAssistant_ = showing;
    refresh();
}

void EditorToolbar::refresh() {
    EditorModel& m = *model_;
    undo_->setEnabled(m.canUndo());
    redo_->setEnabled(m.canRedo());
    for (auto& [tool, button] : tools_) {
        const bool current = m.tool() == tool;
        button->setActive(current);
        // The selected state is read out with the title.
        button->setCheckable(true);
        button->setChecked(current);
    }
    const bool processing = m.processing();
    progress_->setVisible(processing);
    automatic_->setEnabled(!processing);
    assistant_->setVisible(assistantAvailable_ && assistantAvailable_());
    assistant_->setActive(showingAssistant_);
    const bool panelOnBackground = m.showSidebar() && m.sidebarTab() == SidebarTab::background;
    backdrop_->setActive(m.doc().backdrop.kind != BackdropKind::none || panelOnBackground);
    sidebar_->setActive(m.showSidebar() && m.sidebarTab() != SidebarTab::background);
    const QString sidebarHelp =
        m.showSidebar() ? QStringLiteral("옆 패널 닫기") : QStringLiteral("옆 패널 (배경·조정·워터마크)");
    sidebar_->setToolTip(sidebarHelp);
    sidebar_->setAccessibleName(sidebarHelp);
}

}  // namespace capture::app
