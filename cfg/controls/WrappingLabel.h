#pragma once
// TWrappingLabel: the label of the message texts. Its plain text wraps at blanks and wherever the
// language allows a line to break (between Chinese characters, after a "/"), and a word longer than a
// line (a long file name) is broken where it reaches the right edge instead of running past it. The
// leading "/" of a path stays with the path's first folder: "/dev/hidraw3" starts a line whole, never
// leaves a lone "/" at the end of the line before. Painting, heightForWidth and Lines() share one
// layout. Since any word may break, the label asks for no more width than its widest character
// (minimumSizeHint): a scroll area or layout that places it never widens it past its column for a long
// word.

#include <QLabel>
#include <QList>
#include <QRectF>
#include <QString>

class QTextLayout;

namespace kv {

class TWrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit TWrappingLabel(QWidget* parent = nullptr);

    struct Line {
        QString Text;  // the characters of the label's text on this line
        QRectF Bounds; // where they are drawn, in the label's coordinates
    };
    // The lines as they are drawn at the label's current size, font and text.
    QList<Line> Lines() const;

    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out in `layout` for the label's contents at `width`; the height it takes.
    qreal LayOut(QTextLayout& layout, int width) const;
    // Where the laid-out text of `height` is drawn inside the contents.
    QPointF TextOrigin(qreal height) const;
    int ContentsWidth(int width) const;
};

} // namespace kv
