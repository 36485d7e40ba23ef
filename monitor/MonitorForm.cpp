/*
 * Builds the monitor's frameless about window and tray icon, and wires the HID transport, arrival
 * watcher, device input, action handler and program-message handler together. The constructor
 * creates the components and gives the action handler and the device input copies of one set of
 * ports that route microphone mute and user notices back into this form. It then loads the icon,
 * device list, language and audio and asks the mouse which profile it is on. Only after that does
 * it open the endpoint the configuration program looks for. The tray menu opens or starts the
 * configuration program, shows the about panel, or exits after telling the configuration window.
 * The destructor takes the components down in dependency order.
 */
#include "monitor/MonitorForm.h"

#include "core/ProgramMessages.h"
#include "core/ProgramWindows.h"
#include "core/SharedNames.h"
#include "core/device/DeviceArrivalWatcher.h"
#include "core/device/HidTransport.h"
#include "core/hook/HookComponent.h"
#include "core/settings/DataModule.h"
#include "monitor/DeviceActionHandler.h"
#include "monitor/DeviceInput.h"
#include "monitor/MonitorPorts.h"
#include "monitor/ProgramMessageHandler.h"
#include "monitor/ReportDecoder.h"
#include "platform/PathResolver.h"
#include "platform/UserPaths.h"
#include "platform/ipc/WindowEndpoint.h"
#include "skin/MonitorLanguageSet.h"
#include "skin/lang/LanguageComponent.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QUrl>

namespace kv {

// Warnings and above are logged by default. Debug lines, such as the microphone result, need the
// category enabled.
Q_LOGGING_CATEGORY(lcMonitorForm, "kv.monitor.form", QtWarningMsg)

namespace {

// Fixed size of the about window. Its widgets sit at absolute coordinates inside it.
constexpr int kFormWidth = 504;
constexpr int kFormHeight = 400;

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& where) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(where);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QRect& where) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(where);
    // Buttons take no keyboard focus, so clicking one leaves focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TKVMONMAIN::TKVMONMAIN(TDM& dm, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), FDM(dm) {
    setObjectName(QStringLiteral("KVMONMAIN"));
    setFixedSize(kFormWidth, kFormHeight);
    setWindowTitle(QString::fromLatin1(MonitorAppTitle));
    createAboutPanel();

    // Components, as the form holds them.
    dnLanguage1 = new TdnLanguage(this, MonitorLanguageSet());
    dnHook1 = new TdnHook(this); // binds the hook library; no events are bound
    dnHIDData1 = new TdnHIDData(this);
    dnHIDEvent1 = new TdnHIDEvent(this);

    monitor::TMonitorPorts ports = monitor::TMonitorPorts::Default();
    // These lambdas capture this. The form owns both objects that receive the ports, so the
    // callbacks never outlive it.
    ports.MicrophoneMute = [this] { MicrophoneMute(); };
    ports.TellUser = [this](const QString& text) { TellUser(text); };
    FDeviceActions = std::make_unique<monitor::TDeviceActionHandler>(FDM, ports);
    FDeviceInput = new monitor::TMonitorDeviceInput(*dnHIDData1, *FDeviceActions, ports, this);
    // Arrivals only restart the device input's debounce timer. Removals only mark the mouse for a
    // new comparison after the next search.
    dnHIDEvent1->OnDeviceArrival = [this](QObject*) { FDeviceInput->dnHIDEvent1DeviceArrival(); };
    dnHIDEvent1->OnDeviceRemove = [this](QObject*) { FDeviceActions->DeviceRemoved(); };
    // The handler calls back to reapply the texts and to count the language resources.
    FProgramMessages = std::make_unique<monitor::TProgramMessageHandler>(
        FDM, [this] { ApplyLanguage(); }, [this] { return dnLanguage1->Resources().count(); });

    // Must come before LoadTrayIcon and ApplyLanguage, which use TrayIcon1 and the menu actions.
    // createAboutPanel ran first for the same reason: LoadTrayIcon sets ImageMain.
    createTray();

    // FormCreate.
    LoadTrayIcon();
    LoadIncludeHIDDeviceList();
    ApplyLanguage();
    InitCoreAudio();
    // The buttons that count are those of the profile the mouse is on (it may have switched while no
    // monitor ran).
    FDeviceActions->FollowMouse(monitor::ReadMouseState(*dnHIDData1), true);

    // From now on the configuration program finds the monitor's window.
    FEndpoint =
        new ipc::WindowEndpoint(QString::fromLatin1(MonitorMainFormClass), monitorWindowMessages(), this);
    // Every message the endpoint receives goes to the program-message handler, and the handler's
    // result is returned to the endpoint.
    FEndpoint->setHandler([this](const ipc::WindowMessage& m) { return FProgramMessages->Handle(m); });
    // The configuration program brings the monitor's window to the foreground; a hidden window stays
    // hidden, the about panel (when it is open) comes to the front.
    connect(FEndpoint, &ipc::WindowEndpoint::activateRequested, this, [this] {
        // A hidden window is not shown by this request.
        if (isVisible()) {
            raise();
            activateWindow();
        }
    });
    QString error;
    // A failed listen is only logged. The monitor keeps running, but its window cannot be reached.
    if (!FEndpoint->listen(&error))
        qCWarning(lcMonitorForm, "the monitor's window cannot be reached: %s", qPrintable(error));
}

