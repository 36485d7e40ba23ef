/*
 * Draws every image of the configuration program's skin with QPainter and lists the images with
 * their paths and pixel sizes. cfgSkinImages returns one record per file, whose draw function
 * receives a painter and the image size. The draw routines share the palette and take a state,
 * flag or kind argument, so one routine serves several files. Button families are expanded in a
 * loop into three images each, and each family's path array sets which file gets which state. The
 * routines set the pen, brush and hints they use but leave clip and composition changes on the
 * painter.
 */
#pragma once
// The configuration program's skin images for kvskingen: backgrounds, buttons in their three states,
// indicator bars and small glyphs, all drawn from code in one flat dark look with an orange accent.
// Paths are below the images folder; "buttons" is written in lower case (the programs find it whatever
// case they ask for).

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSizeF>

#include <algorithm>
#include <functional>
#include <vector>

namespace kvskin {

// One output image: its path below the images folder, its pixel size, and the routine that paints
// it at that size.
struct CfgSkinImage {
    const char* path;
    int width;
    int height;
    // Gets the size as QSizeF, and most routines scale their geometry from it instead of from
    // fixed pixels.
    std::function<void(QPainter&, QSizeF)> draw;
};

namespace palette {
// The shared colours; kAccent marks hot edges, pressed fills, bars and small marks throughout.
inline const QColor kAccent(0xe8, 0x55, 0x1e);
inline const QColor kAccentDark(0xa8, 0x35, 0x10);
inline const QColor kAccentLight(0xff, 0x8a, 0x50);
inline const QColor kPanel(0x1d, 0x20, 0x24);
inline const QColor kPanelLight(0x2c, 0x30, 0x36);
inline const QColor kEdge(0x44, 0x49, 0x52);
inline const QColor kGlyph(0xd8, 0xdc, 0xe2);
} // namespace palette

// The three looks of a button: 0 normal, 1 hot (pointer over it), 2 down (pressed).
inline void drawPlate(QPainter& p, QSizeF size, int state, qreal radius = 5) {
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so a 1-pixel pen falls on whole pixels inside the image; a 110×32
    // plate gets a box from 0.5 to 109.5 across and 0.5 to 31.5 down.
    const QRectF box(0.5, 0.5, size.width() - 1, size.height() - 1);
    QLinearGradient fill(0, 0, 0, size.height());
    QColor edge = palette::kEdge;
    // State 2 gets the accent gradient and edge, state 1 a lighter grey with an accent edge; any
    // other value draws as normal.
    if (state == 2) {
        fill.setColorAt(0, palette::kAccentLight);
        fill.setColorAt(1, palette::kAccentDark);
        edge = palette::kAccentLight;
    } else if (state == 1) {
        fill.setColorAt(0, QColor(0x48, 0x4e, 0x57));
        fill.setColorAt(1, QColor(0x30, 0x34, 0x3a));
        edge = palette::kAccent;
    } else {
        fill.setColorAt(0, QColor(0x36, 0x3a, 0x41));
        fill.setColorAt(1, QColor(0x23, 0x26, 0x2b));
    }
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
    // A thin highlight along the top edge.
    p.setPen(QPen(QColor(255, 255, 255, state == 2 ? 70 : 28), 1));
    // The highlight runs between the corner radii so it stays off the rounded corners; on a
    // 110-wide plate with radius 5 it spans x 5 to 105.
    p.drawLine(QPointF(radius, 1.5), QPointF(size.width() - radius, 1.5));
}

// Tab buttons: flat, with an accent bar under the selected one.
inline void drawTab(QPainter& p, QSizeF size, int state) {
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, state == 0 ? QColor(0x22, 0x25, 0x2a) : QColor(0x33, 0x37, 0x3e));
    fill.setColorAt(1, state == 0 ? QColor(0x1a, 0x1c, 0x20) : QColor(0x25, 0x28, 0x2d));
    QPainterPath shape;
    // The shape reaches 6 pixels past the image's bottom and the clip cuts it at the edge, so only
    // the top corners are round and the bottom is left open.
    shape.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() + 6), 6, 6);
    // The clip stays set on the painter after the routine returns.
    p.setClipRect(QRectF(0, 0, size.width(), size.height()));
    // Only the hot tab (1) gets the accent edge; the selected tab (2) keeps the plain edge and
    // gets the bar instead.
    p.setPen(QPen(state == 1 ? palette::kAccent : palette::kEdge, 1));
    p.setBrush(fill);
    p.drawPath(shape);
    // A 4-pixel bar inset 4 pixels at each side; on the 130×36 tab it covers x 4 to 126, rows 32
    // to 36.
    if (state == 2)
        p.fillRect(QRectF(4, size.height() - 4, size.width() - 8, 4), palette::kAccent);
}

