/*
 * Maps registry keys and values onto folders and files below root(). keyFolder turns a hive and a
 * backslash-separated key path into a folder, escaping each component with escapeName. valueFile
 * adds the escaped value name and a type tag, and every read, write and delete goes through those
 * two. A write needs the key folder to exist already, and openKey with create makes it. Each write
 * replaces the file through writeFileAtomically and then removes the file of the other type.
 */
#include "platform/Registry.h"

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/RegularFile.h"
#include "platform/UserPaths.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace kv::registry {

namespace {

// Only these characters are kept as they are; anything else, '%' included, is percent-encoded. So
// an escaped name decodes back to one original, and every '%' in the output starts an escape.
bool plainChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
           c == u'_' || c == u' ' || c == u'-';
}

// Only the two hives defined in the header map to a folder; any other handle gives an empty name,
// which keyFolder reports as an error.
QString hiveFolder(HKEY hive) {
    switch (hive) {
    case HKEY_CURRENT_USER:
        return QStringLiteral("hkey_current_user");
    case HKEY_LOCAL_MACHINE:
        return QStringLiteral("hkey_local_machine");
    default:
        return QString();
    }
}

// Every type other than Integer gets the binary tag, ValueType::None included.
const char* typeTag(ValueType type) {
    return type == ValueType::Integer ? ".dword" : ".bin";
}

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

} // namespace

// The refused names are checked before lowering, and lowering comes first so that names differing
// only in case share one file. Example: "Max Ä" becomes "max %C3%A4", since ä is two UTF-8 bytes
// and the hex digits are upper-cased.
QString escapeName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    const QString lower = name.toLower();
    QString out;
    out.reserve(lower.size());
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar c = lower.at(i);
        if (plainChar(c.unicode())) {
            out.append(c);
            continue;
        }
        // One code point (a surrogate pair stays together) as percent-encoded UTF-8.
        qsizetype len = 1;
        // A high surrogate followed by its low surrogate is encoded together, so the pair gives
        // the four UTF-8 bytes of one character.
        if (c.isHighSurrogate() && i + 1 < lower.size() && lower.at(i + 1).isLowSurrogate())
            len = 2;
        const QByteArray utf8 = lower.mid(i, len).toUtf8();
        for (const char byte : utf8)
            out += QStringLiteral("%%1")
                       .arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0'))
                       .toUpper();
        i += len - 1;
    }
    return out;
}

Registry::Registry(QString root) : m_root(std::move(root)) {}

QString Registry::root() const {
    return m_root.isEmpty() ? paths::registryRoot() : m_root;
}

QString Registry::keyFolder(HKEY hive, const QString& keyPath, QString* error) const {
    const QString hiveName = hiveFolder(hive);
    if (hiveName.isEmpty()) {
        // The handle is printed in hex, so 0x80000003 gives "unknown registry hive 0x80000003".
        setError(error, QStringLiteral("unknown registry hive 0x%1").arg(hive, 0, 16));
        return QString();
    }
    QString folder = root() + QLatin1Char('/') + hiveName;
    int components = 0;
    // Example: "Software\Kv\" splits into "Software" and "Kv", the empty tail is skipped, and the
    // result is <root>/hkey_current_user/software/kv.
    for (const QString& part : keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        const QString escaped = escapeName(part);
        if (escaped.isEmpty()) {
            setError(
                error,
                QStringLiteral("registry key \"%1\": the name \"%2\" is not allowed").arg(keyPath, part));
            return QString();
        }
        folder += QLatin1Char('/') + escaped;
        ++components;
    }
    // A path of separators only, such as "\", has no component and would otherwise name the hive
    // folder itself.
    if (components == 0) {
        setError(error, QStringLiteral("registry key \"%1\": empty key path").arg(keyPath));
        return QString();
    }
    return folder;
}

