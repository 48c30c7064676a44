/*
 * Finds the units on Linux by scanning class/hidraw in sysfs and keeping nodes whose parent uevent
 * carries a matching HID_ID. Hot-plug comes from a HotplugMonitor whose descriptor joins the base
 * class's poll, and each add or remove event becomes addDevice or removeDevice. Report sizes are
 * worked out by parsing each node's report descriptor. A refused open is reported once per node
 * through reportLine, with the access hint added.
 */
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

namespace
{
/** Reads at most maxBytes of a small file (sysfs attributes); empty when it can't be read. */
std::string readSmallFile (const std::string& path, size_t maxBytes)
{
    std::string text;
    const auto fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return text;

    char chunk[512];

    // Reads in 512-byte chunks until maxBytes is reached, the file ends or a read fails, so a file
    // that can't be read yields whatever was gathered before.
    while (text.size() < maxBytes)
    {
        const auto got = ::read (fd, chunk, std::min (sizeof (chunk), maxBytes - text.size()));

        if (got <= 0)
            break;

        text.append (chunk, (size_t) got);
    }

    ::close (fd);
    return text;
}

bool parseHex (const std::string& text, std::uint32_t& value)
{
    // At most 8 hex digits, so the value always fits 32 bits; an empty field is rejected.
    if (text.empty() || text.size() > 8)
        return false;

    value = 0;

    for (auto c : text)
    {
        // Any non-hex character, a sign or a space included, rejects the whole field.
        const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) c);

        if (digit < 0)
            return false;

        value = (value << 4) | (std::uint32_t) digit;
    }

    return true;
}

class UdevMonitor : public HidrawHidPlatform::HotplugMonitor
{
public:
    bool init()
    {
        udev = udev_new();

        if (udev == nullptr)
            return false;

        monitor = udev_monitor_new_from_netlink (udev, "udev");

        // Every step must succeed; on a failure the partly built objects are released by the
        // destructor when the caller drops the monitor.
        return monitor != nullptr
            && udev_monitor_filter_add_match_subsystem_devtype (monitor, "hidraw", nullptr) >= 0
            && udev_monitor_enable_receiving (monitor) >= 0
            && udev_monitor_get_fd (monitor) >= 0;
    }

    ~UdevMonitor() override
    {
        if (monitor != nullptr)
            udev_monitor_unref (monitor);

        if (udev != nullptr)
            udev_unref (udev);
    }

    int getFd() const override { return udev_monitor_get_fd (monitor); }

    bool nextEvent (bool& added, std::string& deviceName) override
    {
        // Other actions ("change", "bind") say nothing about presence and are skipped.
        while (auto* device = udev_monitor_receive_device (monitor))
        {
            const auto* action = udev_device_get_action (device);
            const auto* name = udev_device_get_sysname (device);
            const bool isAdd = action != nullptr && std::strcmp (action, "add") == 0;
            const bool isRemove = action != nullptr && std::strcmp (action, "remove") == 0;
            // The name is copied before the unref because the sysname string belongs to the udev
            // device.
            deviceName = name != nullptr ? name : "";
            udev_device_unref (device);

            if (isAdd || isRemove)
            {
                added = isAdd;
                return true;
            }
        }

        return false;
    }

private:
    struct udev* udev = nullptr;
    udev_monitor* monitor = nullptr;
};
}

namespace
{
void writeToStandardError (const std::string& line)
{
    std::fprintf (stderr, "%s\n", line.c_str());
    std::fflush (stderr);
}
}

// useUdev true: the monitor is created by startDiscovery on each open, not here.
HidrawHidPlatform::HidrawHidPlatform() : reportLine (writeToStandardError), paths(), useUdev (true) {}

HidrawHidPlatform::HidrawHidPlatform (Paths pathsToUse, std::unique_ptr<HotplugMonitor> monitorToUse)
    : reportLine (writeToStandardError), paths (std::move (pathsToUse)), useUdev (false), monitor (std::move (monitorToUse))
{
}

void HidrawHidPlatform::setAccessHint (std::string hint)
{
    accessHint = std::move (hint);
}

void HidrawHidPlatform::accessDenied (const std::string& key)
{
    // Once per node: the open is retried, the advice would not change.
    if (std::find (deniedReported.begin(), deniedReported.end(), key) != deniedReported.end())
        return;

    deniedReported.push_back (key);

    // An empty reportLine silences the report, but the node is still remembered.
    if (reportLine)
        reportLine ("no permission to open " + paths.devRoot + "/" + key + (accessHint.empty() ? "" : "; " + accessHint));
}

