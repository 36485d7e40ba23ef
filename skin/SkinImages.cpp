/*
 * Keeps a cache of skin images loaded from a base folder, provides one program-wide instance of
 * it, and picks the image folder for a language. AssignIMAGE and IMAGE look a name up in the cache
 * first; otherwise they build a path, resolve it ignoring case, load it and append it to the
 * cache. ImageDataBaseScope creates the global instance when constructed and destroys it when
 * destroyed, so ImageDataBase returns null outside such a scope.
 */
#include "skin/SkinImages.h"

#include "platform/PathResolver.h"
#include "platform/UserPaths.h"

#include <QFileInfo>

#include <memory>

namespace kv {

namespace {
std::unique_ptr<TImageDataBase>& globalDataBase() {
    static std::unique_ptr<TImageDataBase> instance;
    return instance;
}

// The trailing slash lets names be appended directly: "skin" becomes "skin/".
QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
} // namespace

TImageDataBase::TImageDataBase() : m_basePath(withSlash(paths::programDir())) {}

TImageDataBase::TImageDataBase(const QString& path) {
    SetImageBasePath(path);
}

TImageDataBase::~TImageDataBase() = default;

void TImageDataBase::SetImageBasePath(const QString& path) {
    m_basePath = withSlash(path);
    // Cached images came from the old folder, so the cache is emptied.
    m_cache.clear();
}

const TdnImageData* TImageDataBase::FindImage(const QString& name) const {
    // The cache is keyed by name alone, so a later lookup of the same name with another folder
    // gets the image that is already cached.
    for (const TdnImageData& entry : m_cache) {
        if (entry.ImageName == name)
            return &entry;
    }
    return nullptr;
}

const TdnImageData* TImageDataBase::load(const QString& name, const QString& path) {
    const QString file = resolvePathIgnoringCase(path);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return nullptr;
    QPixmap image;
    // Files that fail to load, or that have a zero width or height, are not cached, and the caller
    // gets null.
    if (!image.load(file) || image.width() < 1 || image.height() < 1)
        return nullptr;
    m_cache.push_back(TdnImageData{name, file, image});
    return &m_cache.back();
}

bool TImageDataBase::AssignIMAGE(QPixmap& target, const QString& name, const QString& subPath,
                                 const QString& imagePath) {
    // The name "EMPTY" clears the target and succeeds without reading any file.
    if (name == QLatin1String("EMPTY")) {
        target = QPixmap();
        return true;
    }
    if (const TdnImageData* cached = FindImage(name)) {
        target = cached->Image;
        return true;
    }
    QString path;
    // imagePath wins over subPath, and subPath over the base folder alone. With base "/app/",
    // subPath "menu" and name "bg.png", the path is "/app/menu/bg.png". imagePath must end with
    // its own separator, since the name is appended to it directly.
    if (!imagePath.isEmpty())
        path = imagePath + name;
    else if (!subPath.isEmpty())
        path = m_basePath + subPath + QLatin1Char('/') + name;
    else
        path = m_basePath + name;
    const TdnImageData* loaded = load(name, path);
    if (!loaded)
        return false;
    target = loaded->Image;
    return true;
}

QPixmap TImageDataBase::IMAGE(const QString& name, const QString& imagePath) {
    if (const TdnImageData* cached = FindImage(name))
        return cached->Image;
    const QString path = (imagePath.isEmpty() ? m_basePath : imagePath) + name;
    const TdnImageData* loaded = load(name, path);
    return loaded ? loaded->Image : QPixmap();
}

TImageDataBase* ImageDataBase() {
    return globalDataBase().get();
}

ImageDataBaseScope::ImageDataBaseScope() {
    // Replaces any earlier global instance with one rooted at the fixed image folder under the
    // program folder.
    globalDataBase() = std::make_unique<TImageDataBase>(paths::programDir() + QStringLiteral("/Images/0409"));
}

ImageDataBaseScope::~ImageDataBaseScope() {
    globalDataBase().reset();
}

// Rejects ".", "..", and any name containing a slash, a backslash or a control character, so the
// name can only ever name one folder directly inside the images folder.
bool IsPlainFolderName(const QString& name) {
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

QString LanguageImageFolder(const QString& programDir, const QString& languageName) {
    const QString images = withSlash(programDir) + QStringLiteral("images");
    const QString fallback = images + QStringLiteral("/0409");
    // No language (no language file, or a damaged one) is no reason to go without a skin.
    if (languageName.isEmpty() || !IsPlainFolderName(languageName))
        return fallback;
    // The folder is matched ignoring case and must be an existing directory; otherwise the
    // fallback folder is used.
    const QString found = resolvePathIgnoringCase(images + QLatin1Char('/') + languageName);
    if (!found.isEmpty() && QFileInfo(found).isDir())
        return found;
    return fallback;
}

} // namespace kv
