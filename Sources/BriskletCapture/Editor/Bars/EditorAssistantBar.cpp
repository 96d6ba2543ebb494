#include "BriskletCapture/Editor/Bars/EditorAssistantBar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace capture::app {

EditorAssistantBar::EditorAssistantBar(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(EditorBarParts::horizontalDivider(this));
    auto* bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 12, 12);
    field_ = new QLineEdit(bar);
    field_->setPlaceholderText(QStringLiteral("편집 요청을 입력하세요"));
    field_->setClearButtonEnabled(false);
    busy_ = new EditorBarParts::BusyIndicator(bar);
    busy_->hide();
    apply_ = new QPushButton(QStringLiteral("적용"), bar);
    close_ = new HoverPillButton(QString(), "xmark", bar);
    close_->setFixedSize(22, 22);
    close_->setPadding(QMargins());
    close_->setCornerRadius(6);
    close_->setToolTip(QStringLiteral("AI 편집 닫기"));
    close_->setAccessibleName(close_->toolTip());
    row->addWidget(field_, 1);
    row->addWidget(busy_);
    row->addWidget(apply_);
    row->addWidget(close_);
    column->addWidget(bar);

    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        updateApply();
        if (onPromptChanged) onPromptChanged(text);
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (onRequest) onRequest();
    });
    connect(apply_, &QPushButton::clicked, this, [this] {
        if (onRequest) onRequest();
    });
    connect(close_, &QAbstractButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    updateApply();
}

void EditorAssistantBar::setAsking(bool asking) {
    asking_ = asking;
    busy_->setVisible(asking);
    updateApply();
}

void EditorAssistantBar::updateApply() {
    // A prompt of spaces only still enables it; the request itself ignores it.
    apply_->setEnabled(!asking_ && !field_->text().isEmpty());
}

}  // namespace capture::app
