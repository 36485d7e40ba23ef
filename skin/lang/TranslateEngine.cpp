/*
 * Keeps one process-wide engine state behind engine(): the registered scenes, the active table
 * with two hash indexes, an optional collect list, the restoring flag and an optional custom
 * routine. TranslateText checks the custom routine first, then collects, then looks up the active
 * table, by name or, while restoring, by value. Switching tables runs the scenes twice. The first
 * pass, with restoring set, turns the shown translations back into originals, so the previous
 * table must still be installed then. The second pass applies the new table.
 */
#include "skin/lang/TranslateEngine.h"

#include <QHash>
#include <QObject>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <vector>

namespace kv {

namespace {

// The active table with indexes for both lookup directions: first line in table order wins.
struct ActiveTable {
    // Copies the lines, so the source table can change or be destroyed afterwards. Each index
    // keeps only the first line for a key in the copy's order, so a later line with the same name
    // or value never overrides it.
    explicit ActiveTable(const lang::TextList& source) : lines(true, true) {
        lines.addAll(source.items());
        for (const QString& line : lines.items()) {
            if (!lang::TextList::hasName(line))
                continue;
            const QString name = lang::TextList::nameOf(line);
            const QString value = lang::TextList::valueOf(line);
            if (!byName.contains(name))
                byName.insert(name, value);
            // Reverse index for restoring: when two names share one translation, the text restores
            // to the name whose line comes first.
            if (!byValue.contains(value))
                byValue.insert(value, name);
        }
    }
    lang::TextList lines;
    QHash<QString, QString> byName;
    QHash<QString, QString> byValue;
};

struct Engine {
    std::vector<lang::Scene*> scenes;
    std::unique_ptr<ActiveTable> active;
    std::unique_ptr<lang::TextList> collected;
    bool restoring = false;
    std::function<QString(const QString&)> customProc;
};

Engine& engine() {
    // Function-local static, created on first use and shared by every caller.
    static Engine instance;
    return instance;
}

} // namespace

QString TranslateText(const QString& text) {
    // Empty text is neither collected nor looked up.
    if (text.isEmpty())
        return text;
    Engine& e = engine();
    // A custom routine replaces both collecting and the table; an empty answer keeps the text
    // unchanged.
    if (e.customProc) {
        if (!e.customProc(text).isEmpty())
            return e.customProc(text);
        return text;
    }
    if (e.collected)
        e.collected->add(text);
    if (!e.active)
        return text;
    const auto& index = e.restoring ? e.active->byValue : e.active->byName;
    const auto it = index.constFind(text);
    // A line such as "Open=" has an empty translation, so "Open" is returned as it is.
    if (it == index.constEnd() || it->isEmpty())
        return text;
    return *it;
}

void RegisterScene(lang::Scene* scene) {
    if (!scene)
        return;
    auto& scenes = engine().scenes;
    if (std::find(scenes.begin(), scenes.end(), scene) == scenes.end())
        scenes.push_back(scene);
}

void UnregisterScene(lang::Scene* scene) {
    auto& scenes = engine().scenes;
    scenes.erase(std::remove(scenes.begin(), scenes.end(), scene), scenes.end());
}

void RetranslateScenes() {
    // A scene may come or go while another re-applies its texts: walk a copy and skip the gone ones.
    const std::vector<lang::Scene*> snapshot = engine().scenes;
    for (lang::Scene* scene : snapshot) {
        const auto& now = engine().scenes;
        if (std::find(now.begin(), now.end(), scene) != now.end())
            scene->ApplyStyles();
    }
}

bool IsSceneObject(const QObject* object) {
    if (!object)
        return false;
    const auto& scenes = engine().scenes;
    return std::any_of(scenes.begin(), scenes.end(),
                       [object](const lang::Scene* s) { return s->SceneObject() == object; });
}

bool IsSceneControl(const QObject* object) {
    return object && object->property(kSceneTextProperty).isValid();
}

void SetTranslationTable(const lang::TextList* table) {
    if (!table)
        return;
    // Copy first: `table` may be the active table itself, which the reset drops.
    auto fresh = std::make_unique<ActiveTable>(*table);
    // The reset restores the scenes through the old table's byValue index; only then is the new
    // copy installed and the scenes translated again.
    ResetTranslationTable();
    engine().active = std::move(fresh);
    RetranslateScenes();
}

void ResetTranslationTable() {
    Engine& e = engine();
    if (!e.active)
        return;
    // The destructor clears the flag even when ApplyStyles leaves by an exception.
    struct Restoring {
        Restoring() { engine().restoring = true; }
        ~Restoring() { engine().restoring = false; }
    };
    {
        Restoring guard;
        RetranslateScenes();
    }
    // Dropped only after the restoring pass, which needs byValue.
    e.active.reset();
}

const lang::TextList* ActiveTranslationTable() {
    const auto& active = engine().active;
    return active ? &active->lines : nullptr;
}

bool RestoringOriginals() {
    return engine().restoring;
}

void BeginCollectTexts() {
    // With the table dropped, later TranslateText calls see and collect the originals. The collect
    // list is created only after the restoring pass, so when collecting was off, the texts passing
    // through that pass are not gathered.
    ResetTranslationTable();
    Engine& e = engine();
    // A second Begin keeps the texts already gathered.
    if (!e.collected)
        e.collected = std::make_unique<lang::TextList>(true, true);
}

void EndCollectTexts() {
    engine().collected.reset();
}

const lang::TextList* CollectedTexts() {
    return engine().collected.get();
}

void SetCustomTranslateProc(std::function<QString(const QString&)> proc) {
    engine().customProc = std::move(proc);
}

} // namespace kv
