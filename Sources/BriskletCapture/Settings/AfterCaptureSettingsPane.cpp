#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "BriskletCapture/Settings/SettingsPanes.h"
#include "BriskletCapture/Settings/SettingsStore.h"
#include "BriskletCapture/Widgets/SettingsCard.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

using namespace SettingsBlocks;
using Action = ToolbarButtonSetting::Action;

namespace {

QString utf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QLabel* secondaryText(const QString& text) {
    auto* label = new QLabel(text);
    Theme::tint(label, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    return label;
}

struct ClipboardChoice {
    const char* id;
    const char* title;
};
constexpr ClipboardChoice kEditorClipboard[] = {
    {"ask", "물어보기"}, {"auto", "자동으로 불러오기"}, {"never", "아무것도 안 함"}};

}  // namespace

QString AfterCaptureSettingsPane::letter(const QString& text) {
    return CaptureSettingsPane::toggleKey(text).value_or(QString());
}

std::vector<Action> AfterCaptureSettingsPane::doubleClickActions() {
    std::vector<Action> out;
    for (Action action : ToolbarButtonSetting::allActions())
        if (action != Action::record && action != Action::gif && action != Action::scroll) out.push_back(action);
    return out;
}

AfterCaptureSettingsPane::AfterCaptureSettingsPane(CaptureSettingsView& view) : view_(view) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    SettingsStore& store = view_.store();

