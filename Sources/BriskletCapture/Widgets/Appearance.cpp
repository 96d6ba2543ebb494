#include "BriskletCapture/Widgets/Appearance.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QPalette>
#include <QStyle>

#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app::Appearance {

namespace {

QPalette darkPalette() {
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2e), base(0x1e, 0x1e, 0x20), text(0xec, 0xec, 0xee);
    const QColor disabledText(0x7a, 0x7a, 0x80), accent = Theme::accent();
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    // Lighter than disabled text: a search field's hint sits on a wash lighter than the window and
    // stays readable there (3 : 1 on the history panel's field).
    p.setColor(QPalette::PlaceholderText, QColor(0xae, 0xae, 0xb2));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, window.lighter(140));
    p.setColor(QPalette::Midlight, window.lighter(120));
    p.setColor(QPalette::Mid, window.darker(120));
    p.setColor(QPalette::Dark, window.darker(160));
    p.setColor(QPalette::Shadow, Qt::black);
    // White on a selection or a default button: the deeper accent.
    p.setColor(QPalette::Highlight, Theme::accentFill());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, accent.lighter(130));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    // A disabled control is flat on the window and shows no accent, so it does not pass for a
    // live one: its field, its face and its chosen state all fall back to the window's greys.
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Button, window.darker(115));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x55, 0x55, 0x5a));
    return p;
}

QPalette lightPalette() {
    QPalette p = QApplication::style() ? QApplication::style()->standardPalette() : QPalette();
    p.setColor(QPalette::Highlight, Theme::accentFill());
    p.setColor(QPalette::HighlightedText, Qt::white);
    // The style's own hint is half the text colour, under 4.5 : 1 on a white field.
    p.setColor(QPalette::PlaceholderText, QColor(0x6e, 0x6e, 0x73));
    return p;
}

// Breeze draws its glyphs for one background: its dark variant for a dark palette. Icons already
// made look their theme up again when next painted.
void chooseIconTheme() {
    const QString theme = QIcon::themeName();
    if (theme != QLatin1String("breeze") && theme != QLatin1String("breeze-dark")) return;
    const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    const QString wanted = dark ? QStringLiteral("breeze-dark") : QStringLiteral("breeze");
    if (theme != wanted) QIcon::setThemeName(wanted);
}

// Thread: main. The desktop's own change of scheme (while following it) reaches the application
// as a new palette without passing through apply(): the icon theme follows it here.
class PaletteWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) chooseIconTheme();
        return false;
    }
};

}  // namespace

AppearanceMode mode(std::string_view preference) {
    if (preference == "light") return AppearanceMode::light;
    if (preference == "dark") return AppearanceMode::dark;
    return AppearanceMode::system;
}

void apply(AppearanceMode mode) {
    // By default a style sheet's polish gives its widget (and every widget below one) a full copy
    // of the palette of that moment, which never follows a later change of the look: labels
    // under a transparent scroll area stayed dark on dark. With propagation, the polish sets only
    // the roles its rules name and the rest resolves from the parent as usual.
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, true);
    switch (mode) {
        case AppearanceMode::light:
            QApplication::setPalette(lightPalette());
            break;
        case AppearanceMode::dark:
            QApplication::setPalette(darkPalette());
            break;
        case AppearanceMode::system:
            // A palette that resolves nothing hands the application back to the theme's palette.
            QApplication::setPalette(QPalette());
            break;
    }
    chooseIconTheme();
    static PaletteWatcher* watcher = [] {
        auto* w = new PaletteWatcher(qApp);
        qApp->installEventFilter(w);
        return w;
    }();
    (void)watcher;
}

}  // namespace capture::app::Appearance
