#include "BriskletCapture/Editor/EditorPanels/StampPicker.h"

#include <cmath>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "BriskletCapture/Editor/Rendering/EditorAnnotationDrawing.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Editor/PropertyBarLayout.h"
#include "CaptureCore/Editor/StampCatalog.h"
#include "CaptureCore/Shared/Settings/RawEnum.h"
#include "Platform/Qt/QtImage.h"

namespace capture::app {

namespace {

constexpr const char* kKindProperty = "stampKind";
constexpr const char* kValueProperty = "stampValue";

QString text(const std::string& s) { return QString::fromStdString(s); }

// The preview of a stamp in a 34 × 30 tile.
QPixmap preview(const StampChoice& choice, EditorAssets& assets, qreal dpr) {
    QPixmap pixmap(QSize(34, 30) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, 34, 30);
    switch (choice.kind) {
    case StampKind::badge: {
        QFont font = Theme::systemFont(10, QFont::Bold);
        const QString label = text(choice.value);
        // One line, shrinking down to 0.6 of its size to fit; what still does not fit is cut.
        const double room = box.width() - 6;
        const double natural = QFontMetricsF(font).horizontalAdvance(label);
        if (natural > room) {
            QFont smaller = font;
            smaller.setPixelSize(std::max(6, int(std::floor(10 * std::max(0.6, room / natural)))));
            font = smaller;
        }
        const QFontMetricsF metrics(font);
        const double w = std::min(box.width(), metrics.horizontalAdvance(label) + 6);
        const QRectF pill(box.center().x() - w / 2, box.center().y() - 10, w, 20);
        QPainterPath path;
        path.addRoundedRect(pill, 5, 5);
        p.fillPath(path, Theme::accent());
        p.setClipPath(path);
        p.setPen(Qt::white);
        p.setFont(font);
        p.drawText(pill.adjusted(3, 0, -3, 0), Qt::AlignCenter, label);
        break;
    }
    case StampKind::symbol: {
        const QImage symbol = EditorAnnotationDrawing::symbolImage(choice.value, RGBA::accent, 18 * dpr);
        if (!symbol.isNull()) {
            p.drawImage(QRectF(box.center().x() - 9, box.center().y() - 9, 18, 18), symbol);
        } else {
            SymbolIcons::drawFallback(p, choice.value, QRectF(box.center().x() - 8, box.center().y() - 8, 16, 16),
                                      Theme::accent());
        }
        break;
    }
    case StampKind::emoji: {
        QFont font = Theme::systemFont(20);
        font.setFamilies({QStringLiteral("Noto Color Emoji"), font.family()});
        p.setFont(font);
        p.drawText(box, Qt::AlignCenter, text(choice.value));
        break;
    }
    case StampKind::image: {
        const Image picture = assets.stampImage(choice.value);
        if (picture.isNull()) {
            p.drawPixmap(QRectF(box.center().x() - 9, box.center().y() - 9, 18, 18),
                         SymbolIcons::pixmap("photo", 18, Theme::secondary(), dpr), QRectF());
            break;
        }
        const QImage image = platform::toQImage(picture);
        const QSizeF fitted = QSizeF(image.width(), image.height()).scaled(26, 26, Qt::KeepAspectRatio);
        p.drawImage(QRectF(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                           fitted.width(), fitted.height()),
                    image);
        break;
    }
    }
    return pixmap;
}

}  // namespace

StampPicker::StampPicker(std::shared_ptr<EditorModel> model, std::function<void()> done, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), done_(std::move(done)) {
    setFixedWidth(330);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    const EditorPreferences& prefs = model_->prefs();
    if (!prefs.recentStamps.empty()) fill(addSection(QStringLiteral("최근")), prefs.recentStamps);
    std::vector<StampChoice> badges, symbols;
    for (const char* b : StampCatalog::badges) badges.push_back({StampKind::badge, b});
    for (const char* s : StampCatalog::symbols) symbols.push_back({StampKind::symbol, s});
    fill(addSection(QStringLiteral("글자")), badges);
    fill(addSection(QString::fromUtf8(PropertyBar::kSymbolTitle)), symbols);

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("이모지 검색 (예: heart, 하트)"));
    search_->setClearButtonEnabled(true);
    column->addWidget(search_);
    emojiSection_ = &addSection(QStringLiteral("이모지"));
    searchChanged();
    connect(search_, &QLineEdit::textChanged, this, &StampPicker::searchChanged);

