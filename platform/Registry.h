#pragma once
// The per-user registry of the programs, kept as plain files: a key is a folder below the registry
// root (its path split at "\"), a value is one file in that folder named after the value plus a type
// tag (".bin" for binary data, the raw bytes; ".dword" for an integer, 4 bytes little-endian).
// Key components and value names are matched without regard to case (stored lower-case) and escaped:
// every character outside [A-Za-z0-9._ -] is percent-encoded (UTF-8), and "", "." and ".." are
// refused, so no name can lead out of the root. Every write replaces the value file atomically.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace kv::registry {

// Root handles of the registry hives (the values the programs keep in their stores).
using HKEY = std::uint32_t;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

enum class ValueType { None, Binary, Integer };

// Largest binary value read back; a larger file counts as unreadable.
inline constexpr qint64 MaxValueSize = 16 * 1024 * 1024;

// The escaped, lower-case form of one key component or value name; empty when the name is refused.
QString escapeName(const QString& name);

class Registry {
public:
    // A registry over `root`; an empty root means the user's registry folder (taken at each call,
    // so a test's private HOME applies).
    explicit Registry(QString root = QString());

    QString root() const;

    // The folder of `keyPath` below `hive`; empty (with a reason) when the hive is not one of the two
    // known hives or a component is refused. Empty components ("a\\b", a trailing "\") are skipped; a
    // path with no component is refused.
    QString keyFolder(HKEY hive, const QString& keyPath, QString* error = nullptr) const;

    bool keyExists(HKEY hive, const QString& keyPath) const;
    // Opens the key; with `create` it is made (with its parents) when missing. False with a reason when
    // it cannot be opened or made (a file in the way, no permission, a refused name).
    bool openKey(HKEY hive, const QString& keyPath, bool create, QString* error = nullptr) const;

    ValueType valueType(HKEY hive, const QString& keyPath, const QString& name) const;
    bool valueExists(HKEY hive, const QString& keyPath, const QString& name) const {
        return valueType(hive, keyPath, name) != ValueType::None;
    }

    // The bytes of a binary value; nullopt with a reason when it is missing, of another type, larger
    // than MaxValueSize or unreadable.
    std::optional<QByteArray> readBinary(HKEY hive, const QString& keyPath, const QString& name,
                                         QString* error = nullptr) const;
    // Writes a binary value into an existing key (see openKey), replacing a value of the same name of
    // any type. On failure the previous value is whole and *error says why.
    bool writeBinary(HKEY hive, const QString& keyPath, const QString& name, const QByteArray& bytes,
                     QString* error = nullptr) const;

    std::optional<std::int32_t> readInteger(HKEY hive, const QString& keyPath, const QString& name,
                                            QString* error = nullptr) const;
    bool writeInteger(HKEY hive, const QString& keyPath, const QString& name, std::int32_t value,
                      QString* error = nullptr) const;

    // Removes the value (of either type); true when none is left.
    bool deleteValue(HKEY hive, const QString& keyPath, const QString& name) const;

    // The file that holds (or would hold) the value; empty when a name is refused.
    QString valueFile(HKEY hive, const QString& keyPath, const QString& name, ValueType type) const;

private:
    QString m_root;

    // Writes the file of a value of `type` and removes the file of the other type.
    bool writeValue(HKEY hive, const QString& keyPath, const QString& name, ValueType type,
                    const QByteArray& bytes, QString* error) const;
};

} // namespace kv::registry
