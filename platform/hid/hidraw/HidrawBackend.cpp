/*
 * Lists and opens the HID top-level collections of the hidraw nodes that sysfs describes, with
 * every file read, name and number checked against a bound. enumerate takes the hidrawN entries
 * under the sysfs root in numeric order and, through readNode, reads each one's uevent, report
 * descriptor and USB attributes. It parses the descriptor and yields one CollectionInfo per
 * top-level collection. open reads and parses the node again, picks collection k from the path and
 * opens the device node non-blocking. It then wraps the descriptor, info and collection in a
 * HidrawDevice, which checks each request against that collection and drops the reports of the
 * node's other collections on read.
 */
#include "platform/hid/hidraw/HidrawBackend.h"

#include "platform/hid/HardwareIds.h"
#include "platform/hid/ReportDescriptor.h"
#include "platform/hid/hidraw/UdevHotplugMonitor.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

namespace kv::hid {

namespace {

namespace fs = std::filesystem;

// Caps on what sysfs may hand over: a uevent file, a single attribute file, and the number of
// hidraw entries taken from the class folder.
constexpr std::size_t kMaxUeventBytes = 64 * 1024;
constexpr std::size_t kMaxAttributeBytes = 64;
constexpr std::size_t kMaxNodes = 1024;
// The longest report the kernel hands to hidraw (HID_MAX_BUFFER_SIZE).
constexpr std::size_t kKernelMaxReport = 16384;
// The length travels in the 14-bit size field of the feature ioctls.
constexpr std::size_t kMaxIoctlLength = (std::size_t{1} << _IOC_SIZEBITS) - 1;
// Reports of other collections of the same node dropped per read call before answering "nothing yet".
constexpr int kMaxDroppedReports = 64;
// Interrupted write, ioctl and read calls are retried at most this many times before the
// interruption is returned as an error.
constexpr int kMaxInterruptRetries = 8;

// Chooses which bit count of ReportLengths owns() looks at and which byte length checkRequest
// compares with.
enum class Kind { Input, Output, Feature };

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Accepts plain digits of `base` only (no sign, prefix or inner space); at most 10 characters, so
// the 64-bit accumulator cannot overflow before the `max` check. Example: "1f" in base 16 with max
// 0xFF gives 31, "100" gives 256 and is refused, and "1f" in base 10 is refused at the letter.
bool parseNumber(std::string_view s, unsigned base, std::uint32_t max, std::uint32_t* out) {
    s = trim(s);
    if (s.empty() || s.size() > 10)
        return false;
    std::uint64_t v = 0;
    for (const char c : s) {
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        // Only matters for a base below 10, where a decimal digit can be too large.
        if (d >= base)
            return false;
        v = v * base + d;
    }
    if (v > max)
        return false;
    *out = static_cast<std::uint32_t>(v);
    return true;
}

// Reads a whole file of at most maxBytes; false when it cannot be read or is longer.
bool readBounded(const fs::path& path, std::size_t maxBytes, std::string* out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    // One byte more than allowed is read, so a file longer than maxBytes shows itself. With
    // maxBytes 64, a 65-byte file ends with got at 65 and is refused, not cut.
    out->assign(maxBytes + 1, '\0');
    std::size_t got = 0;
    bool ok = true;
    while (got <= maxBytes) {
        const ssize_t n = ::read(fd, out->data() + got, out->size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        // End of file: what was read so far is the whole content.
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!ok || got > maxBytes)
        return false;
    out->resize(got);
    return true;
}

// True for "hidraw" followed by a decimal number of at most 0xFFFFF with no leading zero, so
// "hidraw0" and "hidraw12" pass while "hidraw", "hidraw01" and "hidraw1a" fail. Each node number
// thus has one spelling.
bool isHidrawName(std::string_view name, unsigned* number) {
    constexpr std::string_view prefix = "hidraw";
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
        return false;
    const std::string_view digits = name.substr(prefix.size());
    if (digits.size() > 1 && digits.front() == '0')
        return false;
    std::uint32_t n = 0;
    if (!parseNumber(digits, 10, 0xFFFFFu, &n))
        return false;
    *number = n;
    return true;
}

// One /dev/hidrawN as sysfs describes it.
struct NodeInfo {
    std::string devNode;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t revision = 0;
    // Stays -1, with revision 0 and composite false, when no readable bInterfaceNumber sits above
    // the HID device.
    int interfaceNumber = -1;
    bool composite = false;
    // Raw descriptor bytes, at most kMaxDescriptorBytes + 1 so the parser can refuse an oversized
    // one.
    std::string descriptor;
};

// HID_ID=bus:vendor:product, each hexadecimal (the kernel prints 4:8:8 digits).
bool parseHidId(std::string_view uevent, std::uint16_t* vendor, std::uint16_t* product) {
    // The first line starting with HID_ID= decides; a last line without a newline is still seen.
    // The bus is parsed only so that a malformed value is refused. Example:
    // "HID_ID=0003:00001234:00005678" gives vendor 0x1234 and product 0x5678.
    while (!uevent.empty()) {
        const std::size_t eol = uevent.find('\n');
        const std::string_view line = uevent.substr(0, eol);
        uevent = eol == std::string_view::npos ? std::string_view{} : uevent.substr(eol + 1);
        constexpr std::string_view key = "HID_ID=";
        if (line.substr(0, key.size()) != key)
            continue;
        const std::string_view value = line.substr(key.size());
        const std::size_t c1 = value.find(':');
        // With no first colon there is no second either, so both cases fall to the check below.
        const std::size_t c2 = c1 == std::string_view::npos ? c1 : value.find(':', c1 + 1);
        if (c2 == std::string_view::npos)
            return false;
        std::uint32_t bus = 0, v = 0, p = 0;
        if (!parseNumber(value.substr(0, c1), 16, 0xFFFFu, &bus) ||
            !parseNumber(value.substr(c1 + 1, c2 - c1 - 1), 16, 0xFFFFu, &v) ||
            !parseNumber(value.substr(c2 + 1), 16, 0xFFFFu, &p))
            return false;
        *vendor = static_cast<std::uint16_t>(v);
        *product = static_cast<std::uint16_t>(p);
        return true;
    }
    return false;
}

class HidrawDevice final : public HidDevice {
public:
    // Takes ownership of fd, closed on destruction; m_tlc decides which report IDs this handle may
    // send and receive.
    HidrawDevice(int fd, CollectionInfo info, TopLevelCollection tlc)
        : m_fd(fd), m_info(std::move(info)), m_tlc(std::move(tlc)) {}
    ~HidrawDevice() override {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    const CollectionInfo& info() const override { return m_info; }
    int pollFd() const override { return m_fd; }

    Status setFeature(const std::uint8_t* data, std::size_t len) override {
        if (const Status st = checkRequest(Kind::Feature, data, len); st != status::Success)
            return st;
        // The ioctl wants a writable buffer; the caller's stays untouched.
        std::vector<std::uint8_t> buf(data, data + len);
        // HIDIOCSFEATURE carries len in its request number, which checkRequest has kept below
        // kMaxIoctlLength.
        return featureIoctl(HIDIOCSFEATURE(len), buf.data());
    }

    Status getFeature(std::uint8_t* data, std::size_t len) override {
        if (const Status st = checkRequest(Kind::Feature, data, len); st != status::Success)
            return st;
        std::vector<std::uint8_t> buf(len, 0);
        // The kernel takes the report ID to fetch from the buffer's first byte.
        buf[0] = data[0];
        if (const Status st = featureIoctl(HIDIOCGFEATURE(len), buf.data()); st != status::Success)
            return st;
        // A shorter answer leaves zeros behind it, as a fixed-length report would have.
        std::copy(buf.begin(), buf.end(), data);
        return status::Success;
    }

    Status writeOutput(const std::uint8_t* data, std::size_t len) override {
        if (const Status st = checkRequest(Kind::Output, data, len); st != status::Success)
            return st;
        // A short write counts as a failure rather than a partial success.
        for (int attempt = 0;; ++attempt) {
            const ssize_t n = ::write(m_fd, data, len);
            if (n < 0 && errno == EINTR && attempt < kMaxInterruptRetries)
                continue;
            if (n < 0)
                return requestStatus(errno);
            return static_cast<std::size_t>(n) == len ? status::Success : status::GenFailure;
        }
    }

    Status readInput(std::uint8_t* buf, std::size_t cap, std::size_t* got) override {
        if (got != nullptr)
            *got = 0;
        if (m_fd < 0)
            return status::InvalidHandle;
        if (buf == nullptr || cap == 0 || got == nullptr)
            return status::InvalidParameter;
        // Allocated on first read: the kernel's largest report plus one spare byte in front.
        if (m_readBuf.empty())
            m_readBuf.resize(kKernelMaxReport + 1);
        int interrupts = 0;
        // Only reports of other collections count toward the drop limit; interruptions are counted
        // apart. After 64 foreign reports the call answers IoPending even if more are queued.
        for (int dropped = 0; dropped < kMaxDroppedReports;) {
            // Byte 0 stays free for the 0 that an unnumbered report gets in front.
            const ssize_t n = ::read(m_fd, m_readBuf.data() + 1, m_readBuf.size() - 1);
            if (n < 0) {
                const int err = errno;
                if (err == EINTR && ++interrupts < kMaxInterruptRetries)
                    continue;
                // hidraw answers EIO to a read only once its device has gone away.
                if (err == EIO)
                    return status::DeviceNotConnected;
                return statusFromErrno(err);
            }
            if (n == 0)
                return status::DeviceNotConnected; // end of file: nothing more will come
            const std::uint8_t* report = m_readBuf.data() + 1;
            std::size_t len = static_cast<std::size_t>(n);
            // An unnumbered collection's reports arrive without an ID byte. A 0 is put in front,
            // matching reportId 0 in m_tlc.reports, so a 3-byte read becomes 4 bytes starting with
            // 0.
            if (!m_tlc.numbered) {
                m_readBuf[0] = 0;
                report = m_readBuf.data();
                ++len;
            }
            // Every collection of the node sees every report: keep only this collection's own.
            if (!owns(Kind::Input, report[0])) {
                ++dropped;
                continue;
            }
            // A report longer than cap is cut to cap, with Success and *got equal to cap.
            len = std::min(len, cap);
            std::copy(report, report + len, buf);
            *got = len;
            return status::Success;
        }
        return status::IoPending;
    }

private:
    int m_fd;
    CollectionInfo m_info;
    TopLevelCollection m_tlc;
    std::vector<std::uint8_t> m_readBuf;

    // The first entry with this report ID decides: true when that ID has bits of the kind, false
    // when no entry has the ID.
    bool owns(Kind kind, std::uint8_t id) const {
        for (const ReportLengths& r : m_tlc.reports) {
            if (r.reportId != id)
                continue;
            switch (kind) {
            case Kind::Input:
                return r.inputBits > 0;
            case Kind::Output:
                return r.outputBits > 0;
            case Kind::Feature:
                return r.featureBits > 0;
            }
        }
        return false;
    }

    // The checks Windows makes before a report reaches the device: an open handle, a collection
    // that has reports of the kind, a length within the collection's, and a report ID of its own.
    Status checkRequest(Kind kind, const std::uint8_t* data, std::size_t len) const {
        if (m_fd < 0)
            return status::InvalidHandle;
        if (data == nullptr || len == 0)
            return status::InvalidParameter;
        // These byte lengths include the report-ID byte. With featureReportByteLength 9, a 10-byte
        // feature request is refused and a 9-byte one passes.
        const std::size_t limit =
            kind == Kind::Feature ? m_info.featureReportByteLength : m_info.outputReportByteLength;
        if (limit == 0)
            return status::InvalidFunction;
        // kMaxIoctlLength is the largest value the ioctl size field can hold; a longer length
        // could not be encoded in HIDIOCSFEATURE or HIDIOCGFEATURE.
        if (len > limit || len > kMaxIoctlLength)
            return status::InvalidParameter;
        if (!owns(kind, data[0]))
            return status::InvalidParameter;
        return status::Success;
    }

    // A request that would have to wait is "not ready", not "pending": only reads are asynchronous.
    static Status requestStatus(int err) {
        const Status st = statusFromErrno(err);
        // Reads keep IoPending; writes and feature ioctls turn it into NotReady.
        return st == status::IoPending ? status::NotReady : st;
    }

    Status featureIoctl(unsigned long request, std::uint8_t* buf) {
        for (int attempt = 0;; ++attempt) {
            const int rc = ::ioctl(m_fd, request, buf);
            if (rc < 0 && errno == EINTR && attempt < kMaxInterruptRetries)
                continue;
            return rc < 0 ? requestStatus(errno) : status::Success;
        }
    }
};

class HidrawBackend final : public HidBackend {
public:
    // Roots are normalized once here, so every path below is built as root + "/...".
    HidrawBackend(std::string sysfsRoot, std::string devRoot, std::string udevControl)
        : m_sysfsRoot(normalizeRoot(std::move(sysfsRoot))), m_devRoot(normalizeRoot(std::move(devRoot))),
          m_udevControl(std::move(udevControl)) {}

    std::vector<CollectionInfo> enumerate() override {
        std::vector<std::pair<unsigned, std::string>> names;
        std::error_code ec;
        fs::directory_iterator it(fs::path(m_sysfsRoot) / "class" / "hidraw", ec);
        // Iteration stops quietly on the first directory error or after kMaxNodes entries; what
        // was gathered is still used.
        for (; !ec && it != fs::directory_iterator() && names.size() < kMaxNodes; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            unsigned number = 0;
            if (isHidrawName(name, &number))
                names.emplace_back(number, name);
        }
        // Sorted by number, so hidraw2 comes before hidraw10 and collection order does not depend
        // on directory order.
        std::sort(names.begin(), names.end());

        std::vector<CollectionInfo> out;
        for (const auto& entry : names) {
            NodeInfo node;
            if (!readNode(entry.second, &node))
                continue;
            struct stat sb;
            if (::stat(node.devNode.c_str(), &sb) != 0)
                continue; // sysfs knows it, but there is no node to open
            const ParsedDescriptor parsed = parse(node);
            if (parsed.status != status::Success)
                continue; // a device whose descriptor does not add up is not offered
            // The collection index passed on is 1-based and count covers every top-level
            // collection of the node.
            const int count = static_cast<int>(parsed.collections.size());
            for (int i = 0; i < count; ++i)
                out.push_back(
                    collectionInfo(node, parsed.collections[static_cast<std::size_t>(i)], i + 1, count));
        }
        return out;
    }

    // A path without '#' means collection 1. A '#k' needs k from 1 to kMaxTopLevelCollections:
    // "<dev>/hidraw3#2" gives node "<dev>/hidraw3" and index 2, while "#0" or "#x" give
    // FileNotFound.
    std::unique_ptr<HidDevice> open(const std::string& path, Status* st) override {
        Status dummy = status::Success;
        if (st == nullptr)
            st = &dummy;
        std::string nodePath = path;
        int index = 1;
        if (const std::size_t hash = path.rfind('#'); hash != std::string::npos) {
            nodePath = path.substr(0, hash);
            std::uint32_t n = 0;
            if (!parseNumber(std::string_view(path).substr(hash + 1), 10,
                             static_cast<std::uint32_t>(kMaxTopLevelCollections), &n) ||
                n == 0) {
                *st = status::FileNotFound;
                return nullptr;
            }
            index = static_cast<int>(n);
        }
        const std::string name = nodeName(nodePath);
        NodeInfo node;
        if (name.empty() || !readNode(name, &node)) {
            *st = status::FileNotFound;
            return nullptr;
        }
        // The descriptor is read and parsed at open time, so the collection and its lengths come
        // from the node as it is now, not from an earlier enumerate.
        const ParsedDescriptor parsed = parse(node);
        if (parsed.status != status::Success) {
            *st = parsed.status;
            return nullptr;
        }
        const int count = static_cast<int>(parsed.collections.size());
        if (index > count) {
            *st = status::FileNotFound;
            return nullptr;
        }
        const TopLevelCollection& tlc = parsed.collections[static_cast<std::size_t>(index - 1)];
        // Non-blocking, so readInput returns at once when no report is waiting instead of holding
        // the caller.
        const int fd = ::open(node.devNode.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            *st = statusFromErrno(errno);
            return nullptr;
        }
        *st = status::Success;
        return std::make_unique<HidrawDevice>(fd, collectionInfo(node, tlc, index, count), tlc);
    }

    std::unique_ptr<HotplugMonitor> createHotplugMonitor(QObject* parent) override {
        return std::make_unique<UdevHotplugMonitor>(QString::fromStdString(m_udevControl), parent);
    }

    // The device node itself: every account that may use the device can open it.
    std::unique_ptr<DeviceLock> lockDevice(const std::string& deviceFile) override {
        if (nodeName(deviceFile).empty())
            return nullptr;
        return DeviceLock::onDeviceFile(deviceFile);
    }

private:
    std::string m_sysfsRoot;
    std::string m_devRoot;
    std::string m_udevControl;

    // Trailing slashes go, and "/" becomes empty so that root + "/class/hidraw" never starts with
    // "//". Example: "/sys/" gives "/sys" and "/" gives "".
    static std::string normalizeRoot(std::string root) {
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        return root == "/" ? std::string() : root;
    }

    // "hidrawN" of a node of our device folder named as the kernel names them; empty for any other path.
    std::string nodeName(const std::string& nodePath) const {
        const std::string prefix = m_devRoot + "/";
        unsigned number = 0;
        if (nodePath.size() <= prefix.size() || nodePath.compare(0, prefix.size(), prefix) != 0 ||
            !isHidrawName(std::string_view(nodePath).substr(prefix.size()), &number))
            return {};
        return nodePath.substr(prefix.size());
    }

    static ParsedDescriptor parse(const NodeInfo& node) {
        return parseReportDescriptor(reinterpret_cast<const std::uint8_t*>(node.descriptor.data()),
                                     node.descriptor.size());
    }

    bool readNode(const std::string& name, NodeInfo* node) const {
        std::error_code ec;
        // Resolving the class link gives the device's real sysfs folder, whose parents are the USB
        // interface and device folders read below; a missing node fails here.
        const fs::path hidDir = fs::canonical(fs::path(m_sysfsRoot + "/class/hidraw") / name / "device", ec);
        if (ec)
            return false;
        std::string uevent;
        // A node without a valid HID_ID line is skipped entirely.
        if (!readBounded(hidDir / "uevent", kMaxUeventBytes, &uevent) ||
            !parseHidId(uevent, &node->vendorId, &node->productId))
            return false;
        // One byte more than the parser takes, so that an oversized descriptor is refused, not cut.
        if (!readBounded(hidDir / "report_descriptor", kMaxDescriptorBytes + 1, &node->descriptor))
            return false;

        // A USB HID device sits in its interface's folder, which sits in the USB device's folder.
        const fs::path interfaceDir = hidDir.parent_path();
        std::string attr;
        std::uint32_t value = 0;
        // The USB attributes are optional: any that cannot be read or parsed leave the NodeInfo
        // defaults. bInterfaceNumber and bcdDevice are parsed as hexadecimal, bNumInterfaces as
        // decimal.
        if (readBounded(interfaceDir / "bInterfaceNumber", kMaxAttributeBytes, &attr) &&
            parseNumber(attr, 16, 0xFFu, &value)) {
            node->interfaceNumber = static_cast<int>(value);
            const fs::path usbDir = interfaceDir.parent_path();
            if (readBounded(usbDir / "bcdDevice", kMaxAttributeBytes, &attr) &&
                parseNumber(attr, 16, 0xFFFFu, &value))
                node->revision = static_cast<std::uint16_t>(value);
            if (readBounded(usbDir / "bNumInterfaces", kMaxAttributeBytes, &attr) &&
                parseNumber(attr, 10, 0xFFu, &value))
                node->composite = value > 1;
        }
        node->devNode = m_devRoot + "/" + name;
        return true;
    }

    static CollectionInfo collectionInfo(const NodeInfo& node, const TopLevelCollection& tlc, int index,
                                         int count) {
        HardwareIdSource src;
        src.vendorId = node.vendorId;
        src.productId = node.productId;
        src.revision = node.revision;
        src.interfaceNumber = node.interfaceNumber;
        src.composite = node.composite;
        src.collectionIndex = index;
        src.collectionCount = count;
        // The path "<devNode>#<index>" is the one open() takes apart again.
        return collectionInfoOf(node.devNode + "#" + std::to_string(index), src, tlc);
    }
};

std::string envOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    // An unset or empty variable both mean the fallback.
    return v != nullptr && *v != '\0' ? std::string(v) : std::string(fallback);
}

} // namespace

std::unique_ptr<HidBackend> createHidrawBackend(const std::string& sysfsRoot, const std::string& devRoot,
                                                const std::string& udevControlPath) {
    return std::make_unique<HidrawBackend>(sysfsRoot, devRoot, udevControlPath);
}

std::unique_ptr<HidBackend> createHidrawBackend() {
    // The udev control path comes from the header's default, kUdevControlPath.
    return createHidrawBackend(envOr("KV_HIDRAW_SYSFS_ROOT", "/sys"), envOr("KV_HIDRAW_DEV_ROOT", "/dev"));
}

} // namespace kv::hid
