/*
 * Builds a separate program folder for each configuration-window test and points the program at
 * it. The constructor fills that folder with config.ini, a language file in one of four forms and,
 * if asked, a link to the build's images. It then creates the image scope and, by default, the
 * data module and window. The window's monitor starts and URL opens are recorded instead of acted
 * on. Warnings records each message dialog's title and text, and MonitorStandIn answers as the
 * monitor's window. Free helpers read profile buttons, level radios and list rows.
 */
#include "CfgTestSupport.h"

#include "cfg/MessageDialog.h"
#include "cfg/controls/BitmapStateButton.h"
#include "cfg/controls/RadioButton.h"
#include "core/ProgramMessages.h"
#include "core/SharedNames.h"
#include "platform/UserPaths.h"
#include "skin/lang/LanguageSet.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>

#include <sys/stat.h>

namespace kvcfgtest {

CfgFixture::CfgFixture(const CfgOptions& options) {
    // No real device and no hotplug source of the system in any window test.
    qputenv("KV_HID_BACKEND", "virtual");
    const QString dir = m_programDir.path();
    const QString build = kvtest::programDir();
    if (options.configIni.isEmpty())
        QFile::copy(build + QStringLiteral("/config.ini"), dir + QStringLiteral("/config.ini"));
    else
        kvtest::writeFile(dir + QStringLiteral("/config.ini"), options.configIni);
    // The build's language set plus any extra language names, written out in the form the options
    // choose.
    kv::TuiLang set;
    set.LoadFromFile(build + QStringLiteral("/dn.local"));
    for (const QString& name : options.extraLanguages)
        set.AddLang(name);
    const QString languageFile = dir + QStringLiteral("/dn.local");
    switch (options.languageFile) {
    case CfgOptions::LanguageFile::Build:
        set.SaveToFile(languageFile);
        break;
    case CfgOptions::LanguageFile::None:
        break;
    case CfgOptions::LanguageFile::OneByteShort:
        // The stored set with its last byte dropped, so the file ends one byte early.
        kvtest::writeFile(languageFile, set.WriteStoredSet().value_or(QByteArray()).chopped(1));
        break;
    case CfgOptions::LanguageFile::Fifo:
        ::mkfifo(QFile::encodeName(languageFile).constData(), 0600);
        break;
    }
    if (options.withImages)
        QFile::link(build + QStringLiteral("/images"), dir + QStringLiteral("/images"));
    // Set before the image scope and the window are created, so that both look in this folder.
    kv::paths::setProgramDirOverride(dir);
    m_images = std::make_unique<kv::ImageDataBaseScope>();
    if (options.createWindow)
        createWindow();
}

CfgFixture::~CfgFixture() {
    // The window goes first and the data module after it, the same order destroyDataModule keeps.
    destroyWindow();
    m_dm.reset();
    m_images.reset();
    // These global flags are cleared so that the next test starts from false.
    kv::SettingsChanged = false;
    kv::PollingRateChanged = false;
    kv::paths::setProgramDirOverride(QString());
}

kv::TDM& CfgFixture::createDataModule() {
    // Made only once: later calls, including those from createWindow, return the same module.
    if (!m_dm)
        m_dm = std::make_unique<kv::TDM>();
    return *m_dm;
}

kv::TKVCFGMAIN& CfgFixture::createWindow() {
    createDataModule();
    m_window = std::make_unique<kv::TKVCFGMAIN>();
    // The tests count monitor starts, and a URL open is stored and reported as done.
    m_window->SetMonitorStarter([this] { ++m_monitorStarts; });
    m_window->SetUrlOpener([this](const QUrl& url) {
        m_opened.push_back(url);
        return true;
    });
    return *m_window;
}

void CfgFixture::destroyWindow() {
    m_window.reset();
}

void CfgFixture::destroyDataModule() {
    destroyWindow();
    m_dm.reset();
}

Warnings::Warnings()
    : m_scope([this](QDialog& dialog) {
          // Each dialog is logged as "title | text", or as a placeholder if it is not a
          // TFrmDialog, and is answered with mrOk.
          if (auto* d = qobject_cast<kv::TFrmDialog*>(&dialog))
              m_seen << (d->LabelTitle->text() + QStringLiteral(" | ") + d->LabelText->text());
          else
              m_seen << QStringLiteral("<other dialog>");
          return kv::mrOk;
      }) {}

MonitorStandIn::MonitorStandIn()
    : m_endpoint(QString::fromLatin1(kv::MonitorMainFormClass), kv::monitorWindowMessages()) {
    m_endpoint.setHandler([this](const kv::ipc::WindowMessage& message) {
        m_received.push_back(message);
        return std::int64_t{0};
    });
    QObject::connect(&m_endpoint, &kv::ipc::WindowEndpoint::activateRequested, [this] { ++m_activations; });
    m_endpoint.listen();
}

MonitorStandIn::~MonitorStandIn() {
    m_endpoint.close();
}

namespace {

// The index of the only control for which `on` holds; -1 when none or several.
template <typename Controls, typename On>
int onlyOne(const Controls& controls, On on) {
    // For example, the flags {false, true, false} give 1, while {true, true} return -1 at the
    // second match.
    int found = -1;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (!on(*controls[i]))
            continue;
        if (found >= 0)
            return -1;
        found = static_cast<int>(i);
    }
    return found;
}

} // namespace

int pressedProfileButton(const kv::TKVCFGMAIN& w) {
    return onlyOne(w.ProfileButtons, [](const kv::TBitmapStateButton& b) { return b.IsPressed(); });
}

int checkedLevelRadio(const kv::TKVCFGMAIN& w) {
    return onlyOne(w.DPIL, [](const kv::TRadioButton& r) { return r.isChecked(); });
}

// Each row is its object name minus "ListItem", then a space and the trimmed text of its "Text"
// label. Macro rows have no kind prefix, so a "KeyListItem" row with " A " gives "Key A". All rows
// are joined with '|'.
QString rowsOf(QListWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) {
        QWidget* row = list->itemWidget(list->item(i));
        auto* text = row ? row->findChild<QLabel*>(QStringLiteral("Text")) : nullptr;
        QString kind = row ? row->objectName() : QString();
        kind.remove(QStringLiteral("ListItem"));
        rows << (kind == QStringLiteral("Macro") ? QString() : kind + u' ') +
                    (text ? text->text().trimmed() : QString());
    }
    return rows.join(u'|');
}

bool waitFor(const std::function<bool()>& pred, int timeoutMs) {
    return kvtest::waitFor(pred, std::chrono::milliseconds(timeoutMs));
}

} // namespace kvcfgtest
