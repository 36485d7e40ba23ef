#pragma once
// The process-wide translation engine. Every text a window or menu shows passes through TranslateText,
// which maps an original (English) text to the active language by the active translation table.
// Scenes (windows whose text controls translate themselves) register here and are asked to re-apply
// their texts whenever the table changes. Main thread only.

#include "skin/lang/LangTextList.h"

#include <QString>

#include <functional>

class QObject;

namespace kv {

namespace lang {

// What the engine needs of a scene: re-apply the styles (and so the texts) of all its controls, and
// tell the object it stands for, so that the form walk leaves it to the scene.
class Scene {
public:
    virtual ~Scene() = default;
    virtual void ApplyStyles() = 0;
    virtual const QObject* SceneObject() const { return nullptr; }
};

} // namespace lang

// The translation of `text` by the active table: the value of the first line whose name is `text`
// (case-sensitive); while the originals are being restored, the name of the first line whose value is
// `text`. A text without a line or with an empty translation is returned as it is.
QString TranslateText(const QString& text);

void RegisterScene(lang::Scene* scene);
void UnregisterScene(lang::Scene* scene);
// Asks every registered scene, in registration order, to re-apply its texts.
void RetranslateScenes();
// True when `object` is the object of a registered scene.
bool IsSceneObject(const QObject* object);
// The dynamic property by which a scene marks a control whose texts it shows itself (true: through
// TranslateText, false: as they are, e.g. a key name); the form walk leaves such a control's texts to
// the scene.
inline constexpr const char* kSceneTextProperty = "kvAutoTranslate";
bool IsSceneControl(const QObject* object);

// Installs a private copy of `table` as the active table and re-translates the scenes (after restoring
// the originals of the previous table). A null table changes nothing.
void SetTranslationTable(const lang::TextList* table);
// Restores the original texts in the scenes and drops the active table.
void ResetTranslationTable();
// The active table, or null.
const lang::TextList* ActiveTranslationTable();
// True while ResetTranslationTable re-translates the scenes (lookups run from translation to original).
bool RestoringOriginals();

// Collect mode: every text passed to TranslateText is gathered (sorted, each once).
void BeginCollectTexts();
void EndCollectTexts();
const lang::TextList* CollectedTexts();

// A routine that replaces the whole lookup; empty by default (neither program installs one).
void SetCustomTranslateProc(std::function<QString(const QString&)> proc);

} // namespace kv
