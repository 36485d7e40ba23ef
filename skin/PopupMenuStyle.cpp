/*
 * Builds the built-in light menu style once, and answers part lookups and kind tests on any style.
 * makeDefault fills a fresh style with every named list part and entry part, each enabled with a
 * solid fill. Default hands the same shared const instance to every caller, so no caller can
 * change it. FindStyleResource returns a pointer into the style's own part table, and the static
 * tests accept that pointer directly, null included.
 */
#include "skin/PopupMenuStyle.h"

namespace kv {

namespace {
// With no colour given, the fill is solid but fully transparent (alpha 0), so the part exists and
// has the right kind yet paints nothing visible.
TdnStylePart part(TdnStylePart::Kind kind, const QColor& fill = QColor(0, 0, 0, 0)) {
    return TdnStylePart{kind, TuiBrush::solid(fill), true};
}

std::shared_ptr<const TdnMenuStyle> makeDefault() {
    using K = TdnStylePart::Kind;
    auto style = std::make_shared<TdnMenuStyle>();
    const QColor paper(250, 250, 250);
    const QColor hover(204, 228, 247);
    const QColor pressed(160, 200, 240);
    // The list.
    style->SetPart(QStringLiteral("content"), part(K::Layout));
    style->SetPart(QStringLiteral("background"), part(K::Visual, paper));
    style->SetPart(QStringLiteral("AlternatingBackground"), part(K::Visual));
    style->SetPart(QStringLiteral("selection"), part(K::Visual));
    style->SetPart(QStringLiteral("normalshow"), part(K::Shape, paper));
    style->SetPart(QStringLiteral("overshow"), part(K::Shape, hover));
    style->SetPart(QStringLiteral("downshow"), part(K::Shape, pressed));
    style->SetPart(QStringLiteral("backgroundimage"), part(K::Image));
    style->SetPart(QStringLiteral("blurnormalshow"), part(K::Visual, paper));
    style->SetPart(QStringLiteral("blurovershow"), part(K::Visual, hover));
    style->SetPart(QStringLiteral("blurdownshow"), part(K::Visual, pressed));
    // An entry.
    style->SetPart(QStringLiteral("iconbox"), part(K::Visual));
    style->SetPart(QStringLiteral("icon"), part(K::BitmapButton));
    style->SetPart(QStringLiteral("extender"), part(K::Visual));
    style->SetPart(QStringLiteral("check"), part(K::Visual));
    style->SetPart(QStringLiteral("extendermark"), part(K::Path, QColor(70, 70, 70)));
    style->SetPart(QStringLiteral("checkmark"), part(K::Path, QColor(40, 40, 40)));
    style->SetPart(QStringLiteral("checkmarkimage"), part(K::Image));
    style->SetPart(QStringLiteral("text"), part(K::Text, QColor(0, 0, 0)));
    style->SetPart(QStringLiteral("texteffect"), part(K::ShadowEffect, QColor(255, 255, 255, 160)));
    return style;
}
} // namespace

std::shared_ptr<const TdnMenuStyle> TdnMenuStyle::Default() {
    // The function-local static is built on the first call only, and C++ makes that initialisation
    // thread-safe; every later call returns the same pointer.
    static const std::shared_ptr<const TdnMenuStyle> style = makeDefault();
    return style;
}

const TdnStylePart* TdnMenuStyle::FindStyleResource(const QString& name) const {
    const auto it = FParts.constFind(name);
    // The pointer points into FParts, so it should not be kept across SetPart or RemovePart on the
    // same style, because those calls change the hash.
    return it == FParts.constEnd() ? nullptr : &it.value();
}

bool TdnMenuStyle::IsVisual(const TdnStylePart* part) {
    // Every kind except ShadowEffect counts as visual, Layout and Image included; a null part
    // gives false.
    return part && part->PartKind != TdnStylePart::Kind::ShadowEffect;
}

bool TdnMenuStyle::IsShape(const TdnStylePart* part) {
    // Path counts as a shape as well as Shape; a null part gives false.
    return part &&
           (part->PartKind == TdnStylePart::Kind::Shape || part->PartKind == TdnStylePart::Kind::Path);
}

} // namespace kv
