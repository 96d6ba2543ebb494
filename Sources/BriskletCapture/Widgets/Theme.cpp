#include "BriskletCapture/Widgets/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Platform/X11/PanelWindowHints.h"

namespace capture::app::Theme {

namespace {

std::optional<bool>& translucencyOverride() {
    static std::optional<bool> value;
    return value;
}

QPalette paletteOf(const QWidget* widget) {
    return widget ? widget->palette() : QApplication::palette();
}

const char* const kFollowerName = "brisklet-appearance-follower";

// Thread: main. A child of its widget, filtering the widget's events: it re-applies the tints and
// restyles whenever a new palette reaches the widget (the application's changed, or its parent's).
class AppearanceFollower : public QObject {
public:
    explicit AppearanceFollower(QWidget* widget) : QObject(widget), widget_(widget) {
        setObjectName(QString::fromLatin1(kFollowerName));
        widget->installEventFilter(this);
    }

    static AppearanceFollower* of(QWidget* widget) {
        if (auto* found = widget->findChild<QObject*>(QString::fromLatin1(kFollowerName), Qt::FindDirectChildrenOnly))
            return static_cast<AppearanceFollower*>(found);
        return new AppearanceFollower(widget);
    }

    void setTint(QPalette::ColorRole role, std::function<QColor(const QPalette&)> colour) {
        ownsPalette_ = true;
        for (auto it = tints_.begin(); it != tints_.end(); ++it)
            if (it->first == role) {
                if (colour)
                    it->second = std::move(colour);
                else
                    tints_.erase(it);
                apply();
                return;
            }
        if (colour) tints_.emplace_back(role, std::move(colour));
        apply();
    }
    void addRestyle(std::function<void()> restyle, const char* tag) {
        const std::string name = tag ? tag : "";
        auto it = name.empty() ? restyles_.end()
                               : std::find_if(restyles_.begin(), restyles_.end(),
                                              [&](const auto& r) { return r.first == name; });
        if (it == restyles_.end()) {
            restyles_.emplace_back(name, std::move(restyle));
            it = std::prev(restyles_.end());
        } else {
            it->second = std::move(restyle);
        }
        busy_ = true;
        it->second();
        busy_ = false;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_) {
            switch (event->type()) {
                case QEvent::PaletteChange:
                case QEvent::ApplicationPaletteChange:
                case QEvent::ParentChange:
                    apply();
                    break;
                default:
                    break;
            }
        }
        return false;
    }

private:
    void apply() {
        // Our own setPalette and setStyleSheet send the widget a palette change of their own.
        if (busy_) return;
        busy_ = true;
        if (ownsPalette_) {
            const QPalette inherited = inheritedPalette(widget_);
            // A fresh palette resolves every other role from the parent, so nothing else is pinned
            // to the look it had when it was copied.
            QPalette own;
            for (const auto& [role, colour] : tints_) {
                const QColor c = colour(inherited);
                own.setColor(role, c);
                // A tinted text still dims with its control: disabled, it is as far below the tint
                // as the scheme's disabled text is below its text.
                if (role == QPalette::WindowText || role == QPalette::Text || role == QPalette::ButtonText) {
                    QColor dimmed = c;
                    dimmed.setAlphaF(c.alphaF() * 0.45f);
                    own.setColor(QPalette::Disabled, role, dimmed);
                }
            }
            if (!(own == widget_->palette() && own.resolveMask() == widget_->palette().resolveMask()))
                widget_->setPalette(own);
        }
        for (const auto& [tag, restyle] : restyles_) restyle();
        busy_ = false;
    }

    QWidget* widget_;
    std::vector<std::pair<QPalette::ColorRole, std::function<QColor(const QPalette&)>>> tints_;
    std::vector<std::pair<std::string, std::function<void()>>> restyles_;
    bool ownsPalette_ = false;
    bool busy_ = false;
};

}  // namespace

