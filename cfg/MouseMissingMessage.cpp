/*
 * Builds and shows the warning for an unreachable mouse: a device search through the HID data
 * picks between a list of refused devices and the plain request to connect the mouse.
 */
#include "cfg/MouseMissingMessage.h"

#include "cfg/MessageDialog.h"
#include "core/HidUsage.h"
#include "core/device/HidTransport.h"
#include "skin/lang/TranslateEngine.h"

#include <memory>

namespace kv {

QString MouseMissingMessage(TdnHIDData& hid) {
    auto request = std::make_unique<THIDDataParam>();
    request->UsageAndPage = DeviceUsageAndPage;
    // The search runs first, so the refused list is the one it left behind; that list is shown
    // only when no mouse is found and at least one device was refused.
    if (!hid.IsDeviceExist(*request) && !hid.InaccessibleDevices().empty())
        return InaccessibleDevicesText(TranslateText(QString::fromLatin1(kMouseNotPermittedText)),
                                       TranslateText(QString::fromLatin1(kMouseNotPermittedDeviceText)),
                                       hid.InaccessibleDevices());
    return TranslateText(QStringLiteral("PLEASE CONNECT YOUR MOUSE DEVICE BEFORE APPLY NEW SETTINGS!"));
}

void ShowMouseMissing(TdnHIDData& hid) {
    ShowDialog(TranslateText(QStringLiteral("WARNING")), MouseMissingMessage(hid));
}

} // namespace kv
