#pragma once
// The hidraw backend: HID collections of the devices the kernel exposes as /dev/hidrawN, described
// by sysfs (<sysfs>/class/hidraw/hidrawN/device: uevent, report_descriptor, and the USB interface and
// device folders above it). Both roots are injectable, so tests enumerate fixture trees.
//
// Collection paths are "<dev>/hidrawN#k", k the 1-based top-level collection of that node. A device's
// lock (lockDevice) is the lock on its node.
// createHidrawBackend() without arguments takes the roots from KV_HIDRAW_SYSFS_ROOT (default "/sys")
// and KV_HIDRAW_DEV_ROOT (default "/dev").

#include "platform/hid/HidBackend.h"

#include <memory>
#include <string>

namespace kv::hid {

// The file whose presence shows that a udev daemon runs (and so announces devices).
inline constexpr const char* kUdevControlPath = "/run/udev/control";

std::unique_ptr<HidBackend> createHidrawBackend(const std::string& sysfsRoot, const std::string& devRoot,
                                                const std::string& udevControlPath = kUdevControlPath);

} // namespace kv::hid
