/*
 * Implements TdnLanguage. The constructor registers a widget owner in a process-wide form list,
 * then loads "dn.local" and an optional stored set. SetLang first lets the TuiLang base select the
 * language, then walks every registered form, so any one component re-translates the forms of all
 * components. In the walk, translateChildren translates an object's own properties and then its
 * children. Special classes go to translateSpecial, custom classes go to OnCustomTranslate, and
 * scene objects are skipped. translateProperties records each text's original and shown value on
 * the object, so every switch translates from the original. CollectOriginalTexts runs the same
 * walk with translate false to gather texts.
 */
#include "skin/lang/LanguageComponent.h"

#include "platform/UserPaths.h"
#include "skin/lang/LocaleTable.h"
#include "skin/lang/TranslateEngine.h"

#include <QDebug>
#include <QMetaObject>
#include <QMetaProperty>
#include <QVariant>

#include <algorithm>

namespace kv {

namespace {

// A function-local static list of QPointers. A destroyed form leaves a null entry, which SetLang
// purges and LanguageForms filters out; no code removes entries otherwise.
QList<QPointer<QObject>>& languageForms() {
    static QList<QPointer<QObject>> forms;
    return forms;
}

// Counts only the components whose owner was a widget; the destructor decrements only for those
// (m_countsForm).
int g_parentFormCount = 0;

// The unqualified class name ("kv::TdnMenuEx" -> "TdnMenuEx").
QString bareName(const char* className) {
    const QString name = QString::fromLatin1(className);
    // lastIndexOf keeps only the last segment, so "a::b::C" gives "C".
    const auto sep = name.lastIndexOf(QLatin1String("::"));
    return sep < 0 ? name : name.mid(sep + 2);
}

// True when the object's class or one of its bases carries one of `names` (without regard to case).
bool isOfClass(const QObject* object, const QStringList& names) {
    // Returns early when the list is empty, which is the case for m_customClasses until
    // SetCustomClassList is called.
    if (names.isEmpty())
        return false;
    // Walking superClass() makes a subclass match its base. For example, a class derived from
    // QLineEdit counts as an editor.
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (names.contains(bareName(meta->className()), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Input controls whose "text" is what the user typed, never a caption.
const QStringList& editorClasses() {
    static const QStringList names{QStringLiteral("QLineEdit"), QStringLiteral("QAbstractSpinBox"),
                                   QStringLiteral("QTextEdit"), QStringLiteral("QPlainTextEdit"),
                                   QStringLiteral("QKeySequenceEdit")};
    return names;
}

// Special classes whose children are controls of the form (pages of a tab widget, widgets placed in a
// status bar): their own texts stay, their children are walked.
const QStringList& specialContainers() {
    static const QStringList names{QStringLiteral("QTabWidget"), QStringLiteral("QStatusBar")};
    return names;
}

// A form is a widget that either has no parent or owns a language component. A non-widget is never
// a form.
bool isForm(const QObject* object) {
    if (!object || !object->isWidgetType())
        return false;
    if (!object->parent())
        return true;
    const auto& forms = languageForms();
    return std::any_of(forms.begin(), forms.end(),
                       [object](const QPointer<QObject>& f) { return f == object; });
}

// Each translated property gets its own pair of dynamic properties, e.g. "kvLangOriginal_text" and
// "kvLangShown_text".
QByteArray originalKey(const QString& property) {
    return "kvLangOriginal_" + property.toLatin1();
}
QByteArray shownKey(const QString& property) {
    return "kvLangShown_" + property.toLatin1();
}

} // namespace

TdnLanguage::TdnLanguage(QObject* owner, const QByteArray& storedSet) : QObject(owner) {
    m_properties = {QStringLiteral("text"), QStringLiteral("title"), QStringLiteral("windowTitle"),
                    QStringLiteral("toolTip")};
    m_specialClasses = {
        QStringLiteral("QAction"),    QStringLiteral("QMenu"),     QStringLiteral("QTabBar"),
        QStringLiteral("QTabWidget"), QStringLiteral("QListView"), QStringLiteral("QTreeView"),
        QStringLiteral("QStatusBar"), QStringLiteral("QComboBox"), QStringLiteral("TdnMenuEx")};
    // A null or non-widget owner is never registered, so no language switch walks it.
    if (owner && owner->isWidgetType()) {
        languageForms().append(owner);
        ++g_parentFormCount;
        m_countsForm = true;
    }

    const QString file = paths::programDir() + QStringLiteral("/dn.local");
    QString error;
    m_fileResult = LoadFromFile(file, &error);
    // A damaged file changes nothing: the component starts without the file's languages.
    if (m_fileResult == LoadResult::Damaged)
        qWarning().noquote() << "language file" << error << "- not loaded";
    // The stored set is read after the file, and a failure only logs a warning.
    if (!storedSet.isEmpty() && !ReadStoredSet(storedSet, &error))
        qWarning().noquote() << "stored language set not loaded:" << error;
    Loaded();
}

TdnLanguage::~TdnLanguage() {
    // The owner's entry stays in the form list; it turns null only when the owner object is
    // destroyed.
    if (m_countsForm)
        --g_parentFormCount;
}

void TdnLanguage::SetLang(const QString& name) {
    TuiLang::SetLang(name);
    m_languageName = name;
    auto& forms = languageForms();
    // Drops the null entries of destroyed forms before walking.
    forms.removeAll(QPointer<QObject>());
    // The walk iterates a copy, so forms registered or destroyed while texts are rewritten do not
    // disturb the loop.
    const QList<QPointer<QObject>> snapshot = forms;
    for (const QPointer<QObject>& form : snapshot) {
        if (!form)
            continue;
        // The texts the walk gathers are not needed here and are discarded.
        QStringList scratch;
        TranslateComponent(form, scratch, true);
    }
    // The signal is emitted on every call. The long name is empty when the identifier is unknown.
    emit languageChanged(m_languageName, GetLanguageLongNameByShortID(m_languageName));
}

int TdnLanguage::GetLanguageIndexByShortID(const QString& shortId) const {
    return Resources().indexOf(shortId);
}

QString TdnLanguage::GetLanguageShortIDByIndex(int index) const {
    return Resources().name(index);
}

QString TdnLanguage::GetLanguageLongNameByShortID(const QString& shortId) {
    return lang::nativeLanguageName(shortId);
}

QString TdnLanguage::GetLanguageLongNameByLangID(const QString& langId) {
    return lang::nativeLanguageName(langId);
}

QString TdnLanguage::GetOSDefaultLang() {
    return lang::systemLanguageId();
}

void TdnLanguage::SetAutoSelect(bool on) {
    // Setting false only stores the flag. Setting true also selects the base's system language
    // codes at once.
    m_autoSelect = on;
    if (on)
        SetLang(GetOSLanguageCodes());
}

int TdnLanguage::dnParentFormCount() {
    return g_parentFormCount;
}

QList<QObject*> TdnLanguage::LanguageForms() {
    QList<QObject*> out;
    for (const QPointer<QObject>& form : languageForms()) {
        if (form)
            out.append(form.data());
    }
    return out;
}

// Names the owner chain, not the component itself. Example: button "ok" in group box "box" on form
// MainForm. ok is not a form and its owner box is not either, so the result is
// GetComponentBaseName(box) + ".box". For box, the owner is the form, which gives "MainForm", so
// the result is "MainForm.box".
QString TdnLanguage::GetComponentBaseName(const QObject* component) {
    if (!component)
        return {};
    if (isForm(component))
        return bareName(component->metaObject()->className());
    const QObject* owner = component->parent();
    if (!owner)
        return {};
    if (isForm(owner))
        return bareName(owner->metaObject()->className());
    return GetComponentBaseName(owner) + QLatin1Char('.') + owner->objectName();
}

void TdnLanguage::TranslateComponent(QObject* component, QStringList& texts, bool translate,
                                     const QString& baseName) {
    if (!component)
        return;
    // The name is derived only when the caller passes none. Recursive calls pass theirs on.
    const QString base = baseName.isEmpty() ? GetComponentBaseName(component) : baseName;
    // A leaf object only has its properties handled. An object with children goes through
    // translateChildren, which handles its properties first.
    if (!component->children().isEmpty())
        translateChildren(component, texts, base, translate);
    else
        translateProperties(component, texts, translate);
}

void TdnLanguage::translateChildren(QObject* component, QStringList& texts, const QString& baseName,
                                    bool translate) {
    translateProperties(component, texts, translate);
    // Children of a form keep the form's base name, and deeper levels append the owner's object
    // name, e.g. children of box get "MainForm.box".
    const QString childBase =
        isForm(component) ? baseName : baseName + QLatin1Char('.') + component->objectName();
    // The object list may change while texts are written (a layout reacting to a new text): walk a
    // copy and skip the children that went away.
    const QList<QPointer<QObject>> children = [component] {
        QList<QPointer<QObject>> list;
        for (QObject* child : component->children())
            list.append(child);
        return list;
    }();
    for (const QPointer<QObject>& child : children) {
        if (!child)
            continue;
        // The checks run in order, so a class listed both as special and as custom goes to
        // translateSpecial.
        if (isOfClass(child, m_specialClasses)) {
            translateSpecial(child, texts, childBase, translate);
            continue;
        }
        if (isOfClass(child, m_customClasses)) {
            // A custom class with no handler set is skipped with its whole subtree, and its texts
            // stay as they are.
            if (OnCustomTranslate)
                OnCustomTranslate(child, texts, childBase, translate);
            continue;
        }
        // Scene objects are skipped together with all of their descendants; the scene re-applies
        // them itself.
        if (IsSceneObject(child))
            continue;
        translateChildren(child, texts, childBase, translate);
    }
}

void TdnLanguage::translateSpecial(QObject* component, QStringList& texts, const QString& baseName,
                                   bool translate) {
    // Only the container classes are descended into. The other special classes (actions, menus,
    // ...) return here with their texts untouched. The container's own properties are never
    // translated, and its children reuse the container's base name.
    if (!isOfClass(component, specialContainers()))
        return;
    const QList<QObject*> children = component->children();
    for (QObject* child : children) {
        if (isOfClass(child, m_specialClasses))
            translateSpecial(child, texts, baseName, translate);
        else if (!IsSceneObject(child))
            translateChildren(child, texts, baseName, translate);
    }
}

void TdnLanguage::translateProperties(QObject* component, QStringList& texts, bool translate) {
    // A scene's control: its scene shows its texts (translated or, for data such as a key name, as
    // they are); translating them here as well would translate a translation or a name.
    if (IsSceneControl(component))
        return;
    const QMetaObject* meta = component->metaObject();
    for (const QString& name : m_properties) {
        // Editors skip only "text"; their toolTip and windowTitle are still translated.
        if (name == QLatin1String("text") && isOfClass(component, editorClasses()))
            continue;
        const int index = meta->indexOfProperty(name.toLatin1().constData());
        if (index < 0)
            continue;
        const QMetaProperty property = meta->property(index);
        if (!property.isReadable())
            continue;
        const QVariant raw = property.read(component);
        if (!raw.isValid() || !raw.canConvert<QString>())
            continue;
        const QString current = raw.toString();

        // The original is what the walk found first, as long as the text still shows what the walk
        // wrote; a text the program set since then is the new original.
        const QVariant storedOriginal = component->property(originalKey(name));
        const QVariant storedShown = component->property(shownKey(name));
        QString original = current;
        // Example: a label shows "OK". Switching to B writes "Bien" and stores original "OK" and
        // shown "Bien". On the next switch the label still shows "Bien", which equals the shown
        // value, so "OK" is translated again. Had the program set "Cancel" meanwhile, the values
        // would differ and "Cancel" would become the new original.
        if (storedOriginal.isValid() && storedShown.isValid() && storedShown.toString() == current)
            original = storedOriginal.toString();
        if (original.isEmpty())
            continue;

        // The original is collected even when translate is false; this is how CollectOriginalTexts
        // gathers texts.
        texts.append(original);
        const QString translation = TranslateText(original);
        // With no translation or a read-only property, neither the text nor the stored pair
        // changes.
        if (!translate || translation.isEmpty() || !property.isWritable())
            continue;
        if (translation != current)
            property.write(component, translation);
        component->setProperty(originalKey(name), original);
        // The shown value is read back rather than taken from `translation`, because the check
        // above compares against what the property returns on the next walk.
        component->setProperty(shownKey(name), property.read(component).toString());
    }
}

const QStringList& TdnLanguage::ExtraOriginalTexts() {
    static const QStringList texts{QStringLiteral("Down"),
                                   QStringLiteral("Up"),
                                   QStringLiteral("ms"),
                                   QStringLiteral("Mouse Click"),
                                   QStringLiteral("Mouse Right Click"),
                                   QStringLiteral("Mouse Middle Click"),
                                   QStringLiteral("Backward(Mouse)"),
                                   QStringLiteral("Forward(Mouse)"),
                                   QStringLiteral("Wheel up(Mouse)"),
                                   QStringLiteral("Wheel Down(Mouse)")};
    return texts;
}

void TdnLanguage::CollectOriginalTexts() {
    // RetranslateScenes runs between BeginCollectTexts and EndCollectTexts so that the scenes'
    // texts are gathered. CollectedTexts may be null, and then nothing from the scenes is added.
    BeginCollectTexts();
    RetranslateScenes();
    if (const lang::TextList* collected = CollectedTexts())
        Original().addAll(collected->items());
    EndCollectTexts();
    QStringList texts;
    // With translate false, the walk only gathers originals and writes no property.
    for (QObject* form : LanguageForms())
        TranslateComponent(form, texts, false);
    Original().addAll(texts);
    Original().addAll(ExtraOriginalTexts());
    // Re-selecting runs the full SetLang walk and emits the signal again. It is skipped when no
    // language was ever selected.
    if (!m_languageName.isEmpty())
        SetLang(m_languageName);
}

} // namespace kv
