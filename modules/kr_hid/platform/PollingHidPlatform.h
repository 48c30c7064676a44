#pragma once

struct pollfd;

/** The part of a platform that works on file descriptors: the run-loop slice is one poll() over
    a wake-up descriptor, the platform's own event sources and every open device; a read takes
    one report, a write sends the report ID byte followed by the report.

    Subclasses say which devices exist (addDevice / removeDevice, on the HID thread) and how a
    device is opened and sized. */
class PollingHidPlatform : public HidPlatform
{
public:
    PollingHidPlatform();
    ~PollingHidPlatform() override;

    bool open (std::uint16_t vendorId, std::uint16_t productId, Callbacks& callbacks) override;
    void close() override;
    void runSlice (int maxWaitMs) override;
    void wake() override;

    bool isDeviceValid (DeviceRef device) override;
    OpenResult openDevice (DeviceRef device) override;
    void closeDevice (DeviceRef device) override;
    std::optional<std::int32_t> getMaxInputReportSize (DeviceRef device) override;
    std::optional<std::int32_t> getMaxOutputReportSize (DeviceRef device) override;
    void registerInputReportCallback (DeviceRef device, std::uint8_t* buffer, int bufferSize,
                                      bool registered, void* context) override;
    bool setOutputReport (DeviceRef device, std::uint8_t reportId, const std::uint8_t* data, int length) override;

    /** The largest report this layer moves, in either direction. */
    static constexpr int maxReportSize = 64;

    /** Reports read from one device in one slice at most, so a chatty device can't hold up the
        HID thread's passes. */
    static constexpr int maxReadsPerSlice = 16;

protected:
    /** HID thread: lists a device under key (a duplicate key is ignored) and reports it. */
    void addDevice (const std::string& key);
    /** HID thread: forgets the device listed under key, if any, and reports its removal. */
    void removeDevice (const std::string& key);
    bool hasDevice (const std::string& key) const;
    /** The key of a listed device; empty when it is not listed. */
    std::string keyOf (DeviceRef device) const;

    std::uint16_t matchVendorId = 0, matchProductId = 0;

    /** Sets up hot-plug and lists the devices already attached. False: the platform can't run. */
    virtual bool startDiscovery() = 0;
    virtual void stopDiscovery() {}
    /** Opens the device listed under key for reading and writing, non-blocking; -1 on failure,
        with errno saying why (ENOENT, ENODEV or ENXIO: the device has gone; EACCES or EPERM:
        no permission). */
    virtual int openDeviceFd (const std::string& key) = 0;
    /** An open of the device under key was refused for want of permission. */
    virtual void accessDenied (const std::string&) {}
    /** Called after the descriptor of the device under key has been closed. */
    virtual void deviceFdClosed (const std::string&) {}
    virtual std::optional<std::int32_t> readReportSize (const std::string& key, bool input) = 0;
    /** Extra descriptors to wait on in the next slice, and their events. */
    virtual void addPollFds (std::vector<pollfd>&) {}
    virtual void handlePollFd (const pollfd&) {}
    /** Called at the end of every slice. */
    virtual void afterSlice() {}
    /** The longest the next slice may wait, for work of the platform's own that is due then. */
    virtual int maxSliceWaitMs() { return std::numeric_limits<int>::max(); }

    static bool isWouldBlock (int error) noexcept;

private:
    struct Entry
    {
        DeviceRef ref = 0;
        std::string key;
        int fd = -1;
        std::uint8_t* buffer = nullptr;
        int bufferSize = 0;
        void* context = nullptr;
        bool registered = false;
    };

    Entry* find (DeviceRef device);
    void closeFd (Entry& entry);
    void readReports (DeviceRef device, short revents);
    void hangUp (DeviceRef device);

    Callbacks* callbacks = nullptr;
    int wakeFd = -1;
    DeviceRef nextRef = 1;
    std::vector<Entry> entries;
    std::vector<pollfd> pollFds;
    std::vector<DeviceRef> pollRefs;

    JUCE_DECLARE_NON_COPYABLE (PollingHidPlatform)
};
