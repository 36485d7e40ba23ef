// kvlangedit: edits a language file in the language editor (TdnLanguageDesignForm).
//
//   kvlangedit [FILE]
//
// FILE defaults to "dn.local" in the build's program folder. A missing file starts an empty set that
// "Save to language file" creates; a damaged file is not opened (and so never written over). The
// program folder's "dn.local" is built from data/lang/: edits made here last until the next build
// rewrites it, so carry lasting changes over into those sources.

#include "skin/LanguageDesignForm.h"

#include <QApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

#ifndef KV_LANGEDIT_PROGRAM_DIR
#define KV_LANGEDIT_PROGRAM_DIR "."
#endif

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() > 1 || (!args.isEmpty() && args.first().startsWith(QLatin1Char('-')))) {
        std::fprintf(stderr, "usage: kvlangedit [FILE]   (default: the program folder's dn.local)\n");
        return 2;
    }
    // The program folder, as seen from the tools folder this program is built into.
    const QString path =
        args.isEmpty() ? QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                                             .filePath(QStringLiteral(KV_LANGEDIT_PROGRAM_DIR "/dn.local")))
                       : args.first();

    kv::TdnLanguageDesignForm form;
    QString error;
    if (form.OpenLanguageFile(path, &error) == kv::TuiLang::LoadResult::Damaged) {
        std::fprintf(stderr, "kvlangedit: %s\nThe file was not opened and is left as it is.\n",
                     qPrintable(error));
        return 1;
    }
    form.show();
    return app.exec();
}