TKVMONMAIN::~TKVMONMAIN() {
    // FormDestroy: the readers end first; then nothing can reach the controllers any more.
    dnHIDData1->HidStopRead();
    delete FEndpoint;
    FEndpoint = nullptr;
    // The arrival watcher goes before FDeviceInput, so no arrival callback can reach a deleted
    // controller.
    delete dnHIDEvent1;
    dnHIDEvent1 = nullptr;
    // FDeviceInput goes before dnHIDData1 because its destructor clears dnHIDData1's OnData.
    delete FDeviceInput;
    FDeviceInput = nullptr;
    delete dnHIDData1;
    dnHIDData1 = nullptr;
    delete TrayIcon1;
    TrayIcon1 = nullptr;
    // Audio is released last, once nothing is left that can trigger a mute.
    FMicrophone.ReleaseCoreAudio();
}

// ---- FormCreate

QIcon TKVMONMAIN::storedIcon() {
    // The icon that comes with the form: a plain round badge.
    QPixmap pixmap(32, 32);
    // On the transparent background only the 28-pixel disc at (2,2) and the white rounded bar,
    // centred at x=16, show.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 20, 24), 2));
    p.setBrush(QColor(0, 150, 200));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(12, 7, 8, 14), 4, 4);
    p.end();
    return QIcon(pixmap);
}

void TKVMONMAIN::LoadTrayIcon() {
    // The file name is matched ignoring case inside the program directory. An empty result, a path
    // that is not a file, or an icon with no sizes falls back to the drawn icon.
    const QString file = resolvePathIgnoringCase(QDir(paths::programDir()).filePath(kTrayIconFile));
    QIcon icon;
    if (!file.isEmpty() && QFileInfo(file).isFile())
        icon = QIcon(file);
    if (icon.isNull() || icon.availableSizes().isEmpty())
        icon = storedIcon();
    FTrayIcon = icon;
    TrayIcon1->setIcon(FTrayIcon);
    // The about panel shows the same icon at 64x64.
    ImageMain->setPixmap(FTrayIcon.pixmap(64, 64));
}

void TKVMONMAIN::LoadIncludeHIDDeviceList() {
    // Read from config.ini in the program directory.
    FIncludeHidDeviceList =
        TdnHIDData::ReadHIDDeviceList(QDir(paths::programDir()).filePath(QStringLiteral("config.ini")));
}

void TKVMONMAIN::ApplyLanguage() {
    // monitor::ApplyLanguage returns every caption at once. The tray hint and the application
    // display name follow the same language.
    FTexts = monitor::ApplyLanguage(*dnLanguage1, FDM);
    Config1->setText(FTexts.Config);
    About1->setText(FTexts.About);
    Exit1->setText(FTexts.Exit);
    TrayIcon1->setToolTip(FTexts.TrayHint);
    QGuiApplication::setApplicationDisplayName(FTexts.AppTitle);
}