// A caption-bar glyph on a round plate: 'm' minimise, 'x' close, '?' help.
inline void drawGlyphButton(QPainter& p, QSizeF size, int state, char glyph) {
    p.setRenderHint(QPainter::Antialiasing);
    // Uses the smaller side so the plate and glyph stay round and centred on the left or top even
    // when the image is not square.
    const qreal s = std::min(size.width(), size.height());
    const QRectF box(1, 1, s - 2, s - 2);
    // A normal button has a transparent plate, so only the glyph shows. Hot turns the plate accent
    // for close and panel grey for the others, and pressed turns it dark accent for all.
    QColor plate = state == 2 ? palette::kAccentDark
                              : (state == 1 ? (glyph == 'x' ? palette::kAccent : palette::kPanelLight)
                                            : QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(plate);
    p.drawEllipse(box);
    // The pen width grows with the size: at 24 pixels it is about 2.2.
    QPen pen(state == 0 ? palette::kGlyph : QColor(Qt::white), s / 11, Qt::SolidLine, Qt::RoundCap,
             Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The glyph box lies between 32% and 68% of the side: at 24 pixels, a is 7.68 and b is 16.32.
    const qreal a = s * 0.32;
    const qreal b = s * 0.68;
    switch (glyph) {
    case 'm':
        p.drawLine(QPointF(a, s * 0.6), QPointF(b, s * 0.6));
        break;
    case 'x':
        p.drawLine(QPointF(a, a), QPointF(b, b));
        p.drawLine(QPointF(b, a), QPointF(a, b));
        break;
    // Any glyph other than 'm' and 'x' draws the question mark, a curved hook plus a dot.
    default: {
        QPainterPath hook;
        hook.moveTo(s * 0.36, s * 0.38);
        hook.cubicTo(s * 0.36, s * 0.2, s * 0.66, s * 0.2, s * 0.64, s * 0.38);
        hook.cubicTo(s * 0.63, s * 0.48, s * 0.5, s * 0.5, s * 0.5, s * 0.6);
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        // The dot is filled in the stroke colour, so it changes with the state together with the
        // hook.
        p.setBrush(pen.color());
        p.drawEllipse(QPointF(s * 0.5, s * 0.74), s * 0.06, s * 0.06);
        break;
    }
    }
}

// The main window's background: caption bar, tab strip, content panel, bottom bar.
inline void drawMainBack(QPainter& p, QSizeF size) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(0.5, 0.5, size.width() - 1, size.height() - 1);
    QLinearGradient back(0, 0, 0, size.height());
    back.setColorAt(0, QColor(0x1c, 0x1f, 0x23));
    back.setColorAt(1, QColor(0x0f, 0x10, 0x13));
    p.setPen(QPen(QColor(0x3a, 0x3e, 0x45), 1));
    p.setBrush(back);
    p.drawRoundedRect(all, 10, 10);
    // Caption bar.
    QPainterPath caption;
    // The caption shape is 60 tall but clipped to 52 rows below, so only its top corners are round
    // and its bottom meets the separator line at row 52 squarely.
    caption.addRoundedRect(QRectF(1, 1, size.width() - 2, 60), 9, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x24, 0x27, 0x2c));
    p.setClipRect(QRectF(0, 0, size.width(), 52));
    p.drawPath(caption);
    // Clipping is switched off so the rest of the background is not cut to the caption rows.
    p.setClipping(false);
    p.fillRect(QRectF(1, 52, size.width() - 2, 1), QColor(0x34, 0x38, 0x3f));
    // The emblem: an accent chevron.
    QPainterPath mark;
    // The chevron uses fixed pixel coordinates and does not scale with the image size.
    mark.moveTo(18, 16);
    mark.lineTo(30, 26);
    mark.lineTo(18, 36);
    mark.lineTo(24, 36);
    mark.lineTo(36, 26);
    mark.lineTo(24, 16);
    mark.closeSubpath();
    p.setBrush(palette::kAccent);
    p.drawPath(mark);
    // Under the tab strip.
    p.fillRect(QRectF(16, 98, size.width() - 32, 2), QColor(0x3a, 0x3e, 0x45));
    // Content panel.
    p.setPen(QPen(QColor(0x2a, 0x2d, 0x33), 1));
    p.setBrush(QColor(0x17, 0x19, 0x1d));
    // The panel starts at row 104.5 with a fixed 420-row height, so it ends at 524.5, above the
    // bottom-bar line at row 532; all these rows are fixed for the 801×638 image.
    p.drawRoundedRect(QRectF(16.5, 104.5, size.width() - 33, 420), 6, 6);
    // Bottom bar.
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(16, 532, size.width() - 32, 1), QColor(0x2e, 0x32, 0x38));
    // A faint accent line along the bottom edge.
    QLinearGradient glow(0, 0, size.width(), 0);
    glow.setColorAt(0, QColor(0, 0, 0, 0));
    glow.setColorAt(0.5,
                    QColor(palette::kAccent.red(), palette::kAccent.green(), palette::kAccent.blue(), 160));
    glow.setColorAt(1, QColor(0, 0, 0, 0));
    // The gradient is transparent at both ends and accent at alpha 160 in the middle; it fills a
    // 2-row strip 4 rows above the bottom, inset 40 pixels at each side.
    p.fillRect(QRectF(40, size.height() - 4, size.width() - 80, 2), glow);
}

