#pragma once
// TdnMenuStyle, the skin style of the skinned pop-up menus: named parts (TdnStylePart) that the menu
// list and its entries look up when they are styled. A part has a kind (a control uses a part only when
// it is of the kind it needs), an own fill and, for effects, an on/off state. The built-in style is our
// own light skin; a menu may be given another style (for instance one that lacks some parts).
//
// Parts of the list: "content", "background", "AlternatingBackground", "selection", "overshow",
// "downshow", "normalshow", "backgroundimage", "blurovershow", "blurdownshow", "blurnormalshow".
// Parts of an entry: "iconbox", "icon", "extender", "check", "extendermark", "checkmark",
// "checkmarkimage", "text", "texteffect".

#include "skin/PopupMenuParams.h"

#include <QHash>
#include <QString>

#include <memory>

namespace kv {

struct TdnStylePart {
    enum class Kind {
        Layout,       // a container
        Visual,       // any visual object (a rectangle with a fill)
        Shape,        // a shape with a fill
        Path,         // a path (a shape) with a fill
        Image,        // an image
        BitmapButton, // a bitmap button
        Text,         // a text object
        ShadowEffect, // a shadow effect (not a visual object)
    };
    Kind PartKind = Kind::Visual;
    TuiBrush Fill;
    bool Enabled = true; // effects only
};

class TdnMenuStyle {
public:
    // The built-in skin (shared, never changed).
    static std::shared_ptr<const TdnMenuStyle> Default();

    // The part named `name` (names compared exactly), or null.
    const TdnStylePart* FindStyleResource(const QString& name) const;
    void SetPart(const QString& name, const TdnStylePart& part) { FParts.insert(name, part); }
    void RemovePart(const QString& name) { FParts.remove(name); }

    // Kind tests of the lookups.
    static bool IsVisual(const TdnStylePart* part);
    static bool IsShape(const TdnStylePart* part);

private:
    QHash<QString, TdnStylePart> FParts;
};

} // namespace kv