void TKVMONMAIN::InitCoreAudio() {
    FMicrophone.InitCoreAudio();
}

void TKVMONMAIN::MicrophoneMute() {
    // The result is only logged at debug level. No failure reaches the user.
    const audio::MuteResult result = FMicrophone.MicrophoneMute();
    qCDebug(lcMonitorForm, "microphone mute: %s", audio::toString(result));
}

// ---- tray and menu

void TKVMONMAIN::createTray() {
    MyPopupMenu = new QMenu(this);
    MyPopupMenu->setObjectName(QStringLiteral("MyPopupMenu"));
    // Captions are set by ApplyLanguage; no accelerators are made up from them.
    Config1 = MyPopupMenu->addAction(QStringLiteral("Config"));
    Config1->setObjectName(QStringLiteral("Config1"));
    About1 = MyPopupMenu->addAction(QStringLiteral("About"));
    About1->setObjectName(QStringLiteral("About1"));
    // The About entry exists but is hidden in the menu.
    About1->setVisible(false);
    Exit1 = MyPopupMenu->addAction(QStringLiteral("Exit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    connect(Config1, &QAction::triggered, this, [this] { Config1Click(); });
    connect(About1, &QAction::triggered, this, [this] { About1Click(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });

    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setContextMenu(MyPopupMenu);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain activation (Trigger) opens the configuration program. Qt shows the context
        // menu itself through setContextMenu.
        if (reason == QSystemTrayIcon::Trigger)
            TrayIconDblClick();
    });
    // Shown once the icon is set (FormCreate). Without a tray on the desktop the monitor runs on
    // unseen; the icon docks when a tray appears later (a desktop panel that starts after us).
    // Platforms without any desktop (offscreen, minimal) never get one.
    const QString platform = QGuiApplication::platformName();
    // On these platforms the icon is never shown, so TellUser falls back to the log.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    // Queued so the icon appears once the event loop runs, after the constructor has set it.
    QMetaObject::invokeMethod(
        this, [this] { TrayIcon1->show(); }, Qt::QueuedConnection);
}

void TKVMONMAIN::TellUser(const QString& text) {
    // A tray icon that is shown but docked nowhere (no tray on the desktop) shows no message either.
    if (TrayIcon1 != nullptr && TrayIcon1->isVisible() && QSystemTrayIcon::isSystemTrayAvailable() &&
        QSystemTrayIcon::supportsMessages()) {
        // Shown as a warning balloon under the translated application title.
        TrayIcon1->showMessage(FTexts.AppTitle, text, QSystemTrayIcon::Warning);
        return;
    }
    // Otherwise, for example with the icon hidden on an offscreen platform, the text goes to the
    // log.
    qCWarning(lcMonitorForm, "%s", qPrintable(text));
}

void TKVMONMAIN::ShowConfig() {
    // A failed start is not reported.
    RaiseOrStartConfig();
}

void TKVMONMAIN::TrayIconDblClick() {
    ShowConfig();
}

void TKVMONMAIN::Config1Click() {
    ShowConfig();
}

void TKVMONMAIN::About1Click() {
    // Centred on the primary screen's available area. Without a screen, the window keeps its
    // position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    // One pass of the queue and 50 ms between show and raise, so the window is shown before it is
    // raised and activated.
    monitor::ProcessMessageAndSleep(std::chrono::milliseconds(50));
    raise();
    activateWindow();
}

void TKVMONMAIN::Exit1Click() {
    // Posted, not sent, so exiting does not wait for the configuration window. Without a window,
    // nothing is posted.
    if (const ipc::WindowHandle window = FindConfigWindow())
        ipc::postMessage(window, WM_MONITOR_EXIT, 0, 0);
    // terminateRequested is emitted before the event loop is told to exit with code 0.
    emit terminateRequested();
    QCoreApplication::exit(0);
}

// ---- about panel

void TKVMONMAIN::createAboutPanel() {
    // The text column starts at x=120. The OK button ends at 392+88=480, inside the 504-pixel
    // width.
    ImageMain = makeLabel(this, "ImageMain", QString(), QRect(32, 32, 64, 64));
    ImageMain->setAlignment(Qt::AlignCenter);
    Label1 = makeLabel(this, "Label1", QStringLiteral("Hardware & Software Information:"),
                       QRect(120, 40, 350, 24));
    Label2 = makeLabel(this, "Label2", QStringLiteral("Hardware Core:1.00.00"), QRect(120, 80, 350, 24));
    Label3 = makeLabel(this, "Label3", QStringLiteral("Software Core:1.00.00"), QRect(120, 112, 350, 24));
    Label4 = makeLabel(this, "Label4", QStringLiteral("Software Update Website:"), QRect(120, 160, 350, 24));
    Rectangle1 = new QWidget(this);
    Rectangle1->setObjectName(QStringLiteral("Rectangle1"));
    Rectangle1->setGeometry(120, 192, 350, 40);
    TextWeb = makeLabel(Rectangle1, "TextWeb", kWebAddress, QRect(8, 8, 250, 24));
    BtnGoWeb = makeButton(Rectangle1, "BtnGoWeb", QStringLiteral(">"), QRect(296, 6, 48, 28));
    BtnOK = makeButton(this, "BtnOK", QStringLiteral("OK"), QRect(392, 340, 88, 32));
    // The labels get a light text colour because paintEvent fills the window with a dark gradient.
    QPalette light = palette();
    light.setColor(QPalette::WindowText, QColor(232, 232, 236));
    for (QLabel* label : {Label1, Label2, Label3, Label4, TextWeb})
        label->setPalette(light);
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnGoWeb, &QPushButton::clicked, this, [this] { BtnGoWebClick(); });
}

