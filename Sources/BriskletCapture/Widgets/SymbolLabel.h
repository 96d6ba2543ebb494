#pragma once
// A symbol followed by a text, the way labels with an icon read across the interface: the symbol
// drawn in the text's colour at the height of the font's capital letters plus a little.

#include <QColor>
#include <QFont>
#include <QWidget>
#include <optional>
#include <string>

class QLabel;

namespace capture::app {

class SymbolLabel : public QWidget {
public:
    // Without a colour the label takes the primary label colour of its palette.
    SymbolLabel(std::string symbol, const QString& text, const QFont& font,
                std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    const std::string& symbol() const { return symbol_; }
    // Long texts wrap instead of widening the window.
    void setWordWrap(bool wrap);

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintSymbol();
    std::string symbol_;
    std::optional<QColor> color_;
    QLabel* icon_;
    QLabel* text_;
};

}  // namespace capture::app
