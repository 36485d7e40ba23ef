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

QString DamagedImageMessage(const TDamagedImage& AImage) {
    // The copy lies beside the file: its name says where.
    const QString copy = QFileInfo(AImage.Copy).path() == QFileInfo(AImage.File).path()
                             ? QFileInfo(AImage.Copy).fileName()
                             : AImage.Copy;
    return TranslateText(
               QString::fromLatin1(AImage.WrittenOver ? kDamagedImageWrittenOverText : kDamagedImageText))
        .arg(breakablePath(AImage.File), breakablePath(copy));
}

void ReportDamagedImages(const registry::Registry& registry) {
    for (const TDamagedImage& image : TDamagedImages(registry).TakeUnreported())
        ShowDialog(TranslateText(QStringLiteral("WARNING")), DamagedImageMessage(image));
}

} // namespace kv
