#include "core/settings/DamagedImages.h"

#include "platform/AtomicFile.h"
#include "platform/Processes.h"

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
// Beside a finding's value: what was told of its copy last, and by which window.
const QString kToldSuffix = QStringLiteral(".told");
// The mark an earlier form of the record put beside a finding it had told.
const QString kReportedSuffix = QStringLiteral(".reported");

QString hashOf(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// A finding: the file, the copy and the hash of the damaged bytes (empty when the file was moved).
struct Finding {
    TDamagedImage image;
    QString hash;
};

QByteArray encode(const Finding& f) {
    const QJsonObject o{{QStringLiteral("file"), f.image.File},
                        {QStringLiteral("copy"), f.image.Copy},
                        {QStringLiteral("writtenOver"), f.image.WrittenOver},
                        {QStringLiteral("hash"), f.hash}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<Finding> decode(const QByteArray& bytes) {
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    Finding f{{o.value(QStringLiteral("file")).toString(), o.value(QStringLiteral("copy")).toString(),
               o.value(QStringLiteral("writtenOver")).toBool()},
              o.value(QStringLiteral("hash")).toString()};
    if (f.image.File.isEmpty() || f.image.Copy.isEmpty())
        return std::nullopt;
    return f;
}

// What was told: the damaged bytes' hash and the window that told them.
QByteArray encodeTold(const QString& hash, const ProcessIdentity& window) {
    const QJsonObject o{{QStringLiteral("hash"), hash},
                        {QStringLiteral("pid"), QString::number(window.Pid)},
                        {QStringLiteral("started"), QString::number(window.Started)}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

TDamagedImages::TDamagedImages(registry::Registry registry) : m_registry(std::move(registry)) {}

void TDamagedImages::Record(const TDamagedImage& found, const QByteArray* image) const {
    if (!m_registry.openKey(HKEY_CURRENT_USER, kKeyPath, true))
        return;
    const QString id = hashOf(found.Copy.toUtf8()).left(kIdLength);
    const Finding finding{found, image ? hashOf(*image) : QString()};
    // The very damage the window still open has told already (a moved file is new each time).
    if (!finding.hash.isEmpty()) {
        const QJsonObject told =
            QJsonDocument::fromJson(m_registry.readBinary(HKEY_CURRENT_USER, kKeyPath, id + kToldSuffix)
                                        .value_or(QByteArray()))
                .object();
        const ProcessIdentity window{told.value(QStringLiteral("pid")).toString().toLongLong(),
                                     told.value(QStringLiteral("started")).toString().toLongLong()};
        if (told.value(QStringLiteral("hash")).toString() == finding.hash && isRunning(window))
            return;
    }
    // One waiting finding per copy: whoever records it first makes it, the others find it there.
    createFileAtomically(m_registry.valueFile(HKEY_CURRENT_USER, kKeyPath, id, registry::ValueType::Binary),
                         encode(finding));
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
        if (m_registry.valueExists(HKEY_CURRENT_USER, kKeyPath, id + kReportedSuffix)) {
            QFile::remove(file);
            m_registry.deleteValue(HKEY_CURRENT_USER, kKeyPath, id + kReportedSuffix);
            continue;
        }
        const std::optional<QByteArray> bytes = m_registry.readBinary(HKEY_CURRENT_USER, kKeyPath, id);
        const std::optional<Finding> finding = bytes ? decode(*bytes) : std::nullopt;
        // What is told is noted first, so that the monitor meeting the same damage meanwhile knows it.
        if (finding)
            m_registry.writeBinary(HKEY_CURRENT_USER, kKeyPath, id + kToldSuffix,
                                   encodeTold(finding->hash, currentProcess()));
        // Taken by removing it: only one of two programs taking at the same moment succeeds.
        if (QFile::remove(file) && finding)
            out.push_back(finding->image);
    }
    return out;
}

} // namespace kv