    imageButton_ = new QPushButton(QStringLiteral("이미지 파일에서…"), this);
    connect(imageButton_, &QPushButton::clicked, this, [this] {
        // The picker closes before the file dialog opens over the window.
        std::shared_ptr<EditorModel> model = model_;
        if (done_) done_();
        model->chooseStampImage();
    });
    column->addWidget(imageButton_, 0, Qt::AlignLeft);
}

StampPicker::Section& StampPicker::addSection(const QString& title) {
    auto section = std::make_unique<Section>();
    section->title = title;
    section->box = new QWidget(this);
    auto* v = new QVBoxLayout(section->box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(5);
    auto* label = new QLabel(title, section->box);
    label->setFont(Theme::font(Theme::TextStyle::caption));
    Theme::tint(label, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    v->addWidget(label);
    section->grid = new QGridLayout;
    section->grid->setHorizontalSpacing(4);
    section->grid->setVerticalSpacing(4);
    section->grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    v->addLayout(section->grid);
    // Before the image button, which is added last.
    static_cast<QVBoxLayout*>(layout())->addWidget(section->box);
    sections_.push_back(std::move(section));
    return *sections_.back();
}

void StampPicker::fill(Section& section, const std::vector<StampChoice>& choices) {
    for (QToolButton* t : section.tiles) {
        section.grid->removeWidget(t);
        t->hide();
        t->deleteLater();
    }
    section.tiles.clear();
    int i = 0;
    for (const StampChoice& c : choices) {
        QToolButton* t = tile(c, section.box);
        section.grid->addWidget(t, i / kColumns, i % kColumns);
        section.tiles.push_back(t);
        ++i;
    }
}

QToolButton* StampPicker::tile(const StampChoice& choice, QWidget* parent) {
    auto* t = new QToolButton(parent);
    t->setAutoRaise(true);
    t->setFixedSize(36, 32);
    t->setIconSize(QSize(34, 30));
    t->setIcon(QIcon(preview(choice, model_->assets(), devicePixelRatioF())));
    t->setToolTip(text(choice.value));
    t->setAccessibleName(choice.kind == StampKind::image ? QStringLiteral("이미지 스탬프") : text(choice.value));
    t->setProperty(kKindProperty, QString::fromLatin1(rawValue(choice.kind).data()));
    t->setProperty(kValueProperty, text(choice.value));
    const bool current = model_->stamp() == choice;
    t->setCheckable(true);
    t->setChecked(current);
    const QColor accent = Theme::accent();
    t->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; background: transparent; }"
                                    "QToolButton:checked { background: rgba(%1, %2, %3, 0.18); }"
                                    "QToolButton:hover:!checked { background: rgba(127, 127, 127, 0.12); }")
                         .arg(accent.red())
                         .arg(accent.green())
                         .arg(accent.blue()));
    connect(t, &QToolButton::clicked, this, [this, choice] {
        std::shared_ptr<EditorModel> model = model_;
        std::function<void()> done = done_;
        model->chooseStamp(choice);
        if (done) done();
    });
    return t;
}

void StampPicker::searchChanged() {
    std::vector<StampChoice> found;
    for (const std::string& e : StampCatalog::filteredEmoji(search_->text().toStdString()))
        found.push_back({StampKind::emoji, e});
    fill(*emojiSection_, found);
    // The popup holding the picker follows its height as the emoji grid grows and shrinks.
    if (QWidget* holder = window(); holder != this && holder->isVisible())
        QTimer::singleShot(0, holder, [holder] { holder->adjustSize(); });
}

QStringList StampPicker::sectionTitles() const {
    QStringList out;
    for (const auto& s : sections_) out << s->title;
    return out;
}

std::vector<QToolButton*> StampPicker::tiles(const QString& section) const {
    for (const auto& s : sections_)
        if (s->title == section) return s->tiles;
    return {};
}

StampChoice StampPicker::choiceOf(const QToolButton* tile) {
    const auto kind = fromRawValue<StampKind>(tile->property(kKindProperty).toString().toStdString());
    return StampChoice{kind.value_or(StampKind::badge), tile->property(kValueProperty).toString().toStdString()};
}

}  // namespace capture::app
