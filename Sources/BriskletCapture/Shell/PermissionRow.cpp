#include "BriskletCapture/Shell/PermissionRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

namespace {

constexpr int kSymbolSize = 18;
// A description is never squeezed narrower than this: it wraps onto more lines instead.
constexpr int kNarrowestDetail = 120;

void setSecondary(QWidget* label) {
    Theme::tint(label, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
}

}  // namespace

// The row's detail. A description wraps by words onto as many lines as it needs; a folder path
// stays on one line and gives up its middle, not its end, when the row is too narrow, so both its
// root and its last folder stay in view.
class PermissionRow::Detail : public QWidget {
public:
    explicit Detail(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("permissionDetail"));
        setFont(Theme::font(Theme::TextStyle::caption));
        applyPolicy();
    }
    void setText(const QString& text, bool path) {
        if (text == text_ && path == path_) return;
        text_ = text;
        path_ = path;
        setToolTip(path ? text : QString());
        applyPolicy();
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    QString shownText() const {
        return path_ ? fontMetrics().elidedText(text_, Qt::ElideMiddle, width()) : text_;
    }
    // The whole text on one line; a description narrower than that wraps (heightForWidth).
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
    }
    QSize minimumSizeHint() const override {
        return {path_ ? 0 : std::min(fontMetrics().horizontalAdvance(text_), kNarrowestDetail),
                fontMetrics().height()};
    }
    bool hasHeightForWidth() const override { return !path_; }
    int heightForWidth(int width) const override {
        if (path_ || text_.isEmpty()) return fontMetrics().height();
        return fontMetrics()
            .boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, text_)
            .height();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(Theme::secondary(this));
        if (path_)
            p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
        else
            p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
    }

private:
    void applyPolicy() {
        QSizePolicy policy(path_ ? QSizePolicy::Ignored : QSizePolicy::Preferred,
                           path_ ? QSizePolicy::Fixed : QSizePolicy::Preferred);
        policy.setHeightForWidth(!path_);
        setSizePolicy(policy);
    }

    bool path_ = false;

private:
    QString text_;
};

PermissionRow::PermissionRow(const QString& title, const QString& detail, bool required, QWidget* parent)
    : QWidget(parent), required_(required) {
    // The whole width of a card, so that the status and the buttons sit at its trailing edge.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    symbol_ = new QLabel(this);
    symbol_->setFixedSize(kSymbolSize, kSymbolSize);
    row->addWidget(symbol_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    title_ = new QLabel(required ? title + QStringLiteral(" (필수)") : title, this);
    title_->setFont(Theme::systemFont(13, QFont::Medium));
    title_->setTextFormat(Qt::PlainText);
    detail_ = new Detail(this);
    detail_->setText(detail, false);
    column->addWidget(title_);
    column->addWidget(detail_);
    // The column takes the free width, so the status and buttons stay at the trailing edge.
    row->addLayout(column, 1);

    state_ = new QLabel(this);
    state_->setFont(Theme::font(Theme::TextStyle::caption));
    setSecondary(state_);
    row->addWidget(state_, 0, Qt::AlignVCenter);

    buttonBox_ = new QWidget(this);
    buttonLayout_ = new QHBoxLayout(buttonBox_);
    buttonLayout_->setContentsMargins(0, 0, 0, 0);
    buttonLayout_->setSpacing(6);
    row->addWidget(buttonBox_, 0, Qt::AlignVCenter);

    updateSymbol();
}

void PermissionRow::setDetail(const QString& detail) {
    detail_->setText(detail, false);
}

void PermissionRow::setPath(const QString& path) {
    detail_->setText(path, true);
}

void PermissionRow::setState(const QString& state, bool granted) {
    state_->setText(state);
    if (granted_ != granted) {
        granted_ = granted;
        updateSymbol();
    }
    buttonBox_->setVisible(!granted_ && !buttons_.empty());
}

void PermissionRow::setActions(std::vector<Action> actions) {
    bool sameTitles = actions.size() == actions_.size();
    for (size_t i = 0; sameTitles && i < actions.size(); ++i)
        sameTitles = actions[i].title == actions_[i].title;
    actions_ = std::move(actions);
    if (!sameTitles) {
        // Later, not now: the click that led here may still be running in one of them.
        for (QAbstractButton* button : buttons_) {
            button->hide();
            buttonLayout_->removeWidget(button);
            button->deleteLater();
        }
        buttons_.clear();
        for (size_t i = 0; i < actions_.size(); ++i) {
            auto* button = new QPushButton(actions_[i].title, buttonBox_);
            button->setFont(Theme::font(Theme::TextStyle::callout));
            // The action is looked up when clicked, so a refresh can replace it in place.
            connect(button, &QPushButton::clicked, this, [this, i] {
                if (i < actions_.size() && actions_[i].run) {
                    auto run = actions_[i].run;  // the action may replace the row's actions
                    run();
                }
            });
            buttonLayout_->addWidget(button);
            buttons_.push_back(button);
        }
    }
    buttonBox_->setVisible(!granted_ && !buttons_.empty());
}

QString PermissionRow::title() const {
    return title_->text();
}

QString PermissionRow::detail() const {
    return detail_->text();
}

QString PermissionRow::state() const {
    return state_->text();
}

std::vector<QAbstractButton*> PermissionRow::visibleButtons() const {
    if (granted_) return {};
    return buttons_;
}

QAbstractButton* PermissionRow::button(const QString& title) const {
    for (QAbstractButton* b : visibleButtons())
        if (b->text() == title) return b;
    return nullptr;
}

void PermissionRow::updateSymbol() {
    const bool granted = granted_;
    SymbolIcons::setPixmap(symbol_, granted ? "checkmark.circle.fill" : "circle", kSymbolSize,
                           [granted](const QPalette& p) { return granted ? Theme::accent() : Theme::secondary(p); });
}

}  // namespace capture::app
