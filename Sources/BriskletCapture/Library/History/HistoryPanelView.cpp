#include "BriskletCapture/Library/History/HistoryPanelView.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "BriskletCapture/Widgets/FocusRing.h"
#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "BriskletCapture/Widgets/Transition.h"
#include "BriskletCapture/Widgets/WindowDragArea.h"
#include "CaptureCore/History/HistoryTextMatch.h"

namespace capture::app {

namespace {

constexpr qreal kRadius = 16;

QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(alpha);
    return c;
}

// A filter pill: accent capsule with white text when chosen, a faint capsule otherwise.
class Pill : public QAbstractButton {
public:
    explicit Pill(const QString& title, QWidget* parent) : QAbstractButton(parent) {
        setText(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        QFont f = Theme::font(Theme::TextStyle::callout);
        f.setWeight(QFont::DemiBold);
        const QFontMetrics m(f);
        return {m.horizontalAdvance(text()) + 22, m.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? Theme::accentFill() : withAlpha(Theme::primary(this), 0.08));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        QFont f = Theme::font(Theme::TextStyle::callout);
        f.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
        p.setFont(f);
        p.setPen(isChecked() ? QColor(Qt::white) : Theme::primary(this));
        p.drawText(r, Qt::AlignCenter, text());
        if (FocusRing::shown(this)) {
            QPainterPath ring;
            const QRectF inside = r.adjusted(1, 1, -1, -1);
            ring.addRoundedRect(inside, inside.height() / 2, inside.height() / 2);
            // On the chosen pill's accent the ring is the text's colour.
            FocusRing::paint(p, ring, isChecked() ? QColor(Qt::white) : Theme::accent());
        }
    }
};

QToolButton* iconButton(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setFixedSize(22, 22);
    b->setIconSize(QSize(12, 12));
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return b;
}

void setIcon(QToolButton* b, std::string_view symbol, const QString& help, bool active) {
    SymbolIcons::setIcon(b, symbol, 12, [active](const QPalette& p) {
        return active ? Theme::accent() : Theme::secondary(p);
    });
    b->setToolTip(help);
    b->setAccessibleName(help);
}

QPushButton* textButton(const QString& title, QWidget* parent) {
    auto* b = new QPushButton(title, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(Theme::font(Theme::TextStyle::body));
    return b;
}

// The search field's rounded, faintly filled background, with the ring of the frameless field
// inside it when the keyboard reached it.
class SearchBox : public QWidget {
public:
    using QWidget::QWidget;
    void watch(QLineEdit* field) {
        field_ = field;
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            update();
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(Theme::primary(this), 0.07));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        if (field_ && FocusRing::shown(field_)) {
            QPainterPath ring;
            ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
            FocusRing::paint(p, ring);
        }
    }

private:
    QLineEdit* field_ = nullptr;
};

// The notice capsule: glass behind the callout text.
// It fades in and out over 0.15 s (ease-out) on the model's clock and scheduler.
class NoticeLabel : public QLabel {
public:
    NoticeLabel(std::shared_ptr<Clock> clock, std::shared_ptr<Scheduler> scheduler, QWidget* parent)
        : QLabel(parent),
          clock_(std::move(clock)),
          fade_(0.15),
          ticker_(
              std::move(scheduler), [this] { return fade_.isRunning(clock_->monotonicNanos()); },
              [this] { step(); }) {}