    auto* after = new SettingsCard(QStringLiteral("캡처 직후 자동 동작"));
    auto* gridBox = new QWidget;
    auto* grid = new QGridLayout(gridBox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(8);
    for (const auto& [text, col] : {std::pair{QStringLiteral("스크린샷"), 1}, std::pair{QStringLiteral("녹화·GIF"), 2}}) {
        auto* head = new QLabel(text);
        head->setFont(Theme::font(Theme::TextStyle::headline));
        grid->addWidget(head, 0, col);
    }
    struct GridRow {
        QString title;
        bool CapturePreferences::*screenshot;
        bool CapturePreferences::*recording;  // null: a fixed text
        QString fixed;
    };
    const GridRow rows[] = {
        {QStringLiteral("카드 표시"), &CapturePreferences::showCard, &CapturePreferences::recordingCard, {}},
        {QStringLiteral("클립보드에 복사"), &CapturePreferences::copy, &CapturePreferences::recordingCopy, {}},
        // Recordings are always kept in their folder, so the grid offers no switch for them.
        {QStringLiteral("저장 폴더에 저장"), &CapturePreferences::save, nullptr, QStringLiteral("항상")},
        {QStringLiteral("편집기 열기"), &CapturePreferences::openEditor, nullptr, QStringLiteral("—")},
    };
    int r = 1;
    for (const GridRow& row : rows) {
        grid->addWidget(new QLabel(row.title), r, 0);
        auto cell = [&](bool CapturePreferences::*field, int col, bool recording) {
            auto* box = new QCheckBox;
            box->setAccessibleName(row.title);
            connect(box, &QCheckBox::clicked, this, [&store, field](bool on) {
                store.update([field, on](CapturePreferences& p) { p.*field = on; });
            });
            grid->addWidget(box, r, col, Qt::AlignLeft);
            grid_.emplace_back(row.title, box, field, recording);
        };
        cell(row.screenshot, 1, false);
        if (row.recording) {
            cell(row.recording, 2, true);
        } else {
            QLabel* fixed = secondaryText(row.fixed);
            grid->addWidget(fixed, r, 2);
            gridTexts_.emplace_back(row.title, fixed);
        }
        ++r;
    }
    grid->setColumnStretch(3, 1);
    after->addRow(gridBox);
    after->addRow(caption(QStringLiteral(
        "저장을 끄면 캡처는 앱 폴더에 잠시 보관되고, 카드의 저장 버튼으로 저장 폴더에 옮길 수 있어요.")));
    after->addRow(divider());
    editorClipboard_ = menuControl(QString());
    after->addRow(settingRow(QStringLiteral("편집기를 열 때 클립보드 이미지"), editorClipboard_));
    clipboardContent_ = menuControl(QString());
    after->addRow(settingRow(QStringLiteral("클립보드 내용"), clipboardContent_));
    column->addWidget(after);

    auto* toolbar = new SettingsCard(QStringLiteral("올인원 도구막대"));
    toolbarForArea_ = new QCheckBox(QStringLiteral("영역 캡처 단축키도 도구막대로 열기"));
    connect(toolbarForArea_, &QCheckBox::clicked, this, [&store](bool on) {
        store.update([on](CapturePreferences& p) { p.toolbarForArea = on; });
    });
    toolbar->addRow(toolbarForArea_);
    doubleClick_ = menuControl(QString());
    toolbar->addRow(settingRow(QStringLiteral("선택 영역 더블클릭"), doubleClick_));
    toolbar->addRow(divider());
    auto* list = new QWidget;
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    list_ = new QVBoxLayout(list);
    list_->setContentsMargins(0, 0, 0, 0);
    toolbar->addRow(list);
    auto* restore = new QPushButton(QStringLiteral("도구막대 기본값 복원"));
    restore_ = restore;
    connect(restore, &QPushButton::clicked, this, [&store] {
        store.update([](CapturePreferences& p) { p.toolbarButtons = CapturePreferences::defaultToolbarButtons(); });
    });
    auto* restoreRow = new QWidget;
    auto* restoreLayout = new QHBoxLayout(restoreRow);
    restoreLayout->setContentsMargins(0, 0, 0, 0);
    restoreLayout->addWidget(restore);
    restoreLayout->addStretch(1);
    toolbar->addRow(restoreRow);
    column->addWidget(toolbar);
}

void AfterCaptureSettingsPane::addRow() {
    const size_t index = rows_.size();
    Row row{};
    row.widget = new QWidget;
    row.widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);  // field and arrows at the trailing edge
    auto* layout = new QHBoxLayout(row.widget);
    layout->setContentsMargins(0, 0, 0, 0);
    row.visible = new QCheckBox;
    layout->addWidget(row.visible);
    layout->addStretch(1);
    row.letter = new QLineEdit;
    row.letter->setFixedWidth(34);
    row.letter->setToolTip(QStringLiteral("단축 글자"));
    row.letter->setAlignment(Qt::AlignCenter);
    layout->addWidget(row.letter);
    auto* up = new QToolButton;
    up->setIcon(SymbolIcons::icon("chevron.up"));
    up->setAutoRaise(true);
    up->setToolTip(QStringLiteral("위로"));
    auto* down = new QToolButton;
    down->setIcon(SymbolIcons::icon("chevron.down"));
    down->setAutoRaise(true);
    down->setToolTip(QStringLiteral("아래로"));
    row.up = up;
    row.down = down;
    layout->addWidget(up);
    layout->addWidget(down);
    // Rows are positional: each works on the entry at its place when used.
    connect(row.visible, &QCheckBox::clicked, this, [this, index](bool on) {
        view_.store().update([index, on](CapturePreferences& p) {
            if (index < p.toolbarButtons.size()) p.toolbarButtons[index].visible = on;
        });
    });
    connect(row.letter, &QLineEdit::textEdited, this, [this, index](const QString& text) { setLetter(index, text); });
    connect(up, &QToolButton::clicked, this, [this, index] { move(long(index), -1); });
    connect(down, &QToolButton::clicked, this, [this, index] { move(long(index), 1); });
    list_->addWidget(row.widget);
    rows_.push_back(row);
}

void AfterCaptureSettingsPane::move(long index, long offset) {
    const long target = index + offset;
    SettingsStore& store = view_.store();
    const long count = long(store.preferences().toolbarButtons.size());
    if (index < 0 || index >= count || target < 0 || target >= count) return;
    store.update([index, target](CapturePreferences& p) {
        std::swap(p.toolbarButtons[size_t(index)], p.toolbarButtons[size_t(target)]);
    });
}

