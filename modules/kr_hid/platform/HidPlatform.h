#pragma once

/** The operating system's HID services as the transport uses them: device matching by vendor
    and product, matching and removal callbacks, a run loop run in short slices on the HID thread,
    device open and close, the two report-size properties, an input-report callback and a
    synchronous output report.

    Every call except wake() is made on the HID thread, and every callback runs on that thread
    inside runSlice() (or inside open() for the units already attached). */
class HidPlatform
{
public:
    /** Names one attached device. A platform never hands out the same value twice, so a device
        that is removed and attached again comes back with a new reference. */
    using DeviceRef = std::uint64_t;

    struct Callbacks
    {
        virtual ~Callbacks() = default;
        virtual void deviceMatched (DeviceRef device) = 0;
        virtual void deviceRemoved (DeviceRef device) = 0;
        /** One input report of a device whose input callback is registered; report points into
            the buffer given at registration and holds length bytes. */
        virtual void inputReportReceived (void* context, DeviceRef device, const std::uint8_t* report, int length) = 0;
    };

    virtual ~HidPlatform() = default;

    /** Binds to the calling thread, matches the vendor and product, and reports the devices
        already attached through deviceMatched. False when the platform can't be used. */
    virtual bool open (std::uint16_t vendorId, std::uint16_t productId, Callbacks& callbacks) = 0;

    /** Releases everything that open() set up; devices still open are closed. */
    virtual void close() = 0;

    /** Waits at most maxWaitMs for events and dispatches them through the callbacks. */
    virtual void runSlice (int maxWaitMs) = 0;

    /** Any thread: makes a runSlice() that is waiting return soon. */
    virtual void wake() = 0;

    /** False once the device has been removed (the stand-in for the HID device type check). */
    virtual bool isDeviceValid (DeviceRef device) = 0;

    enum class OpenResult
    {
        opened,
        failed,   ///< could not be opened for now; the device stays listed
        denied,   ///< no permission; the device stays listed (the user can grant access)
        gone      ///< the device no longer exists; it has been reported removed (deviceRemoved)
    };

    virtual OpenResult openDevice (DeviceRef device) = 0;
    virtual void closeDevice (DeviceRef device) = 0;

    /** The device's "MaxInputReportSize" and "MaxOutputReportSize", or nothing when unknown. */
    virtual std::optional<std::int32_t> getMaxInputReportSize (DeviceRef device) = 0;
    virtual std::optional<std::int32_t> getMaxOutputReportSize (DeviceRef device) = 0;

    /** Input reports of an open device are written into buffer (bufferSize bytes) and announced
        with context; registered == false stops the callbacks. */
    virtual void registerInputReportCallback (DeviceRef device, std::uint8_t* buffer, int bufferSize,
                                              bool registered, void* context)
        = 0;

    /** Sends one output report synchronously; the call may block while the device takes it. */
    virtual bool setOutputReport (DeviceRef device, std::uint8_t reportId, const std::uint8_t* data, int length) = 0;
};
