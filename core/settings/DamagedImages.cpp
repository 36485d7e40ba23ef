#include "core/settings/DamagedImages.h"

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringList>

#include <optional>
#include <utility>

namespace kv {

using registry::HKEY_CURRENT_USER;

namespace {

const QString kReportedSuffix = QStringLiteral(".reported");
constexpr qsizetype kIdLength = 16;

QString hashOf(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// What a finding's value holds: the file, the copy and the hash of the damaged bytes (empty when the
// file was moved), as a JSON object.
struct Finding {
    TDamagedImage image;
    QString hash;
};

QByteArray encode(const Finding& f) {
    const QJsonObject o{{QStringLiteral("file"), f.image.File},
                        {QStringLiteral("copy"), f.image.Copy},
                        {QStringLiteral("hash"), f.hash}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool decode(const QByteArray& bytes, Finding* f) {
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    *f = {{o.value(QStringLiteral("file")).toString(), o.value(QStringLiteral("copy")).toString()},
          o.value(QStringLiteral("hash")).toString()};
    return !f->image.File.isEmpty() && !f->image.Copy.isEmpty();
}

// The file still holds the damaged image of that hash.
bool stillDamaged(const Finding& f) {
    if (f.hash.isEmpty())
        return false; // the file was moved away: whatever is there now is new
    QByteArray bytes;
    return readRegularFile(f.image.File, registry::MaxValueSize, &bytes) == RegularFileStatus::Read &&
           hashOf(bytes) == f.hash;
}

} // namespace

TDamagedImages::TDamagedImages(registry::Registry registry) : m_registry(std::move(registry)) {}

void TDamagedImages::Record(const QString& file, const QString& copy, const QByteArray* image) const {
    if (!m_registry.openKey(HKEY_CURRENT_USER, kKeyPath, true))
        return;
    const Finding finding{{file, copy}, image ? hashOf(*image) : QString()};
    // The same damage found again (by the other program, or at the next start) is the same finding;
    // a moved file is a new one each time.
    const QByteArray identity =
        copy.toUtf8() + '\0' +
        (image ? finding.hash.toLatin1() : QByteArray::number(QRandomGenerator::global()->generate64(), 16));
    const QString id = hashOf(identity).left(kIdLength);
    if (m_registry.valueExists(HKEY_CURRENT_USER, kKeyPath, id))
        return;
    m_registry.writeBinary(HKEY_CURRENT_USER, kKeyPath, id, encode(finding));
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
        Finding finding;
        const std::optional<QByteArray> bytes = m_registry.readBinary(HKEY_CURRENT_USER, kKeyPath, id);
        if (!bytes || !decode(*bytes, &finding))
            continue;
        const QString reported = id + kReportedSuffix;
        if (m_registry.valueExists(HKEY_CURRENT_USER, kKeyPath, reported)) {
            if (!stillDamaged(finding)) {
                m_registry.deleteValue(HKEY_CURRENT_USER, kKeyPath, id);
                m_registry.deleteValue(HKEY_CURRENT_USER, kKeyPath, reported);
            }
            continue;
        }
        const QString marker =
            m_registry.valueFile(HKEY_CURRENT_USER, kKeyPath, reported, registry::ValueType::Integer);
        if (createFileAtomically(marker, QByteArray("\x01\x00\x00\x00", 4)) == CreateFileResult::Created)
            out.push_back(finding.image);
    }
    return out;
}

} // namespace kv