    void appear(const QString& text) {
        setText(text);
        adjustSize();
        show();
        raise();
        fade_.setTarget(1, clock_->monotonicNanos());
        ticker_.kick(fade_.duration());
        update();
    }
    void disappear() {
        if (isHidden()) return;
        fade_.setTarget(0, clock_->monotonicNanos());
        ticker_.kick(fade_.duration());
        step();
    }
    double opacity() const { return fade_.value(clock_->monotonicNanos()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity());
        paintLiquidGlass(p, GlassShape::capsule(QRectF(rect())), LiquidGlass{}, GlassEnvironment::of(this));
        p.setFont(font());
        p.setPen(Theme::primary(this));
        p.drawText(contentsRect(), Qt::AlignCenter, text());
    }

private:
    void step() {
        if (fade_.target() == 0 && !fade_.isRunning(clock_->monotonicNanos())) {
            hide();
            return;
        }
        update();
    }
    std::shared_ptr<Clock> clock_;
    Transition fade_;
    FrameTicker ticker_;
};

}  // namespace

std::string HistoryPanelView::emptyMessage(bool opening, bool openError, size_t recordCount, bool expanded,
                                           const std::string& appliedQuery, bool enabled) {
    // Not "nothing to show" while years of history may still be on their way.
    if (opening) return "캡처 기록을 불러오는 중…";
    if (openError) return "캡처 기록을 열지 못했어요";
    if (recordCount > 0)
        return expanded && !historySearchText(appliedQuery).empty() ? "검색 결과가 없어요"
                                                                    : "조건에 맞는 캡처가 없어요";
    return enabled ? "표시할 캡처가 없어요" : "기록이 꺼져 있어요";
}

std::string HistoryPanelView::footerText(size_t shown, size_t selected) {
    return selected > 0 ? std::to_string(selected) + "개 선택됨" : std::to_string(shown) + "개";
}

HistoryPanelView::HistoryPanelView(std::shared_ptr<HistoryPanelModel> model,
                                   MediaThumbnail::Services thumbnails, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    buildHeader();
    column->addWidget(header_);
    buildSearchRow();
    column->addWidget(searchRow_);

    content_ = new QStackedWidget(this);
    empty_ = new QWidget(content_);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch();
    auto* clock = new QLabel(empty_);
    SymbolIcons::setPixmap(clock, "clock", 20, [](const QPalette& p) { return Theme::secondary(p); });
    clock->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(clock);
    emptyLabel_ = new QLabel(empty_);
    emptyLabel_->setFont(Theme::font(Theme::TextStyle::callout));
    emptyLabel_->setAlignment(Qt::AlignCenter);
    Theme::tint(emptyLabel_, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    emptyColumn->addWidget(emptyLabel_);
    emptyColumn->addStretch();
    content_->addWidget(empty_);
    cards_ = new HistoryCardArea(model_, std::move(thumbnails), content_);
    content_->addWidget(cards_);
    column->addWidget(content_, 1);

    buildFooter();
    column->addWidget(footer_);

    notice_ = new NoticeLabel(model_->clock(), model_->scheduler(), this);
    QFont noticeFont = Theme::font(Theme::TextStyle::callout);
    noticeFont.setWeight(QFont::Medium);
    notice_->setFont(noticeFont);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setContentsMargins(14, 7, 14, 7);
    notice_->hide();

    new WindowDragArea(this);
    refresh();
}

void HistoryPanelView::buildHeader() {
    header_ = new QWidget(this);
    header_->setFixedHeight(30);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (HistoryKindFilter kind : HistoryKindFilters::allCases()) {
        auto* pill = new Pill(QString::fromUtf8(HistoryKindFilters::title(kind).data(),
                                                qsizetype(HistoryKindFilters::title(kind).size())),
                              header_);
        connect(pill, &QAbstractButton::clicked, this, [this, kind] {
            model_->setKind(kind);
            refresh();
        });
        pills_.push_back(pill);
        row->addWidget(pill);
    }
    row->addSpacing(12);
    row->addStretch(1);
    expand_ = textButton(QStringLiteral("전체 보기"), header_);
    connect(expand_, &QPushButton::clicked, this, [this] { model_->setExpanded(!model_->expanded()); });
    row->addWidget(expand_);
    pin_ = iconButton(header_);
    connect(pin_, &QToolButton::clicked, this, [this] { model_->setPinned(!model_->pinned()); });
    row->addWidget(pin_);
    close_ = iconButton(header_);
    setIcon(close_, "xmark", QStringLiteral("닫기"), false);
    connect(close_, &QToolButton::clicked, this, [this] { model_->close(); });
    row->addWidget(close_);
}

void HistoryPanelView::buildSearchRow() {
    searchRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(searchRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* box = new SearchBox(searchRow_);
    auto* field = new QHBoxLayout(box);
    field->setContentsMargins(9, 6, 9, 6);
    field->setSpacing(6);
    auto* glass = new QLabel(box);
    SymbolIcons::setPixmap(glass, "magnifyingglass", 13, [](const QPalette& p) { return Theme::secondary(p); });
    field->addWidget(glass);
    search_ = new QLineEdit(box);
    search_->setFrame(false);
    search_->setPlaceholderText(QStringLiteral("파일 이름 검색"));
    search_->setAccessibleName(QStringLiteral("파일 이름 검색"));
    box->watch(search_);
    // A palette rather than a style sheet, which would keep the placeholder in the old look.
    Theme::tint(search_, QPalette::Base, [](const QPalette&) { return QColor(Qt::transparent); });
    connect(search_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->setQuery(text.toStdString()); });
    field->addWidget(search_, 1);
    clearSearch_ = iconButton(box);
    setIcon(clearSearch_, "xmark.circle.fill", QStringLiteral("지우기"), false);
    connect(clearSearch_, &QToolButton::clicked, this, [this] { model_->setQuery(""); });
    field->addWidget(clearSearch_);
    row->addWidget(box, 1);

    auto* segments = new QWidget(searchRow_);
    segments->setAccessibleName(QStringLiteral("기간"));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(2);
    auto* group = new QButtonGroup(segments);
    group->setExclusive(true);
    for (HistoryTimeFilter time : HistoryTimeFilters::allCases()) {
        const std::string_view title = HistoryTimeFilters::title(time);
        auto* segment = new Pill(QString::fromUtf8(title.data(), qsizetype(title.size())), segments);
        group->addButton(segment);
        connect(segment, &QAbstractButton::clicked, this, [this, time] { model_->setTime(time); });
        times_.push_back(segment);
        segmentRow->addWidget(segment);
    }
    FocusRing::tabToChosen(group);
    row->addWidget(segments);
}

void HistoryPanelView::buildFooter() {
    footer_ = new QWidget(this);
    footer_->setFixedHeight(22);
    auto* row = new QHBoxLayout(footer_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    count_ = new QLabel(footer_);
    count_->setFont(Theme::font(Theme::TextStyle::callout));
    Theme::tint(count_, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    row->addWidget(count_);
    row->addStretch(1);
    auto selected = [this] {
        std::vector<HistoryRecord> chosen;
        for (const HistoryRecord& record : model_->visibleRecords())
            if (model_->selection().selected.count(record.id())) chosen.push_back(record);
        return chosen;
    };
    removeButton_ = textButton(QStringLiteral("기록에서 제거"), footer_);
    connect(removeButton_, &QPushButton::clicked, this,
            [this, selected] { model_->removeFromHistory(selected()); });
    revealButton_ = textButton(QStringLiteral("파일 관리자에서 보기"), footer_);
    connect(revealButton_, &QPushButton::clicked, this, [this, selected] { model_->reveal(selected()); });
    copyButton_ = textButton(QStringLiteral("복사"), footer_);
    connect(copyButton_, &QPushButton::clicked, this, [this, selected] { model_->copy(selected()); });
    deleteButton_ = textButton(QStringLiteral("삭제"), footer_);
    Theme::tint(deleteButton_, QPalette::ButtonText, [](const QPalette&) { return QColor(255, 59, 48); });
    connect(deleteButton_, &QPushButton::clicked, this,
            [this, selected] { model_->deleteRecords(selected()); });
    for (QPushButton* b : {removeButton_, revealButton_, copyButton_, deleteButton_}) row->addWidget(b);
}

void HistoryPanelView::refresh() {
    const MediaLibrary& library = model_->library();
    const bool expanded = model_->expanded();
    const double scale = library.preferences().panelScale;

    for (size_t i = 0; i < pills_.size(); ++i) {
        const bool chosen = HistoryKindFilters::allCases()[i] == model_->kind();
        pills_[i]->setChecked(chosen);
        pills_[i]->setAccessibleDescription(chosen ? QStringLiteral("선택됨") : QString());
    }
    expand_->setText(expanded ? QStringLiteral("간단히 보기") : QStringLiteral("전체 보기"));
    setIcon(pin_, model_->pinned() ? "pin.fill" : "pin",
            model_->pinned() ? QStringLiteral("고정 풀기") : QStringLiteral("열어 두기"), model_->pinned());

    searchRow_->setVisible(expanded);
    const QString query = QString::fromStdString(model_->query());
    if (search_->text() != query) search_->setText(query);
    clearSearch_->setVisible(!query.isEmpty());
    for (size_t i = 0; i < times_.size(); ++i)
        times_[i]->setChecked(HistoryTimeFilters::allCases()[i] == model_->time());

    // Held for the whole update: the model may make a new list meanwhile.
    const std::shared_ptr<const std::vector<HistoryRecord>> list = model_->visibleList();
    const std::vector<HistoryRecord>& shown = *list;
    if (shown.empty()) {
        emptyLabel_->setText(QString::fromStdString(
            emptyMessage(library.isOpening(), library.openError().has_value(), library.records().size(),
                         expanded, model_->appliedQuery(), library.preferences().enabled)));
        content_->setCurrentWidget(empty_);
        cards_->setRecords(nullptr, expanded ? HistoryCardArea::Mode::grid : HistoryCardArea::Mode::strip, scale);
    } else {
        content_->setCurrentWidget(cards_);
        cards_->setRecords(list, expanded ? HistoryCardArea::Mode::grid : HistoryCardArea::Mode::strip,
                           scale);
        cards_->refreshCards();
    }
    if (model_->selection().focus != focus_) {
        focus_ = model_->selection().focus;
        if (focus_) cards_->reveal(*focus_);
    }

    footer_->setVisible(expanded);
    if (expanded) updateFooter(shown);

    if (model_->notice()) {
        const QString text = QString::fromStdString(*model_->notice());
        if (text != notice_->text() || notice_->isHidden()) {
            static_cast<NoticeLabel*>(notice_)->appear(text);
            placeNotice();
        }
    } else {
        static_cast<NoticeLabel*>(notice_)->disappear();
    }

    const bool solid = library.preferences().panelStyle == HistoryPreferences::PanelStyle::solid;
    if (solid != solid_) {
        solid_ = solid;
        update();
    }
    if (model_->searchFocusRequest() != focusRequest_) {
        focusRequest_ = model_->searchFocusRequest();
        if (expanded) {
            window()->activateWindow();
            search_->setFocus(Qt::OtherFocusReason);
        }
    }
}

void HistoryPanelView::updateFooter(const std::vector<HistoryRecord>& shown) {
    std::vector<HistoryRecord> chosen;
    for (const HistoryRecord& record : shown)
        if (model_->selection().selected.count(record.id())) chosen.push_back(record);
    count_->setText(QString::fromStdString(footerText(shown.size(), chosen.size())));
    const bool allMissing = std::all_of(chosen.begin(), chosen.end(),
                                        [&](const HistoryRecord& r) { return model_->isMissing(r); });
    removeButton_->setVisible(!chosen.empty() && allMissing);
    for (QPushButton* b : {revealButton_, copyButton_, deleteButton_})
        b->setVisible(!chosen.empty() && !allMissing);
}

bool HistoryPanelView::searchFocused() const {
    return search_->hasFocus();
}
QString HistoryPanelView::emptyText() const {
    return content_->currentWidget() == empty_ ? emptyLabel_->text() : QString();
}
QString HistoryPanelView::footerLabel() const {
    return footer_->isVisible() || model_->expanded() ? count_->text() : QString();
}
QAbstractButton* HistoryPanelView::expandButton() const {
    return expand_;
}
QAbstractButton* HistoryPanelView::pinButton() const {
    return pin_;
}
QAbstractButton* HistoryPanelView::closeButton() const {
    return close_;
}
double HistoryPanelView::noticeOpacity() const {
    return notice_->isHidden() ? 0 : static_cast<const NoticeLabel*>(notice_)->opacity();
}

QString HistoryPanelView::noticeText() const {
    return model_->notice() ? notice_->text() : QString();
}

std::vector<QAbstractButton*> HistoryPanelView::footerButtons() const {
    std::vector<QAbstractButton*> shown;
    if (!model_->expanded()) return shown;
    for (QPushButton* b : {removeButton_, revealButton_, copyButton_, deleteButton_})
        if (!b->isHidden()) shown.push_back(b);
    return shown;
}

void HistoryPanelView::placeNotice() {
    const QSize size = notice_->sizeHint();
    notice_->setGeometry((width() - size.width()) / 2, height() - 14 - size.height(), size.width(),
                         size.height());
}

void HistoryPanelView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeNotice();
}

void HistoryPanelView::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    const GlassEnvironment env = GlassEnvironment::of(this);
    const QColor window = palette().color(QPalette::Window), hairline = Theme::hairline(this);
    const QString key = QStringLiteral("%1x%2@%3|%4%5%6|%7|%8")
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(int(solid_))
                            .arg(int(env.dark))
                            .arg(int(env.reduceTransparency))
                            .arg(window.rgba())
                            .arg(hairline.rgba());
    if (key != surfaceKey_ || surface_.isNull()) {
        QPixmap surface(QSize(std::max(1, int(std::ceil(width() * ratio))), std::max(1, int(std::ceil(height() * ratio)))));
        surface.setDevicePixelRatio(ratio);
        surface.fill(Qt::transparent);
        QPainter p(&surface);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        const GlassShape shape = GlassShape::rounded(r, kRadius);
        if (solid_) {
            p.fillPath(shape.path(), window);
            p.setPen(QPen(hairline, 0.75));
            p.setBrush(Qt::NoBrush);
            p.drawPath(shape.path(0.375));
        } else {
            if (env.reduceTransparency) p.fillPath(shape.path(), materialColor(Material::hudWindow, env));
            paintLiquidGlass(p, shape, LiquidGlass{}, env);
        }
        p.end();
        surface_ = std::move(surface);
        surfaceKey_ = key;
    }
    QPainter p(this);
    p.drawPixmap(QPointF(0, 0), surface_);
}

}  // namespace capture::app
