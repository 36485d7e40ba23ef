// Skin images by name: the language folder and its fallback, letter case on disk, the cache.
#include "platform/UserPaths.h"
#include "skin/SkinImages.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using kv::LanguageImageFolder;
using kv::TImageDataBase;

namespace {

// Parent folders are created first because saving to a path does not create them. The image is
// size by size pixels of one colour, two by default, so it is larger than one pixel. The result is
// whether the PNG was written.
bool writeImage(const QString& path, Qt::GlobalColor color, int size = 2) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    return image.save(path, "PNG");
}

// Only the top-left pixel is read, which is enough because every test image is filled with a
// single colour.
QColor colorOf(const QPixmap& pixmap) {
    return pixmap.toImage().pixelColor(0, 0);
}

} // namespace

// The temporary folder lives as long as the test object, and the fixture tree under it is rebuilt
// before each test slot.
class TestImageDataBase : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_program;

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_program = m_dir.path() + QStringLiteral("/prog");
        // Files removed or added by an earlier slot, such as the deleted ok-1.png or the later
        // new.png, must not carry over, so the tree is wiped before it is rewritten.
        QDir(m_program).removeRecursively();
        // Each folder gets its own colour (red for 0409, blue for 0804) so a pixel check shows
        // which folder served an image.
        QVERIFY(writeImage(m_program + QStringLiteral("/images/0409/buttons/ok-1.png"), Qt::red));
        QVERIFY(writeImage(m_program + QStringLiteral("/images/0409/background/dlg-back.png"), Qt::green));
        QVERIFY(writeImage(m_program + QStringLiteral("/images/0409/background/Mouse-Layout-Side.png"),
                           Qt::gray));
        QVERIFY(writeImage(m_program + QStringLiteral("/images/0804/buttons/ok-1.png"), Qt::blue));
        // 0804 has an empty background folder, so a name missing there is a missing file rather
        // than a missing folder.
        QDir().mkpath(m_program + QStringLiteral("/images/0804/background"));
        // A zero-byte file exists on disk but cannot be decoded as an image.
        QFile empty(m_program + QStringLiteral("/images/0409/buttons/empty.png"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
    }

    void languageFolderAndFallback() {
        const QString zh = LanguageImageFolder(m_program, QStringLiteral("0804"));
        QCOMPARE(zh, m_program + QStringLiteral("/images/0804"));
        TImageDataBase db(zh);
        // The base path is stored with a trailing slash added.
        QCOMPARE(db.ImageBasePath(), zh + QLatin1Char('/'));
        QPixmap target;
        QVERIFY(db.AssignIMAGE(target, QStringLiteral("ok-1.png"), QStringLiteral("buttons")));
        QCOMPARE(colorOf(target), QColor(Qt::blue));

        // No folder for the language: the "0409" folder.
        const QString tw = LanguageImageFolder(m_program, QStringLiteral("0404"));
        QCOMPARE(tw, m_program + QStringLiteral("/images/0409"));
        db.SetImageBasePath(tw);
        // Changing the base path empties the cache, so the next look-up reads the new folder
        // instead of returning the blue image.
        QCOMPARE(db.CachedCount(), 0);
        QVERIFY(db.AssignIMAGE(target, QStringLiteral("ok-1.png"), QStringLiteral("buttons")));
        QCOMPARE(colorOf(target), QColor(Qt::red));

        // A name missing in the language's folder leaves the target as it was.
        db.SetImageBasePath(zh);
        // The failed look-up returns false, the red target is left untouched and nothing is
        // cached.
        QVERIFY(!db.AssignIMAGE(target, QStringLiteral("dlg-back.png"), QStringLiteral("background")));
        QCOMPARE(colorOf(target), QColor(Qt::red));
        QCOMPARE(db.CachedCount(), 0);

        // No language at all (no language file): the "0409" folder, not the images folder itself.
        QCOMPARE(LanguageImageFolder(m_program, QString()), m_program + QStringLiteral("/images/0409"));
    }

    void namesThatWouldLeaveTheSkinFolderAreRefused() {
        QDir().mkpath(m_dir.path() + QStringLiteral("/outside"));
        // Both folders exist, so the fallback to 0409 comes from the name being refused, not from
        // the folder being absent.
        QDir().mkpath(m_program + QStringLiteral("/images/sub/dir"));
        for (const char* name :
             {"..", ".", "../outside", "../../outside", "sub/dir", "sub\\dir", "/tmp", "0804/.."})
            QCOMPARE(LanguageImageFolder(m_program, QLatin1String(name)),
                     m_program + QStringLiteral("/images/0409"));
        // A name with a line break is refused as well.
        QVERIFY(!kv::IsPlainFolderName(QStringLiteral("a\nb")));
        QVERIFY(kv::IsPlainFolderName(QStringLiteral("0804")));
    }

    void namesInAnotherLetterCaseAreFoundOnDisk() {
        // The program writes "Images" and "Buttons"; the folders on disk are lower-case.
        TImageDataBase db(m_program + QStringLiteral("/Images/0409"));
        QPixmap target;
        QVERIFY(db.AssignIMAGE(target, QStringLiteral("ok-1.png"), QStringLiteral("Buttons")));
        QCOMPARE(colorOf(target), QColor(Qt::red));
        QPixmap side;
        QVERIFY(db.AssignIMAGE(side, QStringLiteral("mouse-layout-Side.png"), QStringLiteral("background")));
        QCOMPARE(colorOf(side), QColor(Qt::gray));
        // The cache entry records the path as spelled on disk, not as it was requested.
        QCOMPARE(db.FindImage(QStringLiteral("mouse-layout-Side.png"))->ImagePath,
                 m_program + QStringLiteral("/images/0409/background/Mouse-Layout-Side.png"));
        // The cache compares exactly: another spelling is another entry (and another file look-up).
        QVERIFY(db.AssignIMAGE(target, QStringLiteral("OK-1.PNG"), QStringLiteral("buttons")));
        // Three entries: ok-1.png, mouse-layout-Side.png and OK-1.PNG.
        QCOMPARE(db.CachedCount(), 3);
        QCOMPARE(LanguageImageFolder(m_program, QStringLiteral("0804")),
                 m_program + QStringLiteral("/images/0804"));
    }

    void cachedNamesAreServedFromTheCache() {
        // A base path that already ends in a slash is kept as is, without a second slash.
        TImageDataBase db(m_program + QStringLiteral("/images/0409/"));
        QCOMPARE(db.ImageBasePath(), m_program + QStringLiteral("/images/0409/"));
        QPixmap first;
        QVERIFY(db.AssignIMAGE(first, QStringLiteral("ok-1.png"), QStringLiteral("buttons")));
        // Deleting the file after the first load shows that later look-ups are served from memory.
        QVERIFY(QFile::remove(m_program + QStringLiteral("/images/0409/buttons/ok-1.png")));
        // Same name, other folder: the cached image, whatever the sub-folder.
        QPixmap second;
        // The cache is keyed by the name alone, so asking under "background" still returns the
        // image loaded from "buttons".
        QVERIFY(db.AssignIMAGE(second, QStringLiteral("ok-1.png"), QStringLiteral("background")));
        QCOMPARE(colorOf(second), QColor(Qt::red));
        QCOMPARE(colorOf(db.IMAGE(QStringLiteral("ok-1.png"))), QColor(Qt::red));
        QCOMPARE(db.CachedCount(), 1);

        // "EMPTY" clears the target every time.
        QVERIFY(db.AssignIMAGE(second, QStringLiteral("EMPTY")));
        QVERIFY(second.isNull());

        // A missing or empty file is not cached; once it exists it loads.
        QPixmap target = first;
        QVERIFY(!db.AssignIMAGE(target, QStringLiteral("new.png"), QStringLiteral("buttons")));
        QVERIFY(!db.AssignIMAGE(target, QStringLiteral("empty.png"), QStringLiteral("buttons")));
        QCOMPARE(colorOf(target), QColor(Qt::red));
        QVERIFY(writeImage(m_program + QStringLiteral("/images/0409/buttons/new.png"), Qt::yellow));
        QVERIFY(db.AssignIMAGE(target, QStringLiteral("new.png"), QStringLiteral("buttons")));
        QCOMPARE(colorOf(target), QColor(Qt::yellow));
        // Only ok-1.png and new.png are cached; the missing and zero-byte look-ups added nothing.
        QCOMPARE(db.CachedCount(), 2);
        QVERIFY(db.IMAGE(QStringLiteral("nothing.png")).isNull());
    }

    void anExplicitPathIsJoinedToTheNameAsItIs() {
        TImageDataBase db(m_program);
        QPixmap target;
        const QString folder = m_program + QStringLiteral("/images/0409/background");
        // An explicit path is joined to the name without a separator, so the name runs into the
        // folder name and no file is found. The sub-folder argument is not added to the explicit
        // path.
        QVERIFY(!db.AssignIMAGE(target, QStringLiteral("dlg-back.png"), QStringLiteral("buttons"), folder));
        QVERIFY(
            db.AssignIMAGE(target, QStringLiteral("dlg-back.png"), QStringLiteral("buttons"), folder + '/'));
        QCOMPARE(colorOf(target), QColor(Qt::green));
        QCOMPARE(colorOf(db.IMAGE(QStringLiteral("ok-1.png"),
                                  m_program + QStringLiteral("/images/0804/buttons/"))),
                 QColor(Qt::blue));
    }

    void theProgramsDatabaseLivesInItsScope() {
        kv::paths::setProgramDirOverride(m_program);
        // The program-folder override makes the scope build its database under the temporary tree,
        // and no database exists before the scope opens.
        QCOMPARE(kv::ImageDataBase(), nullptr);
        {
            kv::ImageDataBaseScope scope;
            QVERIFY(kv::ImageDataBase());
            // The base path is spelled with "Images", yet the load below succeeds because the
            // lower-case folder on disk is matched. It is the 0409 folder because the tree has no
            // language file.
            QCOMPARE(kv::ImageDataBase()->ImageBasePath(), m_program + QStringLiteral("/Images/0409/"));
            QPixmap target;
            QVERIFY(kv::ImageDataBase()->AssignIMAGE(target, QStringLiteral("ok-1.png"),
                                                     QStringLiteral("buttons")));
        }
        // Leaving the scope removes the database again.
        QCOMPARE(kv::ImageDataBase(), nullptr);
        // The override is cleared so later slots use the real program folder.
        kv::paths::setProgramDirOverride(QString());
    }
};

QTEST_MAIN(TestImageDataBase)
#include "test_skin_images.moc"
