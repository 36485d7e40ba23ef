#include "cfg/controls/WrappingLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv {

namespace {

constexpr char16_t kBreakAllowed = 0x200B; // zero width space
constexpr char16_t kBreakRefused = 0x2060; // word joiner

bool isPathCharacter(QChar c) {
    return (c.unicode() < 0x80 && c.isLetterOrNumber()) || c == QLatin1Char('.') || c == QLatin1Char('_') ||
           c == QLatin1Char('-') || c == QLatin1Char('~');
}

// The text as it is laid out, and for each of its characters the position in the label's text it
// comes from (-1 for a mark added here). A line may break after any "/", also after the one a path
// starts with: a mark right after that one refuses the break, and where it follows a letter without a
// blank (a Chinese character) a mark before it allows one there instead.
struct LayoutText {
    QString Text;
    std::vector<qsizetype> Origin;

    explicit LayoutText(const QString& text) {
        Text.reserve(text.size() + 8);
        Origin.reserve(static_cast<std::size_t>(text.size()) + 8);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const QChar before = i > 0 ? text.at(i - 1) : QChar(u' ');
            const bool pathStart = c == QLatin1Char('/') && i + 1 < text.size() &&
                                   isPathCharacter(text.at(i + 1)) && !isPathCharacter(before) &&
                                   before != QLatin1Char('/');
            if (pathStart && before.isLetterOrNumber())
                add(QChar(kBreakAllowed), -1);
            add(c, i);
            if (pathStart)
                add(QChar(kBreakRefused), -1);
        }
    }

    void add(QChar c, qsizetype from) {
        Text += c;
        Origin.push_back(from);
    }

    // The label's characters within [start, start + length) of the laid-out text.
    QString Original(const QString& text, int start, int length) const {
        QString out;
        for (int i = start; i < start + length && i < static_cast<int>(Origin.size()); ++i) {
            if (Origin[static_cast<std::size_t>(i)] >= 0)
                out += text.at(Origin[static_cast<std::size_t>(i)]);
        }
        return out;
    }
};

} // namespace

TWrappingLabel::TWrappingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

int TWrappingLabel::ContentsWidth(int width) const {
    const QMargins margins = contentsMargins();
    return std::max(0, width - margins.left() - margins.right() - 2 * margin());
}

qreal TWrappingLabel::LayOut(QTextLayout& layout, int width) const {
    layout.setFont(font());
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal lineWidth = ContentsWidth(width);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

QPointF TWrappingLabel::TextOrigin(qreal height) const {
    const QRect contents = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    qreal y = contents.top();
    if (alignment() & Qt::AlignBottom)
        y = contents.bottom() + 1 - height;
    else if (alignment() & Qt::AlignVCenter)
        y = contents.top() + (contents.height() - height) / 2;
    return QPointF(contents.left(), y);
}

QList<TWrappingLabel::Line> TWrappingLabel::Lines() const {
    const LayoutText laid(text());
    QTextLayout layout(laid.Text);
    const QPointF origin = TextOrigin(LayOut(layout, width()));
    QList<Line> lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        lines.append({laid.Original(text(), line.textStart(), line.textLength()),
                      line.naturalTextRect().translated(origin)});
    }
    return lines;
}

int TWrappingLabel::heightForWidth(int width) const {
    QTextLayout layout(LayoutText(text()).Text);
    const QMargins margins = contentsMargins();
    return static_cast<int>(std::ceil(LayOut(layout, width))) + margins.top() + margins.bottom() +
           2 * margin();
}

QSize TWrappingLabel::minimumSizeHint() const {
    // Laid out at no width, each line holds one character: the widest of them is the narrowest the
    // label can be. QLabel's own hint keeps a long word whole and would ask for the word's width.
    QTextLayout layout(LayoutText(text()).Text);
    LayOut(layout, 0);
    qreal widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    const QMargins margins = contentsMargins();
    const int frame = 2 * margin();
    return QSize(static_cast<int>(std::ceil(widest)) + margins.left() + margins.right() + frame,
                 QFontMetrics(font()).height() + margins.top() + margins.bottom() + frame);
}

void TWrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    QTextLayout layout(LayoutText(text()).Text);
    const QPointF origin = TextOrigin(LayOut(layout, width()));
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, origin);
}

} // namespace kv
