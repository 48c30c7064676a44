#pragma once

/** The HID thread and the list of attached units that match one vendor and one product.

    A subclass gives the thread name and the identifiers, decides which unit is opened for whom
    (through each unit's listeners and state, under deviceLock), starts the thread at the end of
    its own constructor and stops it at the start of its destructor, so that the thread never
    calls into a half-built or half-destroyed object.

    Units are opened only when both report sizes are 64 bytes: every buffer of the transport is
    64 bytes, and nothing is ever sized from what a unit declares. */
class HidManager : public juce::Thread,
                   public juce::Timer,
                   private HidPlatform::Callbacks
{
public:
    ~HidManager() override;

    /** Message thread, 100 ms after the last attach or detach. Set once by the subclass. */
    std::function<void()> onDeviceListChanged;

    const std::uint16_t vendorId;
    const std::uint16_t productId;

    /** The attached units, in order of attachment. Guarded by deviceLock. */
    juce::OwnedArray<HidDevice> devices;

    /** Guards devices and each unit's state, listeners and serialNumber. Never held while
        waiting for the message thread or while an output report is being sent. */
    juce::CriticalSection deviceLock;

    /** deviceLock held: the unit with this identity, or nullptr once it has gone. */
    HidDevice* findDevice (juce::uint64 identity) const;

    /** Any thread, after a unit's state was set to openRequested or closeRequested: the HID
        thread, perhaps waiting out an idle slice, takes it up within one pass interval. */
    void requestPass();

    static constexpr int reportSize = PollingHidPlatform::maxReportSize;
    static constexpr int passIntervalMs = 11;
    static constexpr int runLoopSliceMs = 10;
    /** With nothing for a pass to do, the HID thread waits this long at a time for a report, an
        attach or detach, or a request, which wake it at once: an idle unit costs no wake-ups. */
    static constexpr int idleSliceMs = 500;
    static constexpr int stopTimeoutMs = 100;
    static constexpr int refreshDelayMs = 100;

protected:
    HidManager (const juce::String& threadName, std::uint16_t vendorId, std::uint16_t productId,
                std::unique_ptr<HidPlatform> platform);

    /** Starts the HID thread at normal priority. */
    void startHidThread();

    /** HID thread, deviceLock held: called after every pass over the units. */
    virtual void afterPass() {}

    /** HID thread, deviceLock held: true while afterPass has work to do now. Passes run every
        passIntervalMs while this is true or a unit has an open or close request; otherwise the
        next pass may come an idle slice later. */
    virtual bool wantsPasses() const { return false; }

    /** Asks the HID thread to end and waits for it, without holding deviceLock. The thread
        normally ends within stopTimeoutMs; one still sending an output report then is waited
        for, never killed, since a killed thread would leave the unit list half-walked. */
    void stopHidThread();

private:
    void run() override;
    bool passesWanted() const;
    void timerCallback() override;

    void deviceMatched (HidPlatform::DeviceRef device) override;
    void deviceRemoved (HidPlatform::DeviceRef device) override;
    void inputReportReceived (void* context, HidPlatform::DeviceRef device, const std::uint8_t* report, int length) override;

    void passOverDevices();
    void handleOpenRequest (HidDevice& device);
    void giveUpOpenRequest (HidDevice& device);
    void closeDevice (HidDevice& device);
    void removeDevicesWith (HidPlatform::DeviceRef device);

    template <typename Call>
    static void callListeners (HidDevice& device, Call&& call);

    std::unique_ptr<HidPlatform> platform;
    std::atomic<bool> platformOpen { false };

    JUCE_DECLARE_NON_COPYABLE (HidManager)
};
