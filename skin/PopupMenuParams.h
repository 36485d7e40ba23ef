#pragma once
// The look parameters of a skinned pop-up menu (TMenuParams) and the small value types they are made
// of: a brush (TuiBrush: no fill or a solid colour), a font description (TuiFont), four inner bounds
// (TuiBounds) and a bitmap.
//
// Every menu owns one parameter set and every menu level owns one of its own; which set an effect
// reads is decided where the effect is built (see PopupMenuDisplay.h and PopupMenuList.h). A parameter
// set is a plain value: assigning one copies every field, so ownership stays with the holder.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QString>

namespace kv {

// A fill: none, or a solid colour (the colour carries its alpha).
struct TuiBrush {
    enum class Kind { None, Solid };
    Kind Style = Kind::Solid;
    QColor Color = QColor(0, 0, 0, 255);

    static TuiBrush solid(const QColor& color) { return TuiBrush{Kind::Solid, color}; }
    static TuiBrush none() { return TuiBrush{Kind::None, QColor(0, 0, 0, 255)}; }
    bool isNone() const { return Style == Kind::None; }
    bool operator==(const TuiBrush&) const = default;
};

// A font of the menus. Size is in pixels.
struct TuiFont {
    QString Family = QStringLiteral("Tahoma");
    double Size = 11;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    bool ClearType = true; // smooth (antialiased) text

    QFont toQFont() const;
    bool operator==(const TuiFont&) const = default;
};

// Inner bounds (margins or paddings) of a control.
struct TuiBounds {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;

    QMarginsF toMargins() const { return QMarginsF(Left, Top, Right, Bottom); }
    bool operator==(const TuiBounds&) const = default;
};

// A bitmap of the menus; empty when null.
using TuiBitmap = QImage;
// The icons of a menu level, chosen by an item's ImageIndex.
using TuiImageList = QList<QImage>;

// True when `bitmap` is worth showing: not empty and more than one pixel (width x height > 1).
bool IsShowableBitmap(const TuiBitmap& bitmap);

// Loads the skin image `name` (from `folder` of the skin folder when given) through the program's
// image database into `target`. Nothing changes, and false is returned, when there is no database or
// no such image: the caller keeps its plain look.
bool LoadMenuImage(TuiBitmap& target, const QString& name, const QString& folder = {});

// The look of a skinned pop-up menu, with the values a new set has.
struct TMenuParams {
    TuiBrush BGFill;                              // fill of the list's background part
    TuiBitmap BGImage;                            // shown behind the entries when showable
    TuiBounds BGMargins;                          // inner margins of the list (added to the size)
    TuiBounds MenuTextPadding{3, 1, 3, 1};        // padding of each entry's text
    QString BGResource;                           // skin image shown behind the entries
    TuiBrush ItemNormalFill;                      // plain entries
    TuiBrush ItemOverFill;                        // hovered entry
    TuiBrush ItemDownFill;                        // pressed or selected entry
    TuiBrush ItemCheckFill;                       // check mark
    TuiBrush ItemExtenderFill;                    // sub-menu marker
    TuiBrush ItemFontFill;                        // text colour
    TuiFont ItemFont;                             // text font and the width measurement's font
    int ItemHeight = 30;                          // entry height (the menu's own value: at least 20)
    int ItemWidth = 0;                            // pop-up width when ItemAutoSize is off (level's own)
    bool ItemShowCheck = true;                    // shows the entries' check part
    bool ItemAutoSize = true;                     // width from the longest caption (level's own)
    Qt::CursorShape ItemCursor = Qt::ArrowCursor; // cursor over the entries
    TuiBitmap ItemCheckImage;                     // drawn instead of the check-mark path when showable
    bool MenuShowCheckbox = false;                // kept only
    bool MenuShowSelectedState = true;            // kept only
    bool MenuShowSelectedCheckMark = true;        // the selected entry also shows the check mark
    int CustomWidth = 0;                          // when not 0: the pop-up's width
    int CustomHeight = 0;                         // when not 0: the pop-up's height

    void Assign(const TMenuParams& source) { *this = source; }
};

} // namespace kv
