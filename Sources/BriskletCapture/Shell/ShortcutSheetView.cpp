#include "BriskletCapture/Shell/ShortcutSheetView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"

namespace capture::app {

namespace {

QFont monospacedBody() {
    QFont font = Theme::font(Theme::TextStyle::body);
    font.setFamilies({QStringLiteral("Noto Sans Mono CJK KR"), QStringLiteral("DejaVu Sans Mono"),
                      QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    return font;
}

QLabel* plain(const std::string& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// A key label on a faint rounded cap.
class Keycap : public QLabel {
public:
    Keycap(const std::string& text, QWidget* parent) : QLabel(QString::fromStdString(text), parent) {
        setTextFormat(Qt::PlainText);
        setFont(monospacedBody());
        setContentsMargins(7, 2, 7, 2);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::primary(this);
        fill.setAlphaF(0.1f);  // the quaternary fill
        QPainterPath cap;
        cap.addRoundedRect(QRectF(rect()), 5, 5);
        p.fillPath(cap, fill);
        p.end();
        QLabel::paintEvent(event);
    }
};

}  // namespace

const std::vector<ShortcutSheetView::Row>& ShortcutSheetView::selectionKeys() {
    using namespace KeyCodes;
    static const std::vector<Row> rows = {
        {"창 선택 전환", "A"},
        {"직전 영역", pcLabel(returnKey, 0)},
        {"영역 이동", pcLabel(space, 0) + " 누른 채 끌기"},
        {"비율 고정", pcModifiers(shift)},
        {"가운데부터", pcModifiers(option)},
        {"돋보기", pcCombination(command, "스크롤")},
        {"색 복사", "C"},
        {"취소", pcLabel(escape, 0)},
    };
    return rows;
}

const std::vector<ShortcutSheetView::Row>& ShortcutSheetView::cardKeys() {
    using namespace KeyCodes;
    // Key codes of C, S, E, P, O, U, Delete and W.
    static const std::vector<Row> rows = {
        {"복사", pcLabel(8, command)},        {"저장", pcLabel(1, command)},
        {"편집", pcLabel(14, command)},       {"고정", pcLabel(35, command)},
        {"용량 줄이기", pcLabel(31, command)}, {"업로드", pcLabel(32, command)},
        {"삭제", pcLabel(deleteKey, command)}, {"닫기", pcLabel(13, command)},
    };
    return rows;
}

std::vector<ShortcutSheetView::Group> ShortcutSheetView::groups(const GlobalShortcuts& shortcuts) {
    std::vector<Group> groups;
    for (const std::string& title : shortcuts.groups()) {
        Group group{title, {}};
        for (const GlobalShortcuts::Entry& entry : shortcuts.entries()) {
            if (entry.group != title) continue;
            if (std::optional<Shortcut> shortcut = shortcuts.shortcut(entry.id))
                group.second.emplace_back(entry.label, shortcut->pcLabel());
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

ShortcutSheetView::ShortcutSheetView(std::vector<Group> groups, QWidget* parent)
    : QWidget(parent), groups_(std::move(groups)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setMinimumSize(460, 360);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(18);

    const QFont body = Theme::font(Theme::TextStyle::body);
    auto section = [&](const std::string& title, const std::vector<Row>& rows, bool keycaps) {
        sections_.push_back(title);
        auto* box = new QVBoxLayout;
        box->setSpacing(6);
        box->addWidget(plain(title, Theme::font(Theme::TextStyle::headline), content));
        for (const auto& [action, keys] : rows) {
            auto* line = new QHBoxLayout;
            line->addWidget(plain(action, body, content));
            line->addStretch(1);
            if (keycaps) {
                line->addWidget(new Keycap(keys, content));
            } else {
                QLabel* label = plain(keys, monospacedBody(), content);
                Theme::tint(label, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
                line->addWidget(label);
            }
            box->addLayout(line);
        }
        column->addLayout(box);
    };
    // A group whose commands all lack keys leaves no trace, not even its title.
    for (const auto& [title, rows] : groups_)
        if (!rows.empty()) section(title, rows, true);
    section(kSelectionTitle, selectionKeys(), false);
    section(kCardTitle, cardKeys(), false);
    column->addStretch(1);
    scroll->setWidget(content);
}

}  // namespace capture::app
