#pragma once

/** The platform side of one attached unit. */
struct HidDevStruct
{
    explicit HidDevStruct (HidPlatform::DeviceRef d) : device (d) {}

    HidPlatform::DeviceRef device;
    /** The unit's report sizes as read at its last open; -1 until read. */
    juce::int64 maxInputReportSize = -1;
    juce::int64 maxOutputReportSize = -1;
    /** Input reports land here. Fixed, so nothing is sized from what the unit declares. */
    std::array<std::uint8_t, PollingHidPlatform::maxReportSize> inputBuffer {};
};

/** One attached unit. Its state, listeners and serialNumber are guarded by the owning
    HidManager's deviceLock; state is exchanged atomically as well. */
class HidDevice
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** HID thread, deviceLock held: one input report of length bytes. The listener may write
            an answer into the transport's buffer at out (64 bytes) and set outLength to its
            length; -1 or 0 sends nothing. */
        virtual void hidDeviceReceiveCallback (char* in, int length, char*& out, int& outLength) = 0;

        /** true when the unit has been opened, false when it is closed, unplugged or released,
            or when an open request fails (see HidDevice::unreachable). */
        virtual void hidConnectionCallback (bool connected) { juce::ignoreUnused (connected); }
    };

    enum State : int
    {
        closed = 0,
        openRequested = 1,
        open = 2,
        closeRequested = 3
    };

    explicit HidDevice (HidPlatform::DeviceRef device);

    /** Adds the listener unless it is there already. */
    void addListener (Listener* listener);
    /** Removes every occurrence of the listener. */
    void removeListener (Listener* listener);

    int getState() const noexcept { return state.load(); }
    void setState (int newState) noexcept { state.exchange (newState); }

    HidDevStruct devStruct;
    std::atomic<int> state { closed };
    juce::Array<Listener*> listeners;
    /** The unit number; -1 until it has been read. */
    juce::int64 serialNumber = -1;

    /** The last open request failed (no permission, report sizes this transport can't use): the
        request was given up and the unit left closed. Cleared by the next open that works. */
    bool unreachable = false;

    /** Tells this unit apart from every other unit of the process, including units that later
        take its place in memory. */
    const juce::uint64 identity;

private:
    JUCE_DECLARE_NON_COPYABLE (HidDevice)
};
