#pragma once
// What the configuration window's tests share: a private HOME and program folder (config.ini, the
// language file and the build's skin images), the fake mouse parameters, the data module and the
// window, a stand-in for the monitor's window, and answering dialogs without a screen.
//
//     kvcfgtest::CfgFixture fx;                 // HOME, program folder, DM, TKVCFGMAIN
//     fx.window().SelectTab(1);
//     kvcfgtest::MonitorStandIn monitor;        // "TKVMONMAIN" records what it receives
//     kv::DialogResponderScope answer([](QDialog&) { return kv::mrOk; });

#include "cfg/MainWindow.h"
#include "cfg/SkinDialog.h"
#include "core/settings/DataModule.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/mouse/FakeMouseParameters.h"
#include "skin/SkinImages.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QListWidget;

#include <memory>
#include <vector>

namespace kvcfgtest {

struct CfgOptions {
    // Content of config.ini; empty: the build's.
    QByteArray configIni;
    // The language file "dn.local" of the program folder: the build's, none, the build's without its
    // last byte, or a FIFO of that name.
    enum class LanguageFile { Build, None, OneByteShort, Fifo };
    LanguageFile languageFile = LanguageFile::Build;
    // Languages appended to the build's language file (names only, empty tables).
    QStringList extraLanguages;
    // Link the build's images folder into the program folder.
    bool withImages = true;
    // Create the window at once.
    bool createWindow = true;
};

class CfgFixture {
public:
    explicit CfgFixture(const CfgOptions& options = {});
    ~CfgFixture();
    CfgFixture(const CfgFixture&) = delete;
    CfgFixture& operator=(const CfgFixture&) = delete;

    // Creates the data module (when there is none) and the window; the window's monitor start is
    // replaced by a counter (monitorStarts()).
    kv::TKVCFGMAIN& createWindow();
    void destroyWindow();
    // Destroys the data module (the window first).
    void destroyDataModule();
    // Creates the data module alone (when there is none).
    kv::TDM& createDataModule();

    kv::TKVCFGMAIN& window() { return *m_window; }
    kv::TDM& dm() { return *m_dm; }
    kv::mouse::FakeMouseParameters& mouse() { return m_mouse.fake(); }
    const kvtest::TempHome& home() const { return m_home; }
    QString programDir() const { return m_programDir.path(); }
    int monitorStarts() const { return m_monitorStarts; }
    // Addresses the window opened (help, web site) instead of the desktop's handler.
    const std::vector<QUrl>& openedUrls() const { return m_opened; }

private:
    kvtest::TempHome m_home;
    QTemporaryDir m_programDir;
    kv::mouse::FakeMouseParametersScope m_mouse;
    std::unique_ptr<kv::ImageDataBaseScope> m_images;
    std::unique_ptr<kv::TDM> m_dm;
    std::unique_ptr<kv::TKVCFGMAIN> m_window;
    int m_monitorStarts = 0;
    std::vector<QUrl> m_opened;
};

// The monitor's window as the configuration program sees it: it listens as "TKVMONMAIN", takes the
// messages the monitor takes and records them with the activate requests.
class MonitorStandIn {
public:
    MonitorStandIn();
    ~MonitorStandIn();
    bool listening() const { return m_endpoint.isListening(); }
    const std::vector<kv::ipc::WindowMessage>& received() const { return m_received; }
    void clear() { m_received.clear(); }
    int activations() const { return m_activations; }

private:
    kv::ipc::WindowEndpoint m_endpoint;
    std::vector<kv::ipc::WindowMessage> m_received;
    int m_activations = 0;
};

// The message dialogs (TFrmDialog) shown while it lives, as "title | text", each answered with OK.
class Warnings {
public:
    Warnings();
    const QStringList& seen() const { return m_seen; }

private:
    QStringList m_seen;
    kv::DialogResponderScope m_scope;
};

// Runs the event loop until `pred` holds or the timeout (ms) passes.
bool waitFor(const std::function<bool()>& pred, int timeoutMs = 5000);

// The profile button that is pressed and the DPI level radio that is on, as a user sees them; -1 when
// none is, or more than one.
int pressedProfileButton(const kv::TKVCFGMAIN& w);
int checkedLevelRadio(const kv::TKVCFGMAIN& w);

// The rows of a macro manager's list as "Kind text" (action rows: "KeyDown A", "Delay 120") or the
// macro names (macro rows), joined by "|".
QString rowsOf(QListWidget* list);

} // namespace kvcfgtest