HidrawHidPlatform::~HidrawHidPlatform() = default;

std::unique_ptr<HidrawHidPlatform::HotplugMonitor> HidrawHidPlatform::createUdevMonitor()
{
    auto udevMonitor = std::make_unique<UdevMonitor>();

    if (! udevMonitor->init())
        return {};

    return udevMonitor;
}

bool HidrawHidPlatform::isHidrawName (const std::string& name)
{
    static const std::string prefix ("hidraw");

    // "hidraw" plus one to six digits: "hidraw" alone and "hidraw1234567" fail, and no slash or
    // dot can get through into a path.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 6 || name.compare (0, prefix.size(), prefix) != 0)
        return false;

    for (auto i = prefix.size(); i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;

    return true;
}

bool HidrawHidPlatform::ueventMatches (const std::string& uevent, std::uint16_t vendorId, std::uint16_t productId)
{
    size_t lineStart = 0;

    while (lineStart < uevent.size())
    {
        auto lineEnd = uevent.find ('\n', lineStart);

        if (lineEnd == std::string::npos)
            lineEnd = uevent.size();

        const auto line = uevent.substr (lineStart, lineEnd - lineStart);
        // Steps past the newline; a last line without one ends the loop because lineStart then
        // exceeds the size.
        lineStart = lineEnd + 1;

        static const std::string key ("HID_ID=");

        // Only the first HID_ID line decides; a later one is never looked at.
        if (line.compare (0, key.size(), key) != 0)
            continue;

        // HID_ID=0003:000004D8:00005A17 (bus:vendor:product, hexadecimal)
        const auto fields = line.substr (key.size());
        const auto first = fields.find (':');
        const auto second = first == std::string::npos ? std::string::npos : fields.find (':', first + 1);

        // Fewer than two colons means no bus, vendor and product, and the uevent doesn't match.
        if (second == std::string::npos)
            return false;

        std::uint32_t bus, vendor, product;

        // The bus field is parsed only to check that it is hex; a vendor or product wider than 16
        // bits can never equal the 16-bit id.
        return parseHex (fields.substr (0, first), bus)
            && parseHex (fields.substr (first + 1, second - first - 1), vendor)
            && parseHex (fields.substr (second + 1), product)
            && vendor == vendorId && product == productId;
    }

    return false;
}

std::optional<std::int32_t> HidrawHidPlatform::maxReportSizeFromDescriptor (const std::uint8_t* descriptor, size_t size, bool input)
{
    if (descriptor == nullptr)
        return {};

    // Each item's prefix byte holds a size code in bits 0-1 (0, 1, 2 or 4 data bytes), the type in
    // bits 2-3 and the tag in bits 4-7. Report size, count and ID are globals that Push and Pop
    // save and restore. Each Input or Output item adds size times count bits to its report ID's
    // total. Example: size 8, count 63, ID 1 gives 504 bits, which is 63 bytes, plus the ID byte:
    // 64.
    struct Globals
    {
        std::uint32_t reportSize = 0, reportCount = 0, reportId = 0;
    };
    constexpr int maxStack = 8;
    // Pushes past eight levels are dropped and a Pop with nothing pushed is ignored, so a
    // malformed descriptor can't index out of the stack.
    Globals stack[maxStack];
    int depth = 0;
    Globals globals;

    // Bits per report ID, capped well below overflow.
    constexpr std::uint64_t bitCap = (std::uint64_t) 1 << 40;
    std::uint64_t bits[256] = {};
    bool found = false, numbered = false;

    size_t pos = 0;

    while (pos < size)
    {
        const auto prefix = descriptor[pos];

        if (prefix == 0xFE)   // long item: skip it
        {
            if (pos + 1 >= size)
                break;

            // A long item is the 0xFE prefix, a data-size byte, a tag byte and its data.
            pos += 3 + (size_t) descriptor[pos + 1];
            continue;
        }

        static constexpr size_t dataSizes[] = { 0, 1, 2, 4 };
        const auto dataSize = dataSizes[prefix & 3];

        // A truncated item ends the parse; what was summed so far still counts.
        if (pos + 1 + dataSize > size)
            break;

        std::uint32_t value = 0;

        for (size_t i = 0; i < dataSize; ++i)
            value |= (std::uint32_t) descriptor[pos + 1 + i] << (8 * i);

        const auto type = (prefix >> 2) & 3;
        const auto tag = prefix >> 4;
        pos += 1 + dataSize;

        if (type == 1)   // global
        {
            switch (tag)
            {
                case 7: globals.reportSize = value; break;
                case 8:
                    // Masked to one byte so it always indexes bits[256].
                    globals.reportId = value & 0xFF;
                    numbered = numbered || globals.reportId != 0;
                    break;
                case 9: globals.reportCount = value; break;
                case 10:
                    if (depth < maxStack)
                        stack[depth++] = globals;
                    break;
                case 11:
                    if (depth > 0)
                        globals = stack[--depth];
                    break;
                default: break;
            }
        }
        else if (type == 0 && tag == (input ? 8 : 9))   // Input or Output main item
        {
            auto& total = bits[globals.reportId];
            // Saturates at bitCap instead of wrapping, however many items a descriptor repeats.
            total = std::min (bitCap, total + (std::uint64_t) globals.reportSize * globals.reportCount);
            found = true;
        }
    }

    if (! found)
        return {};

    std::uint64_t largest = 0;

    for (auto b : bits)
        largest = std::max (largest, (b + 7) / 8);

    // Any nonzero report ID means every report carries an ID byte, so one byte is added to the
    // largest.
    largest += numbered ? 1 : 0;
    return (std::int32_t) std::min (largest, (std::uint64_t) std::numeric_limits<std::int32_t>::max());
}

std::string HidrawHidPlatform::classFolder() const
{
    return paths.sysfsRoot + "/class/hidraw";
}

bool HidrawHidPlatform::deviceMatches (const std::string& name) const
{
    return isHidrawName (name)
        && ueventMatches (readSmallFile (classFolder() + "/" + name + "/device/uevent", 16384),
                          matchVendorId, matchProductId);
}

bool HidrawHidPlatform::startDiscovery()
{
    // The monitor listens before the list is read, so a unit attached in between is not missed;
    // one listed twice is ignored.
    if (useUdev && monitor == nullptr)
        monitor = createUdevMonitor();

    // A missing class folder leaves no devices listed but is still a successful start.
    if (auto* folder = ::opendir (classFolder().c_str()))
    {
        std::vector<std::string> names;

        while (auto* item = ::readdir (folder))
            if (isHidrawName (item->d_name))
                names.emplace_back (item->d_name);

        ::closedir (folder);
        // Sorted as strings, so hidraw10 is added before hidraw2.
        std::sort (names.begin(), names.end());

        for (auto& name : names)
            if (deviceMatches (name))
                addDevice (name);
    }

    // Succeeds even when udev could not be reached; then only the units listed now are ever seen.
    return true;
}

void HidrawHidPlatform::stopDiscovery()
{
    // A monitor given to the constructor is kept across close and open; only a udev monitor is
    // dropped and recreated.
    if (useUdev)
        monitor.reset();
}

int HidrawHidPlatform::openDeviceFd (const std::string& key)
{
    // Non-blocking, so a read with no report waiting fails with EAGAIN instead of stalling the
    // slice.
    return ::open ((paths.devRoot + "/" + key).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

std::optional<std::int32_t> HidrawHidPlatform::readReportSize (const std::string& key, bool input)
{
    // HID_MAX_DESCRIPTOR_SIZE is 4096.
    const auto descriptor = readSmallFile (classFolder() + "/" + key + "/device/report_descriptor", 4096);
    return maxReportSizeFromDescriptor (reinterpret_cast<const std::uint8_t*> (descriptor.data()), descriptor.size(), input);
}

void HidrawHidPlatform::addPollFds (std::vector<pollfd>& fds)
{
    if (monitor != nullptr && monitor->getFd() >= 0)
        fds.push_back ({ monitor->getFd(), POLLIN, 0 });
}

void HidrawHidPlatform::handlePollFd (const pollfd&)
{
    if (monitor == nullptr)
        return;

    bool added = false;
    std::string name;

    // At most 64 events per call, so a flood of events can't hold up the slice; the rest wait for
    // the next poll.
    for (int i = 0; i < 64 && monitor->nextEvent (added, name); ++i)
    {
        if (! isHidrawName (name))
            continue;

        if (added)
        {
            // The hasDevice check skips nodes already listed by the startup scan and saves a sysfs
            // read.
            if (! hasDevice (name) && deviceMatches (name))
                addDevice (name);
        }
        else
        {
            // A remove for a name that was never listed does nothing.
            removeDevice (name);
        }
    }
}