QPalette inheritedPalette(const QWidget* widget) {
    if (widget && !widget->isWindow() && widget->parentWidget()) return widget->parentWidget()->palette();
    return QApplication::palette();
}

void tint(QWidget* widget, QPalette::ColorRole role, std::function<QColor(const QPalette&)> colour) {
    if (!widget) return;
    AppearanceFollower::of(widget)->setTint(role, std::move(colour));
}

void follow(QWidget* widget, std::function<void()> restyle, const char* tag) {
    if (!widget || !restyle) return;
    AppearanceFollower::of(widget)->addRestyle(std::move(restyle), tag);
}

void setStyleSheet(QWidget* widget, const QString& sheet) {
    if (widget && widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

QColor accent() {
    return QColor::fromRgbF(119 / 255.0f, 100 / 255.0f, 232 / 255.0f, 1);
}

QColor accentFill() {
    return accent().darker(115);
}

QColor accentButtonFace() {
    // From the plain accent the face came out at #9f92f7, where white stood at 2.6 : 1.
    return accent().darker(150);
}

QColor accentText(const QWidget* widget) {
    return accentText(paletteOf(widget));
}
QColor accentText(const QPalette& palette) {
    return isDark(palette) ? accent().lighter(150) : accent().darker(140);
}

QColor primary(const QWidget* widget) {
    return primary(paletteOf(widget));
}
QColor primary(const QPalette& palette) {
    return palette.color(QPalette::WindowText);
}

QColor hairline(const QWidget* widget) {
    return hairline(paletteOf(widget));
}
QColor hairline(const QPalette& palette) {
    QColor c = primary(palette);
    c.setAlphaF(c.alphaF() * 0.1f);
    return c;
}

QColor secondary(const QWidget* widget) {
    return secondary(paletteOf(widget));
}
QColor secondary(const QPalette& palette) {
    QColor c = primary(palette);
    // Dark enough for 4.5 : 1 on the window, on the settings' cards and on the light glass, the
    // least a text may have; in the dark, on the lighter key caps and toolbar glass too.
    c.setAlphaF(c.alphaF() * (isDark(palette) ? 0.7f : 0.64f));
    return c;
}

QColor orange(const QWidget* widget) {
    return orange(paletteOf(widget));
}
QColor orange(const QPalette& palette) {
    return isDark(palette) ? QColor(255, 159, 10) : QColor(255, 149, 0);
}

bool isDark(const QWidget* widget) {
    return isDark(paletteOf(widget));
}
bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

QFont systemFont(double points, QFont::Weight weight) {
    // The Korean interface reads best in one CJK family for Latin and Hangul alike, rather than
    // whatever the desktop's default falls back to glyph by glyph.
    static const bool hasNotoCjk = QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK KR"));
    QFont f = QApplication::font();
    if (hasNotoCjk) f.setFamilies({QStringLiteral("Noto Sans CJK KR"), f.family()});
    f.setPixelSize(std::max(1, static_cast<int>(points + 0.5)));
    f.setWeight(weight);
    return f;
}

QFont font(TextStyle style) {
    switch (style) {
        case TextStyle::body:
            return systemFont(13);
        case TextStyle::headline:
            return systemFont(13, QFont::DemiBold);
        case TextStyle::subheadline:
            return systemFont(11);
        case TextStyle::callout:
            return systemFont(12);
        case TextStyle::footnote:
            return systemFont(10);
        case TextStyle::caption:
            return systemFont(10);
        case TextStyle::title3:
            return systemFont(15);
        case TextStyle::title2:
            return systemFont(17);
        case TextStyle::title:
            return systemFont(22);
    }
    return systemFont(13);
}

bool translucencyAvailable() {
    if (translucencyOverride()) return *translucencyOverride();
    return platform::compositingManagerRunning();
}

void setTranslucencyOverride(std::optional<bool> available) {
    translucencyOverride() = available;
}

}  // namespace capture::app::Theme