void TKVMONMAIN::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A vertical gradient from dark grey at the top to near black at the bottom. The 2-pixel blue
    // frame is inset by 1 so it is not clipped.
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor(46, 48, 56));
    fill.setColorAt(1, QColor(18, 19, 23));
    p.fillRect(rect(), fill);
    p.setPen(QPen(QColor(0, 150, 200), 2));
    p.drawRect(rect().adjusted(1, 1, -1, -1));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 18));
    // A faint translucent panel is painted behind the web box at Rectangle1's geometry.
    p.drawRoundedRect(QRectF(Rectangle1->geometry()), 6, 6);
}

void TKVMONMAIN::BtnOKClick() {
    // Only hides the window; the monitor keeps running in the tray.
    hide();
}

void TKVMONMAIN::BtnCloseClick() {
    hide();
}

void TKVMONMAIN::Button1Click() {
    dnHook1->RecordMouseMacro();
}

void TKVMONMAIN::Button2Click() {
    dnHook1->StopRecordMouseMacro();
}

void TKVMONMAIN::ProcessMessageAndSleep10ms() {
    monitor::ProcessMessageAndSleep(std::chrono::milliseconds(10));
}

void TKVMONMAIN::dnSTDCommand1DataReceived(const void* Buffer, std::uint32_t BufferSize) {
    // Each code decoded from the driver data is queued as a device action with lParam 1. It then
    // takes the same path through event() as an input report.
    for (const std::int64_t code : monitor::DecodeDriverData(Buffer, BufferSize))
        FDeviceInput->PostDeviceAction(code, 1);
}

void TKVMONMAIN::BtnGoWebClick() {
    // Only a web address is opened: the text is no command and no local file.
    const QUrl url(TextWeb->text().trimmed(), QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        QDesktopServices::openUrl(url);
}

void ShowMonitorMessage(const QString& Text, const QString& Caption) {
    qCWarning(lcMonitorForm, "%s: %s", qPrintable(Caption), qPrintable(Text));
    // Without a QApplication, for example under a QCoreApplication, the message is only logged.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Not modal: the monitor goes on reading the mouse while the box is open.
    auto* box = new QMessageBox(QMessageBox::Critical, Caption, Text, QMessageBox::Ok);
    // The box deletes itself when closed, so no owner has to keep it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

} // namespace kv