bool Registry::keyExists(HKEY hive, const QString& keyPath) const {
    const QString folder = keyFolder(hive, keyPath);
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

bool Registry::openKey(HKEY hive, const QString& keyPath, bool create, QString* error) const {
    const QString folder = keyFolder(hive, keyPath, error);
    if (folder.isEmpty())
        return false;
    // An existing folder is accepted whether or not create is set; when creation fails,
    // ensureFolder's reason is passed on with the key path.
    if (QFileInfo(folder).isDir())
        return true;
    if (!create) {
        setError(error, QStringLiteral("registry key \"%1\" does not exist").arg(keyPath));
        return false;
    }
    QString reason;
    if (!ensureFolder(folder, true, &reason)) {
        setError(error, QStringLiteral("cannot create registry key \"%1\": %2").arg(keyPath, reason));
        return false;
    }
    return true;
}

QString Registry::valueFile(HKEY hive, const QString& keyPath, const QString& name, ValueType type) const {
    const QString folder = keyFolder(hive, keyPath);
    const QString escaped = escapeName(name);
    if (folder.isEmpty() || escaped.isEmpty())
        return QString();
    return folder + QLatin1Char('/') + escaped + QLatin1String(typeTag(type));
}

ValueType Registry::valueType(HKEY hive, const QString& keyPath, const QString& name) const {
    // Binary is looked at first, so if both files exist the value counts as Binary.
    for (const ValueType type : {ValueType::Binary, ValueType::Integer}) {
        const QString file = valueFile(hive, keyPath, name, type);
        if (!file.isEmpty() && QFileInfo(file).isFile())
            return type;
    }
    return ValueType::None;
}

std::optional<QByteArray> Registry::readBinary(HKEY hive, const QString& keyPath, const QString& name,
                                               QString* error) const {
    const QString path = valueFile(hive, keyPath, name, ValueType::Binary);
    if (path.isEmpty()) {
        setError(error,
                 QStringLiteral("registry value \"%1\" of key \"%2\": name not allowed").arg(name, keyPath));
        return std::nullopt;
    }
    if (!QFileInfo(path).isFile()) {
        setError(error, QStringLiteral("registry value \"%1\" of key \"%2\" is missing or not binary")
                            .arg(name, keyPath));
        return std::nullopt;
    }
    QByteArray bytes;
    switch (readRegularFile(path, MaxValueSize, &bytes, error)) {
    case RegularFileStatus::Read:
        break;
    // The file can still vanish between the isFile check above and the open.
    case RegularFileStatus::Missing:
        setError(error, QStringLiteral("registry value \"%1\" of key \"%2\" is missing").arg(name, keyPath));
        return std::nullopt;
    // readRegularFile has already put its reason, with the path, into *error.
    case RegularFileStatus::Refused:
        return std::nullopt;
    }
    return bytes;
}

bool Registry::writeValue(HKEY hive, const QString& keyPath, const QString& name, ValueType type,
                          const QByteArray& bytes, QString* error) const {
    // The key is resolved first, so an unknown hive or a refused component gets its own message
    // before the value name is checked.
    const QString folder = keyFolder(hive, keyPath, error);
    if (folder.isEmpty())
        return false;
    const QString path = valueFile(hive, keyPath, name, type);
    if (path.isEmpty()) {
        setError(error, QStringLiteral("registry value \"%1\": name not allowed").arg(name));
        return false;
    }
    // Writing never creates the key; openKey with create must come first.
    if (!QFileInfo(folder).isDir()) {
        setError(error, QStringLiteral("registry key \"%1\" does not exist").arg(keyPath));
        return false;
    }
    if (!writeFileAtomically(path, bytes, error))
        return false;
    // A value has one type: the file of the other goes.
    const ValueType other = type == ValueType::Binary ? ValueType::Integer : ValueType::Binary;
    // This runs only after a successful write, so when the write fails the earlier value of either
    // type stays.
    QFile::remove(valueFile(hive, keyPath, name, other));
    return true;
}

bool Registry::writeBinary(HKEY hive, const QString& keyPath, const QString& name, const QByteArray& bytes,
                           QString* error) const {
    return writeValue(hive, keyPath, name, ValueType::Binary, bytes, error);
}

std::optional<std::int32_t> Registry::readInteger(HKEY hive, const QString& keyPath, const QString& name,
                                                  QString* error) const {
    const QString path = valueFile(hive, keyPath, name, ValueType::Integer);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        setError(error, QStringLiteral("registry value \"%1\" of key \"%2\" is missing or not an integer")
                            .arg(name, keyPath));
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    // Asking for up to 5 bytes tells a longer file apart from one of exactly 4 bytes.
    const QByteArray bytes = file.read(5);
    if (bytes.size() != 4) {
        setError(error, QStringLiteral("%1: an integer value holds 4 bytes").arg(path));
        return std::nullopt;
    }
    const auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    // Little-endian: the bytes 01 00 00 80 give 0x80000001, which as int32 is -2147483647.
    return static_cast<std::int32_t>(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
}

bool Registry::writeInteger(HKEY hive, const QString& keyPath, const QString& name, std::int32_t value,
                            QString* error) const {
    // Going through uint32 keeps the shifts well defined for negative values: -2 becomes the bytes
    // FE FF FF FF.
    const auto u = static_cast<std::uint32_t>(value);
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return writeValue(hive, keyPath, name, ValueType::Integer, bytes, error);
}

bool Registry::deleteValue(HKEY hive, const QString& keyPath, const QString& name) const {
    bool ok = true;
    // A refused name fails on the first pass, before anything is removed; a file that does not
    // exist counts as removed.
    for (const ValueType type : {ValueType::Binary, ValueType::Integer}) {
        const QString file = valueFile(hive, keyPath, name, type);
        if (file.isEmpty())
            return false;
        if (QFileInfo(file).isFile() && !QFile::remove(file))
            ok = false;
    }
    return ok;
}

} // namespace kv::registry
