#pragma once
// TdnLanguage: the language component of a main form. It loads "dn.local" from the program folder,
// keeps a process-wide list of the forms that own one, and on every language selection walks those
// forms and translates the text properties of their objects ("text", "title", "windowTitle",
// "toolTip"). The walk always translates from the original text it found first, so a switch
// A -> B -> "en" shows B's texts and then the originals. Scenes (see TranslateEngine.h) are left to
// translate themselves; objects of the special classes (actions, menus, tab bars, item views, status bars,
// combo boxes, skinned menus) keep their texts.
//
// Usage on a main form:
//     auto* language = new kv::TdnLanguage(this);              // loads dn.local
//     language->SetLang(language->GetLanguageShortIDByIndex(i)); // translates every registered form
// and kv::TranslateText("WARNING") for texts built in code.

#include "skin/lang/LanguageSet.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace kv {

class TdnLanguage : public QObject, public TuiLang {
    Q_OBJECT
public:
    // Creates the component for `owner` (registered as a language form when it is a widget), loads
    // "dn.local" from the program folder, then the set stored with the form (`storedSet`, may be empty),
    // then runs the load-time step.
    explicit TdnLanguage(QObject* owner = nullptr, const QByteArray& storedSet = {});
    ~TdnLanguage() override;

    // The selected language name; empty until a language was selected.
    QString Lang() const override { return m_languageName; }
    // Selects a language ("en": the originals) and re-translates every registered form. Runs fully on
    // every call, also when the name does not change.
    void SetLang(const QString& name) override;

    // Position of the first language carrying `shortId` (without regard to case); -1 when none.
    int GetLanguageIndexByShortID(const QString& shortId) const;
    // Name of language `index`; empty when out of range.
    QString GetLanguageShortIDByIndex(int index) const;
    // Native name of a language identifier ("0804" -> "中文(简体)"); empty when unknown.
    static QString GetLanguageLongNameByShortID(const QString& shortId);
    static QString GetLanguageLongNameByLangID(const QString& langId);
    // The system language identifier as four upper-case hex digits ("0409").
    static QString GetOSDefaultLang();

    // The component's own AutoSelect (false by default); setting it true selects the system language.
    bool AutoSelect() const { return m_autoSelect; }
    void SetAutoSelect(bool on);

    // What reading "dn.local" at creation gave (Missing when there is none).
    LoadResult LanguageFileResult() const { return m_fileResult; }

    // The process-wide count of language components owned by forms.
    static int dnParentFormCount();
    // The forms that own a language component, in creation order (destroyed forms are left out).
    static QList<QObject*> LanguageForms();

    // Names of the properties the walk translates, and the classes it hands to the special handler.
    const QStringList& TranslatePropertyList() const { return m_properties; }
    const QStringList& SpecialClassName() const { return m_specialClasses; }
    // Classes handed to OnCustomTranslate instead of being walked.
    QStringList CustomClassList() const { return m_customClasses; }
    void SetCustomClassList(const QStringList& classes) { m_customClasses = classes; }
    std::function<void(QObject* component, QStringList& texts, const QString& baseName, bool translate)>
        OnCustomTranslate;

    // Walks `component` and what it owns; every original text met is appended to `texts`, and when
    // `translate` is true its translation is shown.
    void TranslateComponent(QObject* component, QStringList& texts, bool translate,
                            const QString& baseName = {});
    // "Form.Owner.Name"-style name of the object a component sits in (the class name for a form).
    static QString GetComponentBaseName(const QObject* component);

    // Gathers every original text of the registered scenes and forms, and the texts the programs build
    // at run time, into Original (for preparing a language file). Re-selects the current language.
    void CollectOriginalTexts();
    static const QStringList& ExtraOriginalTexts();

signals:
    void languageChanged(const QString& shortId, const QString& longName);

private:
    void translateChildren(QObject* component, QStringList& texts, const QString& baseName, bool translate);
    void translateProperties(QObject* component, QStringList& texts, bool translate);
    void translateSpecial(QObject* component, QStringList& texts, const QString& baseName, bool translate);

    QString m_languageName;
    bool m_autoSelect = false;
    bool m_countsForm = false;
    LoadResult m_fileResult = LoadResult::Missing;
    QStringList m_properties;
    QStringList m_specialClasses;
    QStringList m_customClasses;
};

} // namespace kv
