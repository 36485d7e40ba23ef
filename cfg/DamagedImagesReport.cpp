#include "cfg/DamagedImagesReport.h"

#include "cfg/MessageDialog.h"
#include "core/settings/DamagedImages.h"
#include "skin/lang/TranslateEngine.h"

#include <QFileInfo>

namespace kv {

namespace {

// A path that the message may break after any "/" (a long path has no blank to break at).
QString breakablePath(const QString& path) {
    QString out = path;
    out.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    return out;
}

} // namespace

QString DamagedImageMessage(const QString& AFile, const QString& ACopy) {
    // The copy lies beside the file: its name says where.
    const QString copy =
        QFileInfo(ACopy).path() == QFileInfo(AFile).path() ? QFileInfo(ACopy).fileName() : ACopy;
    return TranslateText(QString::fromLatin1(kDamagedImageText))
        .arg(breakablePath(AFile), breakablePath(copy));
}

void ReportDamagedImages(const registry::Registry& registry) {
    for (const TDamagedImage& image : TDamagedImages(registry).TakeUnreported())
        ShowDialog(TranslateText(QStringLiteral("WARNING")), DamagedImageMessage(image.File, image.Copy));
}

} // namespace kv
