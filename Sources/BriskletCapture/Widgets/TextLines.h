#pragma once
// Wrapping text into lines of a width, with a line limit that ends the last kept line in "…",
// for views that lay their text out themselves (the notice) and for ClampedLabel below.

#include <QFont>
#include <QLabel>
#include <QStringList>

namespace capture::app {

namespace TextLines {
// Breaks at word boundaries, inside a word only when it alone is wider than `width`; explicit
// newlines break too. `maxLines` 0 keeps every line.
QStringList wrap(const QString& text, const QFont& font, qreal width, int maxLines = 0);
// The width of the widest explicit line, unwrapped.
qreal naturalWidth(const QString& text, const QFont& font);
// The height of `lines` lines of the font.
qreal height(int lines, const QFont& font);
}  // namespace TextLines

// A selectable label that wraps to the width it is given and shows at most `maxLines` lines.
class ClampedLabel : public QLabel {
public:
    explicit ClampedLabel(const QString& text, int maxLines, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout(int width);
    QString full_;
    int maxLines_;
};

}  // namespace capture::app
