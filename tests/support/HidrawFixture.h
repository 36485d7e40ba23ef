#pragma once
// Fixture trees for the hidraw backend: a sysfs tree and a device folder laid out as the kernel lays
// them out (class/hidraw/hidrawN -> the HID device folder with uevent and report_descriptor, the USB
// interface and device folders above it), with FIFOs standing in for the device nodes. Also the
// descriptors of the mouse (a standard mouse collection beside the vendor collection) and a keyboard,
// and a scope that makes file permissions hold for the calling thread even when the tests run as root.

#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kvtest {

using HidBytes = std::vector<std::uint8_t>;

inline const HidBytes kVendorCollection = {
    0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, // page, usage, 8 bits
    0x85, 0x02, 0x95, 0x0F, 0x09, 0x01, 0xB1, 0x02,                                     // feature 2: 16
    0x85, 0x03, 0x95, 0x3F, 0x09, 0x01, 0xB1, 0x02,                                     // feature 3: 64
    0x85, 0x04, 0x96, 0xFF, 0x03, 0x09, 0x01, 0xB1, 0x02,                               // feature 4: 1024
    0x85, 0x05, 0x96, 0xFF, 0x07, 0x09, 0x01, 0xB1, 0x02,                               // feature 5: 2048
    0x85, 0x06, 0x96, 0xFF, 0x0F, 0x09, 0x01, 0xB1, 0x02,                               // feature 6: 4096
    0x85, 0x07, 0x95, 0x07, 0x09, 0x01, 0x81, 0x02,                                     // input 7: 8
    0x85, 0x08, 0x95, 0x07, 0x09, 0x01, 0x81, 0x02,                                     // input 8: 8
    0xC0,
};

// A mouse with report ID 1 (4 data bytes).
inline const HidBytes kNumberedMouse = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09,
    0x19, 0x01, 0x29, 0x05, 0x15, 0x00, 0x25, 0x01, 0x95, 0x05, 0x75, 0x01, 0x81, 0x02,
    0x95, 0x01, 0x75, 0x03, 0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x38,
    0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x03, 0x81, 0x06, 0xC0, 0xC0,
};

// A keyboard without report IDs: 8 input bytes, 1 output byte (the LEDs).
inline const HidBytes kUnnumberedKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0,
};

inline HidBytes joinBytes(const HidBytes& a, const HidBytes& b) {
    HidBytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

struct FixtureDevice {
    unsigned node = 0;
    std::uint16_t bus = 0x0003;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    HidBytes descriptor;
    int interfaceNumber = -1; // -1: not a USB device (no interface/device folders above)
    std::uint16_t bcdDevice = 0;
    int numInterfaces = 1;
    bool devNode = true;    // make <dev>/hidrawN (a FIFO, so reads and writes can be driven)
    mode_t nodeMode = 0600; // its permissions (0: nobody but a privileged thread may open it)
};

// The mouse as it shows itself: interface 1 of a two-interface USB device, a standard mouse
// collection beside the vendor collection; node 3.
inline FixtureDevice mouseDevice() {
    FixtureDevice d;
    d.node = 3;
    d.vendor = 0x1D57;
    d.product = 0xFA60;
    d.descriptor = joinBytes(kNumberedMouse, kVendorCollection);
    d.interfaceNumber = 1;
    d.bcdDevice = 0x0105;
    d.numInterfaces = 2;
    return d;
}

// A second mouse of another maker (vendor 0a12, product 3456) on node 5.
inline FixtureDevice otherMakersMouseDevice() {
    FixtureDevice d = mouseDevice();
    d.node = 5;
    d.vendor = 0x0A12;
    d.product = 0x3456;
    return d;
}

// A keyboard on node 10.
inline FixtureDevice keyboardDevice() {
    FixtureDevice d;
    d.node = 10;
    d.vendor = 0x04D9;
    d.product = 0xA0CD;
    d.descriptor = kUnnumberedKeyboard;
    d.interfaceNumber = 0;
    d.bcdDevice = 0x0310;
    d.numInterfaces = 1;
    return d;
}

// A sysfs tree and a device folder laid out as the kernel lays them out.
class SysfsFixture {
public:
    SysfsFixture() {
        std::filesystem::create_directories(sysfs() + "/class/hidraw");
        std::filesystem::create_directories(dev());
    }
    std::string sysfs() const { return m_dir.path().toStdString() + "/sys"; }
    std::string dev() const { return m_dir.path().toStdString() + "/dev"; }
    std::string node(unsigned n) const { return dev() + "/hidraw" + std::to_string(n); }

    // Both mice, their nodes refused to every user (as without a udev rule); false when one could not
    // be made.
    bool addTwoRefusedMice() {
        FixtureDevice first = mouseDevice();
        FixtureDevice second = otherMakersMouseDevice();
        first.nodeMode = 0;
        second.nodeMode = 0;
        return add(first) && add(second);
    }

    // False when the device node could not be made.
    bool add(const FixtureDevice& d) {
        namespace fs = std::filesystem;
        char buf[128];
        fs::path parent;
        if (d.interfaceNumber >= 0) {
            const fs::path usb = fs::path(sysfs()) / "devices/pci0000:00/0000:00:14.0/usb1" /
                                 ("1-" + std::to_string(d.node + 1));
            std::snprintf(buf, sizeof buf, "%04x\n", d.bcdDevice);
            writeText(usb / "bcdDevice", buf);
            std::snprintf(buf, sizeof buf, "%2d\n", d.numInterfaces);
            writeText(usb / "bNumInterfaces", buf);
            parent = usb / ("1-" + std::to_string(d.node + 1) + ":1." + std::to_string(d.interfaceNumber));
            std::snprintf(buf, sizeof buf, "%02x\n", d.interfaceNumber);
            writeText(parent / "bInterfaceNumber", buf);
        } else {
            parent = fs::path(sysfs()) / "devices/virtual/misc/uhid";
        }
        std::snprintf(buf, sizeof buf, "%04X:%04X:%04X.%04X", d.bus, d.vendor, d.product, d.node);
        const fs::path hid = parent / buf;
        std::snprintf(buf, sizeof buf, "DRIVER=hid-generic\nHID_ID=%04X:%08X:%08X\nHID_NAME=Fixture %u\n",
                      d.bus, d.vendor, d.product, d.node);
        writeText(hid / "uevent", buf);
        writeText(hid / "report_descriptor", std::string(d.descriptor.begin(), d.descriptor.end()));
        const std::string name = "hidraw" + std::to_string(d.node);
        const fs::path raw = hid / "hidraw" / name;
        fs::create_directories(raw);
        fs::create_directory_symlink("../..", raw / "device");
        fs::create_directory_symlink(raw, fs::path(sysfs()) / "class/hidraw" / name);
        if (!d.devNode)
            return true;
        return ::mkfifo(node(d.node).c_str(), 0600) == 0 && ::chmod(node(d.node).c_str(), d.nodeMode) == 0;
    }

private:
    static void writeText(const std::filesystem::path& p, const std::string& text) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }

    QTemporaryDir m_dir;
};

// While it lives, the calling thread cannot pass over file permissions (root's CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH are out of its effective set), so that a file of mode 000 is refused to it as to
// any other user. A thread without those powers is not changed.
class FilePermissionsHold {
public:
    FilePermissionsHold() {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_changed = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~FilePermissionsHold() {
        if (m_changed)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    FilePermissionsHold(const FilePermissionsHold&) = delete;
    FilePermissionsHold& operator=(const FilePermissionsHold&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_changed = false;
};

} // namespace kvtest