// The dialogs' background: a panel with a header band. A dialog of another size draws the band down to
// the line (rows 0-60) into its own title bar's height and the rounded edges (12 pixels) at their size
// (TSkinDialog::FitBackTitleBand).
inline void drawDialogBack(QPainter& p, QSizeF size) {
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 0, size.height());
    back.setColorAt(0, QColor(0x22, 0x25, 0x2a));
    back.setColorAt(1, QColor(0x13, 0x15, 0x18));
    p.setPen(QPen(palette::kEdge, 1));
    p.setBrush(back);
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 8, 8);
    // The separator sits at 20% of the height: row 58.4 on the 478×292 dialog.
    p.fillRect(QRectF(1, size.height() * 0.2, size.width() - 2, 1), QColor(0x34, 0x38, 0x3f));
    // The accent bar spans the middle 40% of the width: on a width of 478, x 143.4 to 334.6.
    p.fillRect(QRectF(size.width() * 0.3, 1, size.width() * 0.4, 2), palette::kAccent);
}

// The mouse from above; `colorWindow` punches the logo area out so a colour behind it shows through.
inline void drawMouseTop(QPainter& p, QSizeF size, bool colorWindow) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();
    QPainterPath body;
    // The outline is four cubic segments from and back to the top centre, all as fractions of w
    // and h, so the shape scales with the image.
    body.moveTo(w * 0.5, h * 0.03);
    body.cubicTo(w * 0.88, h * 0.03, w * 0.95, h * 0.3, w * 0.92, h * 0.55);
    body.cubicTo(w * 0.9, h * 0.8, w * 0.75, h * 0.97, w * 0.5, h * 0.97);
    body.cubicTo(w * 0.25, h * 0.97, w * 0.1, h * 0.8, w * 0.08, h * 0.55);
    body.cubicTo(w * 0.05, h * 0.3, w * 0.12, h * 0.03, w * 0.5, h * 0.03);
    QLinearGradient shell(0, 0, w, 0);
    shell.setColorAt(0, QColor(0x2a, 0x2d, 0x33));
    shell.setColorAt(0.5, QColor(0x3e, 0x43, 0x4b));
    shell.setColorAt(1, QColor(0x26, 0x29, 0x2e));
    p.setPen(QPen(QColor(0x5a, 0x60, 0x6a), 2));
    p.setBrush(shell);
    p.drawPath(body);
    // Button split and wheel.
    p.setPen(QPen(QColor(0x14, 0x16, 0x19), 2));
    // The vertical line splits the two buttons down to 36% of the height, where the cross line
    // ends them.
    p.drawLine(QPointF(w * 0.5, h * 0.04), QPointF(w * 0.5, h * 0.36));
    p.drawLine(QPointF(w * 0.12, h * 0.36), QPointF(w * 0.88, h * 0.36));
    p.setPen(QPen(QColor(0x14, 0x16, 0x19), 1.5));
    p.setBrush(QColor(0x55, 0x5b, 0x65));
    p.drawRoundedRect(QRectF(w * 0.45, h * 0.1, w * 0.1, h * 0.15), w * 0.05, w * 0.05);
    // DPI button behind the wheel.
    p.setBrush(palette::kAccent);
    p.drawRoundedRect(QRectF(w * 0.465, h * 0.28, w * 0.07, h * 0.05), 3, 3);
    // Logo area.
    const QRectF logo(w * 0.39, h * 0.6, w * 0.22, h * 0.16);
    // Clear mode erases everything under the ellipse, the shell included, to fully transparent
    // pixels; SourceOver is then restored so the outline is painted rather than cleared.
    if (colorWindow) {
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(logo);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(QPen(QColor(0x14, 0x16, 0x19), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(logo);
    } else {
        p.setPen(QPen(palette::kAccent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(logo);
    }
}

// The mouse from its left side, with the two thumb buttons.
inline void drawMouseSide(QPainter& p, QSizeF size) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();
    QPainterPath body;
    // The outline rises from the bottom left over the back and comes down at the right, closed by
    // a straight base at 82% of the height; the dark strip below covers 82% to 88%.
    body.moveTo(w * 0.04, h * 0.82);
    body.cubicTo(w * 0.04, h * 0.45, w * 0.3, h * 0.12, w * 0.6, h * 0.12);
    body.cubicTo(w * 0.85, h * 0.12, w * 0.97, h * 0.45, w * 0.96, h * 0.82);
    body.lineTo(w * 0.04, h * 0.82);
    QLinearGradient shell(0, 0, 0, h);
    shell.setColorAt(0, QColor(0x44, 0x49, 0x52));
    shell.setColorAt(1, QColor(0x22, 0x25, 0x2a));
    p.setPen(QPen(QColor(0x5a, 0x60, 0x6a), 2));
    p.setBrush(shell);
    p.drawPath(body);
    p.fillRect(QRectF(w * 0.04, h * 0.82, w * 0.92, h * 0.06), QColor(0x14, 0x16, 0x19));
    // Thumb buttons.
    p.setPen(QPen(QColor(0x14, 0x16, 0x19), 1.5));
    p.setBrush(QColor(0x5a, 0x60, 0x6a));
    p.drawRoundedRect(QRectF(w * 0.34, h * 0.42, w * 0.16, h * 0.1), 4, 4);
    p.drawRoundedRect(QRectF(w * 0.52, h * 0.42, w * 0.16, h * 0.1), 4, 4);
    p.setPen(QPen(palette::kAccent, 2));
    p.drawLine(QPointF(w * 0.2, h * 0.64), QPointF(w * 0.82, h * 0.64));
}

// The double-click test target.
inline void drawTestArea(QPainter& p, QSizeF size) {
    p.setRenderHint(QPainter::Antialiasing);
    // Fits a circle to the smaller side: on the 50×50 target the face radius is 23 and the mark
    // runs from the centre up to row 7.
    const qreal s = std::min(size.width(), size.height());
    const QPointF c(s / 2, s / 2);
    QRadialGradient face(c, s / 2);
    face.setColorAt(0, palette::kAccentLight);
    face.setColorAt(1, palette::kAccentDark);
    p.setPen(QPen(QColor(0x14, 0x16, 0x19), 1.5));
    p.setBrush(face);
    p.drawEllipse(c, s * 0.46, s * 0.46);
    // A mark that shows the turn.
    p.setPen(QPen(Qt::white, s / 12, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, QPointF(s / 2, s * 0.14));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(c, s * 0.08, s * 0.08);
}

// Indicator bars: the scale behind the horizontal sliders; ticks at every tenth.
inline void drawIndicatorBar(QPainter& p, QSizeF size) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();
    QLinearGradient bar(0, 0, w, 0);
    bar.setColorAt(0, QColor(0x2e, 0x32, 0x38));
    bar.setColorAt(1, palette::kAccentDark);
    p.setPen(Qt::NoPen);
    p.setBrush(bar);
    // The bar is the middle band from 38% to 62% of the height: on 16 rows, y 6.08 to 9.92 with
    // radius 1.92.
    p.drawRoundedRect(QRectF(0, h * 0.38, w, h * 0.24), h * 0.12, h * 0.12);
    p.setPen(QPen(QColor(0x6a, 0x70, 0x7a), 1));
    // Eleven ticks, from x 1 to w − 1 so the end ticks stay inside the image; on the 300-wide bar
    // they are 29.8 apart.
    for (int i = 0; i <= 10; ++i) {
        const qreal x = 1 + (w - 2) * i / 10.0;
        p.drawLine(QPointF(x, 0), QPointF(x, h * 0.25));
    }
}

// DPI indicators: the scale behind the vertical tracks (X blue, Y orange).
inline void drawDpiIndicator(QPainter& p, QSizeF size, const QColor& color) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();
    // The gradient runs from the bottom (dark) up to the given colour at the top.
    QLinearGradient bar(0, h, 0, 0);
    bar.setColorAt(0, QColor(0x2a, 0x2d, 0x33));
    bar.setColorAt(1, color);
    p.setPen(Qt::NoPen);
    p.setBrush(bar);
    p.drawRoundedRect(QRectF(w * 0.3, 0, w * 0.4, h), w * 0.2, w * 0.2);
    p.setPen(QPen(QColor(0x6a, 0x70, 0x7a), 1));
    // Seventeen ticks over the height: on 220 rows they are 13.625 apart.
    for (int i = 0; i <= 16; ++i) {
        const qreal y = 1 + (h - 2) * i / 16.0;
        p.drawLine(QPointF(0, y), QPointF(w * 0.22, y));
    }
}

inline void drawCheckbox(QPainter& p, QSizeF size, bool checked) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(size.width(), size.height());
    p.setPen(QPen(checked ? palette::kAccent : palette::kEdge, 1.5));
    p.setBrush(QColor(0x16, 0x18, 0x1b));
    p.drawRoundedRect(QRectF(1, 1, s - 2, s - 2), 3, 3);
    if (checked) {
        // The stroke width scales with the box: about 2.57 at 18 pixels.
        p.setPen(QPen(palette::kAccentLight, s / 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(s * 0.25, s * 0.52);
        tick.lineTo(s * 0.43, s * 0.7);
        tick.lineTo(s * 0.76, s * 0.3);
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
}

// A triangle pointing up or down on a small plate.
inline void drawArrowButton(QPainter& p, QSizeF size, bool up) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette::kEdge, 1));
    p.setBrush(palette::kPanelLight);
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 3, 3);
    const qreal w = size.width();
    const qreal h = size.height();
    QPolygonF arrow;
    if (up)
        arrow << QPointF(w * 0.3, h * 0.65) << QPointF(w * 0.7, h * 0.65) << QPointF(w * 0.5, h * 0.3);
    else
        arrow << QPointF(w * 0.3, h * 0.35) << QPointF(w * 0.7, h * 0.35) << QPointF(w * 0.5, h * 0.7);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::kGlyph);
    p.drawPolygon(arrow);
}

