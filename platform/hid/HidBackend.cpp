/*
 * Returns the process-wide HID backend: an installed test override wins, otherwise one backend
 * chosen from KV_HID_BACKEND on first use.
 */
#include "platform/hid/HidBackend.h"

#include <QByteArray>
#include <QDebug>

#include <atomic>
#include <mutex>

namespace kv::hid {

namespace {

// Not owned; the caller must keep it alive while it is installed.
std::atomic<HidBackend*> g_override{nullptr};

std::unique_ptr<HidBackend> makeChosenBackend() {
    const QByteArray choice = qgetenv("KV_HID_BACKEND").trimmed().toLower();
    if (choice == "virtual")
        return createVirtualBackend();
    // Unknown values warn and fall back to hidraw; an empty or unset value falls back silently.
    if (!choice.isEmpty() && choice != "hidraw")
        qWarning().noquote() << "KV_HID_BACKEND:" << QString::fromLocal8Bit(choice)
                             << "is not a known backend (hidraw, virtual); using hidraw";
    return createHidrawBackend();
}

} // namespace

HidBackend& defaultBackend() {
    if (HidBackend* b = g_override.load(std::memory_order_acquire))
        return *b;
    // Created on first use and kept for the life of the process.
    static const std::unique_ptr<HidBackend> chosen = makeChosenBackend();
    return *chosen;
}

void setBackendOverride(HidBackend* backend) {
    // Release pairs with the acquire load in defaultBackend.
    g_override.store(backend, std::memory_order_release);
}

} // namespace kv::hid
