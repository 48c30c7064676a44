#pragma once

/** Linux: units found in sysfs under class/hidraw by the parent HID device's HID_ID, reached
    through /dev/hidrawN, and followed by a udev monitor on the "hidraw" subsystem.

    The sysfs and /dev roots and the hot-plug source are fixed by the constructor only; the
    default constructor serves the real system. */
class HidrawHidPlatform : public PollingHidPlatform
{
public:
    /** A source of "add" and "remove" events for hidraw device names (such as "hidraw3"). */
    struct HotplugMonitor
    {
        virtual ~HotplugMonitor() = default;
        /** Readable when an event is waiting. */
        virtual int getFd() const = 0;
        /** Takes one waiting event; false when there is none. */
        virtual bool nextEvent (bool& added, std::string& deviceName) = 0;
    };

    struct Paths
    {
        std::string sysfsRoot = "/sys";
        std::string devRoot = "/dev";
    };

    /** The real system: /sys, /dev and a udev monitor created when the platform opens. */
    HidrawHidPlatform();

    /** A platform on other roots; monitor may be null (no hot-plug, only the units listed at open). */
    HidrawHidPlatform (Paths paths, std::unique_ptr<HotplugMonitor> monitor);

    ~HidrawHidPlatform() override;

    /** The udev monitor of the "hidraw" subsystem; null when udev can't be reached. */
    static std::unique_ptr<HotplugMonitor> createUdevMonitor();

    /** The largest input or output report, in bytes, that a HID report descriptor declares,
        counting the report ID byte when the device numbers its reports; nothing when the
        descriptor declares no report of that direction or can't be read. */
    static std::optional<std::int32_t> maxReportSizeFromDescriptor (const std::uint8_t* descriptor, size_t size, bool input);

    /** Whether a uevent text names a HID device with this vendor and product ("HID_ID=bus:vendor:product"). */
    static bool ueventMatches (const std::string& uevent, std::uint16_t vendorId, std::uint16_t productId);

    /** hidraw followed by digits only, so a name never leaves its folder. */
    static bool isHidrawName (const std::string& name);

    /** What the user can do when a unit's node may not be opened (the udev rule to install),
        added to the one line that reports it. Set before the platform is opened. */
    void setAccessHint (std::string hint);

    /** Where that line goes; standard error unless replaced. Called on the HID thread, once per
        device node. Set before the platform is opened. */
    std::function<void (const std::string& line)> reportLine;

protected:
    bool startDiscovery() override;
    void stopDiscovery() override;
    int openDeviceFd (const std::string& key) override;
    std::optional<std::int32_t> readReportSize (const std::string& key, bool input) override;
    void addPollFds (std::vector<pollfd>&) override;
    void handlePollFd (const pollfd&) override;
    void accessDenied (const std::string& key) override;

private:
    std::string classFolder() const;
    bool deviceMatches (const std::string& name) const;

    const Paths paths;
    const bool useUdev;
    std::unique_ptr<HotplugMonitor> monitor;
    std::string accessHint;
    std::vector<std::string> deniedReported;
};
