/*
 * Builds a QFont from a menu font description and loads or checks menu bitmaps through the
 * program-wide image database.
 */
#include "skin/PopupMenuParams.h"

#include "skin/SkinImages.h"

#include <QPixmap>

namespace kv {

QFont TuiFont::toQFont() const {
    QFont font(Family);
    // The size is rounded to whole pixels and kept at 1 or more: 11.6 becomes 12, and 0.4 becomes
    // 1.
    font.setPixelSize(qMax(1, qRound(Size)));
    font.setBold(Bold);
    font.setItalic(Italic);
    font.setUnderline(Underline);
    font.setStrikeOut(StrikeOut);
    font.setStyleStrategy(ClearType ? QFont::PreferAntialias : QFont::NoAntialias);
    return font;
}

bool IsShowableBitmap(const TuiBitmap& bitmap) {
    // The product is taken in 64 bits so large images cannot overflow int; a 1x1 image gives 1 and
    // is not showable.
    return !bitmap.isNull() && qint64(bitmap.width()) * bitmap.height() > 1;
}

bool LoadMenuImage(TuiBitmap& target, const QString& name, const QString& folder) {
    TImageDataBase* images = ImageDataBase();
    if (!images || name.isEmpty())
        return false;
    QPixmap pixmap;
    if (!images->AssignIMAGE(pixmap, name, folder) || pixmap.isNull())
        return false;
    // The target is assigned only here, so every failure above leaves it unchanged.
    target = pixmap.toImage();
    return true;
}

} // namespace kv