// Start (a round record mark) and stop (a square) of the macro recorder.
inline void drawRecorderIcon(QPainter& p, QSizeF size, bool start, bool hot) {
    // A radius of half the smaller side makes the plate fully round on the 32×32 icons; with
    // radius 16, the plate's top highlight runs from 16 to 16 and so has no length.
    drawPlate(p, size, hot ? 1 : 0, std::min(size.width(), size.height()) / 2);
    const qreal s = std::min(size.width(), size.height());
    p.setPen(Qt::NoPen);
    p.setBrush(start ? QColor(0xe0, 0x30, 0x30) : palette::kGlyph);
    if (start)
        p.drawEllipse(QPointF(s / 2, s / 2), s * 0.22, s * 0.22);
    else
        p.drawRect(QRectF(s * 0.32, s * 0.32, s * 0.36, s * 0.36));
}

// The row marks of the macro action list: key down/up, mouse down/up, delay.
inline void drawActionFlag(QPainter& p, QSizeF size, char kind) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(size.width(), size.height());
    // Upper-case 'D' and 'U' are the mouse rows, lower-case 'd' and 'u' the key rows, and 't' the
    // delay; only the colour separates mouse from key.
    const bool mouse = kind == 'D' || kind == 'U';
    const QColor color =
        kind == 't' ? QColor(0x9a, 0xa3, 0xb0) : (mouse ? QColor(0x2c, 0xa8, 0xe0) : palette::kAccent);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The delay mark is a clock face with two hands and returns before the arrow code.
    if (kind == 't') {
        p.setPen(QPen(color, s / 9));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(s / 2, s / 2), s * 0.38, s * 0.38);
        p.drawLine(QPointF(s / 2, s / 2), QPointF(s / 2, s * 0.24));
        p.drawLine(QPointF(s / 2, s / 2), QPointF(s * 0.7, s / 2));
        return;
    }
    // Any kind other than 'd' and 'D', including an unknown one, gets the upward arrow.
    const bool down = kind == 'd' || kind == 'D';
    QPolygonF arrow;
    if (down)
        arrow << QPointF(s * 0.15, s * 0.3) << QPointF(s * 0.85, s * 0.3) << QPointF(s * 0.5, s * 0.85);
    else
        arrow << QPointF(s * 0.15, s * 0.7) << QPointF(s * 0.85, s * 0.7) << QPointF(s * 0.5, s * 0.15);
    p.drawPolygon(arrow);
}