void AfterCaptureSettingsPane::setLetter(size_t index, const QString& text) {
    SettingsStore& store = view_.store();
    if (index < store.preferences().toolbarButtons.size()) {
        const std::string chosen = letter(text).toStdString();
        // A letter belongs to one button: the others that had it give it up, each as its own write.
        if (!chosen.empty()) {
            for (size_t i = 0; i < store.preferences().toolbarButtons.size(); ++i)
                if (i != index && store.preferences().toolbarButtons[i].letter == chosen)
                    store.update([i](CapturePreferences& p) { p.toolbarButtons[i].letter.clear(); });
        }
        store.update([index, &chosen](CapturePreferences& p) { p.toolbarButtons[index].letter = chosen; });
    }
    // The field shows the stored letter, also when the typed text changed nothing.
    reload();
}

QCheckBox* AfterCaptureSettingsPane::gridToggle(const QString& row, bool recording) const {
    for (const auto& [title, box, field, isRecording] : grid_)
        if (title == row && isRecording == recording) return box;
    return nullptr;
}

QLabel* AfterCaptureSettingsPane::gridText(const QString& row) const {
    for (const auto& [title, label] : gridTexts_)
        if (title == row) return label;
    return nullptr;
}

void AfterCaptureSettingsPane::reload() {
    const CapturePreferences& prefs = view_.store().preferences();
    SettingsStore* store = &view_.store();
    for (const auto& [title, box, field, recording] : grid_) {
        const QSignalBlocker block(box);
        box->setChecked(prefs.*field);
    }

    QString clipboardLabel = QStringLiteral("물어보기");
    std::vector<std::pair<QString, std::function<void()>>> items;
    for (const ClipboardChoice& choice : kEditorClipboard) {
        const bool current = prefs.editorClipboard == choice.id;
        if (current) clipboardLabel = QString::fromUtf8(choice.title);
        const std::string id = choice.id;
        items.emplace_back(checked(QString::fromUtf8(choice.title), current), [store, id] {
            store->update([&id](CapturePreferences& p) { p.editorClipboard = id; });
        });
    }
    editorClipboard_->setText(clipboardLabel);
    editorClipboard_->setItems(items);

    const bool withFile = prefs.copyFileAlongsideImage;
    clipboardContent_->setText(withFile ? QStringLiteral("이미지와 파일") : QStringLiteral("이미지만"));
    clipboardContent_->setItems({{checked(QStringLiteral("이미지와 파일"), withFile),
                                  [store] { store->update([](CapturePreferences& p) { p.copyFileAlongsideImage = true; }); }},
                                 {checked(QStringLiteral("이미지만"), !withFile),
                                  [store] { store->update([](CapturePreferences& p) { p.copyFileAlongsideImage = false; }); }}});

    {
        const QSignalBlocker block(toolbarForArea_);
        toolbarForArea_->setChecked(prefs.toolbarForArea);
    }
    doubleClick_->setText(prefs.toolbarDoubleClick ? utf8(ToolbarButtonSetting::title(*prefs.toolbarDoubleClick))
                                                   : QStringLiteral("없음"));
    items.clear();
    items.emplace_back(checked(QStringLiteral("없음"), !prefs.toolbarDoubleClick), [store] {
        store->update([](CapturePreferences& p) { p.toolbarDoubleClick.reset(); });
    });
    for (Action action : doubleClickActions())
        items.emplace_back(checked(utf8(ToolbarButtonSetting::title(action)), prefs.toolbarDoubleClick == action),
                           [store, action] { store->update([action](CapturePreferences& p) { p.toolbarDoubleClick = action; }); });
    doubleClick_->setItems(items);

    const std::vector<ToolbarButtonSetting>& buttons = prefs.toolbarButtons;
    while (rows_.size() < buttons.size()) addRow();
    for (size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        row.widget->setVisible(i < buttons.size());
        if (i >= buttons.size()) continue;
        const ToolbarButtonSetting& button = buttons[i];
        {
            const QSignalBlocker block(row.visible);
            row.visible->setText(utf8(ToolbarButtonSetting::title(button.action)));
            row.visible->setIcon(SymbolIcons::icon(ToolbarButtonSetting::symbol(button.action)));
            row.visible->setChecked(button.visible);
        }
        const QString letterText = QString::fromStdString(button.letter);
        if (row.letter->text() != letterText) row.letter->setText(letterText);
        row.up->setEnabled(i > 0);
        row.down->setEnabled(i + 1 < buttons.size());
    }
}

}  // namespace capture::app
