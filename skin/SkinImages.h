#pragma once
// TImageDataBase: the skin images of the configuration program, loaded by file name from the skin
// folder of the current language and cached, so that every window asks for its images by name.
// Names are looked up on disk without regard to letter case ("Buttons" finds "buttons"); the cache
// itself compares names exactly. Main thread only; create it after the QApplication exists.
// TdnImageData is one cached image; ImageDataBaseScope creates the program's one database for the
// length of a scope.

#include <QPixmap>
#include <QString>

#include <vector>

namespace kv {

// One cache entry.
struct TdnImageData {
    QString ImageName; // the name asked for, such as "ok-1.png": the cache key
    QString ImagePath; // the file it was loaded from
    QPixmap Image;
};

class TImageDataBase {
public:
    // Empty cache; base folder = the program folder.
    TImageDataBase();
    // Empty cache; base folder = `path`.
    explicit TImageDataBase(const QString& path);
    ~TImageDataBase();
    TImageDataBase(const TImageDataBase&) = delete;
    TImageDataBase& operator=(const TImageDataBase&) = delete;

    // Sets the skin folder (a "/" is appended when missing) and empties the cache.
    void SetImageBasePath(const QString& path);
    QString ImageBasePath() const { return m_basePath; }

    // Puts image `name` into `target`: "EMPTY" gives an empty image; a cached name gives the cached
    // image; otherwise the file `imagePath` + `name` (when `imagePath` is not empty, joined as is) or
    // base folder + `subPath` + "/" + `name` is loaded and cached. A missing or empty image leaves
    // `target` as it was. True when `target` was set.
    bool AssignIMAGE(QPixmap& target, const QString& name, const QString& subPath = {},
                     const QString& imagePath = {});
    // The image `name` from the cache, or loaded from `imagePath` + `name` / base folder + `name`;
    // an empty image when there is none.
    QPixmap IMAGE(const QString& name, const QString& imagePath = {});
    // The first cache entry whose name equals `name` exactly; null when none.
    const TdnImageData* FindImage(const QString& name) const;
    int CachedCount() const { return int(m_cache.size()); }

private:
    const TdnImageData* load(const QString& name, const QString& path);

    QString m_basePath;
    std::vector<TdnImageData> m_cache;
};

// The configuration program's one database, while an ImageDataBaseScope lives; null otherwise.
TImageDataBase* ImageDataBase();

// Creates the program's database (base folder: program folder + "Images/0409") and destroys it at the
// end of the scope. Create it after the QApplication, in main().
class ImageDataBaseScope {
public:
    ImageDataBaseScope();
    ~ImageDataBaseScope();
    ImageDataBaseScope(const ImageDataBaseScope&) = delete;
    ImageDataBaseScope& operator=(const ImageDataBaseScope&) = delete;
};

// True when `name` names nothing but one entry inside a folder: no "/" or "\\", not "." or "..", no
// control characters. The empty name passes (it names the folder itself).
bool IsPlainFolderName(const QString& name);

// The skin folder of a language: program folder + "images/" + `languageName` when that folder exists,
// else program folder + "images/0409". An empty name (no language) and a name that is not a plain
// folder name give the "0409" folder too.
QString LanguageImageFolder(const QString& programDir, const QString& languageName);

} // namespace kv