// Every image of the configuration program.
inline std::vector<CfgSkinImage> cfgSkinImages() {
    // Twenty-three single images with their own sizes come first; each lambda binds the flag or
    // colour its routine needs.
    std::vector<CfgSkinImage> images = {
        {"0409/background/cfgMainback.png", 801, 638, drawMainBack},
        {"0409/background/dlg-back.png", 478, 292, drawDialogBack},
        {"0409/background/mouse-layout-front.png", 240, 330,
         [](QPainter& p, QSizeF s) { drawMouseTop(p, s, false); }},
        {"0409/background/mouse-layout-Color.png", 240, 330,
         [](QPainter& p, QSizeF s) { drawMouseTop(p, s, true); }},
        {"0409/background/mouse-layout-Side.png", 330, 220, drawMouseSide},
        {"0409/background/DB-CLICK-TEST-AREA.png", 50, 50, drawTestArea},
        {"0409/controls/Indicator-bar-back.png", 300, 16, drawIndicatorBar},
        {"0409/controls/Indicator-bar-back-sm.png", 200, 16, drawIndicatorBar},
        {"0409/controls/dpi-indicator-x.png", 16, 220,
         [](QPainter& p, QSizeF s) { drawDpiIndicator(p, s, QColor(0x2c, 0xa8, 0xe0)); }},
        {"0409/controls/dpi-indicator-y.png", 16, 220,
         [](QPainter& p, QSizeF s) { drawDpiIndicator(p, s, palette::kAccent); }},
        {"0409/controls/checkbox-1.png", 18, 18, [](QPainter& p, QSizeF s) { drawCheckbox(p, s, false); }},
        {"0409/controls/checkbox-2.png", 18, 18, [](QPainter& p, QSizeF s) { drawCheckbox(p, s, true); }},
        {"0409/controls/scroll-bar-top-button.png", 20, 14,
         [](QPainter& p, QSizeF s) { drawArrowButton(p, s, true); }},
        {"0409/controls/scroll-bar-bottom-button.png", 20, 14,
         [](QPainter& p, QSizeF s) { drawArrowButton(p, s, false); }},
        {"0409/controls/macro-action-item-flag-down.png", 16, 16,
         [](QPainter& p, QSizeF s) { drawActionFlag(p, s, 'd'); }},
        {"0409/controls/macro-action-item-flag-up.png", 16, 16,
         [](QPainter& p, QSizeF s) { drawActionFlag(p, s, 'u'); }},
        {"0409/controls/macro-action-item-mouse-flag-down.png", 16, 16,
         [](QPainter& p, QSizeF s) { drawActionFlag(p, s, 'D'); }},
        {"0409/controls/macro-action-item-mouse-flag-up.png", 16, 16,
         [](QPainter& p, QSizeF s) { drawActionFlag(p, s, 'U'); }},
        {"0409/controls/macro-action-item-flag-delay.png", 16, 16,
         [](QPainter& p, QSizeF s) { drawActionFlag(p, s, 't'); }},
        {"0409/buttons/iconstart-1.png", 32, 32,
         [](QPainter& p, QSizeF s) { drawRecorderIcon(p, s, true, false); }},
        {"0409/buttons/iconstart-2.png", 32, 32,
         [](QPainter& p, QSizeF s) { drawRecorderIcon(p, s, true, true); }},
        {"0409/buttons/iconstop-1.png", 32, 32,
         [](QPainter& p, QSizeF s) { drawRecorderIcon(p, s, false, false); }},
        {"0409/buttons/iconstop-2.png", 32, 32,
         [](QPainter& p, QSizeF s) { drawRecorderIcon(p, s, false, true); }},
    };
    // Buttons in three states: "<name>-1.png" normal, "-2" hot, "-3" down, except where the programs
    // take them in another order (min, Close and help: "-3" is the hot image and "-2" the pressed one).
    struct Family {
        // Indexed by state: paths[0] is drawn normal, paths[1] hot and paths[2] pressed.
        const char* paths[3];
        int width;
        int height;
        // Chooses the routine: 1 draws a tab, 2 a glyph button, and any other value a plate.
        int kind; // 0 plate, 1 tab, 2 glyph
        char glyph;
    };
    // Static, so the table is built once; for min, Close and help the second path is "-3", so
    // state 1 (hot) writes "-3" and state 2 (pressed) writes "-2".
    static const Family families[] = {
        {{"0409/buttons/tabbutton-1.png", "0409/buttons/tabbutton-2.png", "0409/buttons/tabbutton-3.png"},
         130,
         36,
         1,
         0},
        {{"0409/buttons/ProfileButton-1.png", "0409/buttons/ProfileButton-2.png",
          "0409/buttons/ProfileButton-3.png"},
         110,
         32,
         0,
         0},
        {{"0409/buttons/ButtonAssign-1.png", "0409/buttons/ButtonAssign-2.png",
          "0409/buttons/ButtonAssign-3.png"},
         130,
         26,
         0,
         0},
        {{"0409/buttons/ok-1.png", "0409/buttons/ok-2.png", "0409/buttons/ok-3.png"}, 110, 34, 0, 0},
        {{"0409/buttons/Button-1.png", "0409/buttons/Button-2.png", "0409/buttons/Button-3.png"},
         90,
         30,
         0,
         0},
        {{"0409/buttons/ButtonTool-1.png", "0409/buttons/ButtonTool-2.png", "0409/buttons/ButtonTool-3.png"},
         120,
         28,
         0,
         0},
        {{"0409/buttons/min-1.png", "0409/buttons/min-3.png", "0409/buttons/min-2.png"}, 24, 24, 2, 'm'},
        {{"0409/buttons/Close-1.png", "0409/buttons/Close-3.png", "0409/buttons/Close-2.png"},
         24,
         24,
         2,
         'x'},
        {{"0409/buttons/help-1.png", "0409/buttons/help-3.png", "0409/buttons/help-2.png"}, 24, 24, 2, '?'},
    };
    // Nine families of three add 27 images after the 23 single ones, 50 in all.
    for (const Family& family : families) {
        for (int state = 0; state < 3; ++state) {
            // Copied into locals and captured by value, so each closure carries its own kind,
            // glyph and state after the loop moves on.
            const int kind = family.kind;
            const char glyph = family.glyph;
            images.push_back({family.paths[state], family.width, family.height,
                              [kind, glyph, state](QPainter& p, QSizeF s) {
                                  // The glyph is read only for kind 2; plates and tabs carry 0.
                                  if (kind == 1)
                                      drawTab(p, s, state);
                                  else if (kind == 2)
                                      drawGlyphButton(p, s, state, glyph);
                                  else
                                      drawPlate(p, s, state);
                              }});
        }
    }
    return images;
}

} // namespace kvskin
