#include "core/settings/DamagedImages.h"

#include "platform/AtomicFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <optional>
#include <utility>

namespace kv {

using registry::HKEY_CURRENT_USER;

namespace {

constexpr qsizetype kIdLength = 16;
// The mark an earlier form of the record put beside a finding it had told.
const QString kToldSuffix = QStringLiteral(".reported");

// A finding's value: the file and the copy, as a JSON object.
QByteArray encode(const TDamagedImage& image) {
    const QJsonObject o{{QStringLiteral("file"), image.File}, {QStringLiteral("copy"), image.Copy}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<TDamagedImage> decode(const QByteArray& bytes) {
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    TDamagedImage image{o.value(QStringLiteral("file")).toString(),
                        o.value(QStringLiteral("copy")).toString()};
    if (image.File.isEmpty() || image.Copy.isEmpty())
        return std::nullopt;
    return image;
}

} // namespace

TDamagedImages::TDamagedImages(registry::Registry registry) : m_registry(std::move(registry)) {}

void TDamagedImages::Record(const QString& file, const QString& copy) const {
    if (!m_registry.openKey(HKEY_CURRENT_USER, kKeyPath, true))
        return;
    // One waiting finding per copy: whoever records it first makes it, the others find it there.
    const QString id = QString::fromLatin1(
        QCryptographicHash::hash(copy.toUtf8(), QCryptographicHash::Sha1).toHex().left(kIdLength));
    createFileAtomically(m_registry.valueFile(HKEY_CURRENT_USER, kKeyPath, id, registry::ValueType::Binary),
                         encode({file, copy}));
}

std::vector<TDamagedImage> TDamagedImages::TakeUnreported() const {
    std::vector<TDamagedImage> out;
    const QString folder = m_registry.keyFolder(HKEY_CURRENT_USER, kKeyPath);
    if (folder.isEmpty() || !QDir(folder).exists())
        return out;
    const QStringList values = QDir(folder).entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
    for (const QString& value : values) {
        const QString id = value.chopped(4);
        if (id.size() != kIdLength)
            continue;
        const QString file = folder + QLatin1Char('/') + value;
        // Told by an earlier form of the record: forgotten.
        if (m_registry.valueExists(HKEY_CURRENT_USER, kKeyPath, id + kToldSuffix)) {
            QFile::remove(file);
            m_registry.deleteValue(HKEY_CURRENT_USER, kKeyPath, id + kToldSuffix);
            continue;
        }
        const std::optional<QByteArray> bytes = m_registry.readBinary(HKEY_CURRENT_USER, kKeyPath, id);
        const std::optional<TDamagedImage> image = bytes ? decode(*bytes) : std::nullopt;
        // Taken by removing it: only one of two programs taking at the same moment succeeds.
        if (QFile::remove(file) && image)
            out.push_back(*image);
    }
    return out;
}

} // namespace kv
