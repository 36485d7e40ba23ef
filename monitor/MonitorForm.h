#pragma once
// TKVMONMAIN: the tray monitor's main form. It is never shown at start: the tray icon with its menu
// (Config, About (hidden), Exit) is the monitor's face, and the form itself is the about panel that
// only the hidden menu item would show. It owns the monitor's components: the language component, the
// hook component, the HID transport and the arrival watcher, the microphone, and the endpoint through
// which the configuration program reaches it. The work itself is done by the plain controllers
// (DeviceInput, DeviceActionHandler, ProgramMessageHandler, MonitorLanguage).

#include "core/MicrophoneMute.h"
#include "monitor/MonitorLanguage.h"

#include <QIcon>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;

namespace kv {
class TDM;
class TdnHIDData;
class TdnHIDEvent;
class TdnHook;
class TdnLanguage;
namespace ipc {
class WindowEndpoint;
}
namespace monitor {
class TDeviceActionHandler;
class TMonitorDeviceInput;
class TProgramMessageHandler;
} // namespace monitor

class TKVMONMAIN : public QWidget {
    Q_OBJECT
public:
    // The tray icon file below the program folder.
    static inline const QString kTrayIconFile = QStringLiteral("images/0409/icons/logo.ico");
    // The about panel's web address.
    static inline const QString kWebAddress = QStringLiteral("https://www.example.com/");

    // Creates the components and runs FormCreate. `dm` is the program's data module (created first).
    explicit TKVMONMAIN(TDM& dm, QWidget* parent = nullptr);
    // FormDestroy: the readers are stopped before the components go.
    ~TKVMONMAIN() override;

    // ---- FormCreate steps
    void LoadTrayIcon();
    void LoadIncludeHIDDeviceList();
    void ApplyLanguage();
    void InitCoreAudio();

    // ---- tray and menu
    // A message for the user: a tray message where the desktop shows them, else one line in the log.
    void TellUser(const QString& text);
    // Raises the configuration window, or starts the configuration program from the program folder.
    void ShowConfig();
    void TrayIconDblClick();
    void Config1Click();
    void About1Click();
    // Posts WM_MONITOR_EXIT to the configuration window (when there is one) and ends the monitor.
    void Exit1Click();

    // ---- about panel
    void BtnOKClick();
    void BtnCloseClick(); // bound to no control: hides the panel
    void BtnGoWebClick();

    // ---- published, bound to nothing
    // Starts / stops the mouse-macro recorder of dnHook1 (its events are not bound either).
    void Button1Click();
    void Button2Click();
    // Lets the queue run once, then sleeps 10 ms.
    void ProcessMessageAndSleep10ms();
    // The filter driver's data-received event (the form has no driver component): posts
    // WM_DEVICE_ACTION (lParam 1) to the monitor for each code the block asks for (DecodeDriverData).
    void dnSTDCommand1DataReceived(const void* Buffer, std::uint32_t BufferSize);

    // One press of the microphone-mute button.
    void MicrophoneMute();

    // ---- components (public as on a form; tests look at them)
    QSystemTrayIcon* TrayIcon1 = nullptr;
    QMenu* MyPopupMenu = nullptr;
    QAction* Config1 = nullptr;
    QAction* About1 = nullptr;
    QAction* Exit1 = nullptr;
    TdnLanguage* dnLanguage1 = nullptr;
    TdnHook* dnHook1 = nullptr;
    TdnHIDData* dnHIDData1 = nullptr;
    TdnHIDEvent* dnHIDEvent1 = nullptr;
    QLabel* ImageMain = nullptr;
    QPushButton* BtnOK = nullptr;
    QWidget* Rectangle1 = nullptr;
    QLabel* TextWeb = nullptr;
    QPushButton* BtnGoWeb = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;

    monitor::TMonitorDeviceInput& DeviceInput() { return *FDeviceInput; }
    monitor::TDeviceActionHandler& DeviceActions() { return *FDeviceActions; }
    monitor::TProgramMessageHandler& ProgramMessages() { return *FProgramMessages; }
    ipc::WindowEndpoint& Endpoint() { return *FEndpoint; }
    const QStringList& IncludeHidDeviceList() const { return FIncludeHidDeviceList; }
    const monitor::TMonitorTexts& Texts() const { return FTexts; }
    // The icon the tray shows (the file's, or the one drawn in when the file is missing).
    const QIcon& TrayIconImage() const { return FTrayIcon; }
    const TMyEndpointVolumeCallback& VolumeCallback() const { return *FVolumeCallback; }

signals:
    // Exit was chosen: the application is asked to end.
    void terminateRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void createAboutPanel();
    void createTray();
    static QIcon storedIcon();

    TDM& FDM;
    QStringList FIncludeHidDeviceList;
    monitor::TMonitorTexts FTexts;
    QIcon FTrayIcon;
    // Raised and lowered by the endpoint-volume callback; nothing reads it.
    std::atomic<bool> FVolumeUpdating{false};
    std::shared_ptr<TMyEndpointVolumeCallback> FVolumeCallback =
        std::make_shared<TMyEndpointVolumeCallback>(FVolumeUpdating);
    TMicrophoneMute FMicrophone{nullptr, FVolumeCallback};
    std::unique_ptr<monitor::TDeviceActionHandler> FDeviceActions;
    std::unique_ptr<monitor::TProgramMessageHandler> FProgramMessages;
    monitor::TMonitorDeviceInput* FDeviceInput = nullptr;
    ipc::WindowEndpoint* FEndpoint = nullptr;
};

// The monitor's plain message box with the error icon (the missing hook library): shown without
// blocking the monitor, and written to the log.
void ShowMonitorMessage(const QString& Text, const QString& Caption);

} // namespace kv
