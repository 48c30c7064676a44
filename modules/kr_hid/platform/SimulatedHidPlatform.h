#pragma once

/** Units that exist only in the program, for tests and trials without hardware.

    Each unit is reached through a SOCK_SEQPACKET socket pair that is made when the unit is
    opened and dropped when it is closed, so the transport reads and writes it with the same
    poll, read and write code as a hidraw device. The unit's own side is served on the HID
    thread too, inside the platform's slices. */
class SimulatedHidPlatform : public PollingHidPlatform
{
public:
    class Unit
    {
    public:
        /** What the unit does with an output report: take its bytes 1 to 63 into its main frame,
            ignore it, or take it only after it has sent its next main frame. */
        enum class EchoMode
        {
            apply,
            ignore,
            applyLate
        };

        using Frame = std::array<std::uint8_t, 64>;

        /** A unit whose main frame carries unitNumber in bytes 1-2 (big-endian) and whose meter
            frame starts at frame number 0. */
        explicit Unit (int unitNumber);
        ~Unit();

        void setReportSizes (std::optional<std::int32_t> input, std::optional<std::int32_t> output);
        void setEchoMode (EchoMode mode);
        /** Each output report takes this long to send, like a unit slow to take a hidraw write. */
        void setWriteStallMs (int ms);
        /** Output reports whose sending has begun, a stalled one while it stalls too. Any thread. */
        int getNumWritesBegun() const;

        Frame getMainFrame() const;
        void setMainFrame (const Frame& frame);
        Frame getMeterFrame() const;
        void setMeterFrame (const Frame& frame);

        /** Sends one report while the unit is open; false when nobody has it open. Any thread. */
        bool sendMainFrame();
        /** Advances the frame number (bits 7-4 of byte 0) and sends the meter frame. */
        bool sendMeterFrame();
        bool sendReport (const void* data, int length);

        /** Sends the frames on the HID thread every periodMs while the unit is open; 0 stops. */
        void setMainFramePeriodMs (int periodMs);
        void setMeterFramePeriodMs (int periodMs);

        bool isOpen() const;
        int getOpenCount() const;

        /** Every output report received, as written: the report ID byte, then the report. */
        std::vector<std::vector<std::uint8_t>> getOutputReports() const;
        int getNumOutputReports() const;
        void clearOutputReports();

    private:
        friend class SimulatedHidPlatform;

        bool sendLocked (const void* data, int length);
        void takeOutputReport (const std::uint8_t* data, int length);
        void applyReport (const std::vector<std::uint8_t>& report);
        void closeLink();

        mutable std::mutex lock;
        Frame mainFrame {}, meterFrame {};
        std::optional<std::int32_t> inputSize { 64 }, outputSize { 64 };
        EchoMode echoMode = EchoMode::apply;
        int writeStallMs = 0;
        int writesBegun = 0;
        int linkFd = -1;
        int openCount = 0;
        int mainPeriodMs = 0, meterPeriodMs = 0;
        juce::uint32 nextMainDue = 0, nextMeterDue = 0;
        std::vector<std::vector<std::uint8_t>> outputReports;
        std::vector<std::uint8_t> lateReport;

        JUCE_DECLARE_NON_COPYABLE (Unit)
    };

    SimulatedHidPlatform();
    ~SimulatedHidPlatform() override;

    /** Any thread: the unit is attached (or detached) on the HID thread's next slice. */
    void attach (std::shared_ptr<Unit> unit);
    void detach (const std::shared_ptr<Unit>& unit);

    bool setOutputReport (DeviceRef device, std::uint8_t reportId, const std::uint8_t* data, int length) override;

    /** Without frames to send, a slice waits at most this long, so slices keep coming for tests
        that count them; with frames, a slice waits until the next is due. */
    static constexpr int idleSliceMs = 10;

    /** Slices of the HID thread finished so far. A report a unit sent before slice n began has
        been read, handled and answered once n slices are done: waiting for two more slices
        than now tells a test that everything it sent has been handled. Any thread. */
    juce::uint64 getSlicesDone() const noexcept { return slicesDone.load(); }

protected:
    bool startDiscovery() override;
    void stopDiscovery() override;
    int openDeviceFd (const std::string& key) override;
    void deviceFdClosed (const std::string& key) override;
    std::optional<std::int32_t> readReportSize (const std::string& key, bool input) override;
    void addPollFds (std::vector<pollfd>&) override;
    void handlePollFd (const pollfd&) override;
    void afterSlice() override;
    int maxSliceWaitMs() override;

private:
    struct Attached
    {
        std::string key;
        std::shared_ptr<Unit> unit;
    };

    void takeRequests();
    Unit* findUnit (const std::string& key) const;

    std::mutex requestLock;
    std::vector<std::pair<bool, std::shared_ptr<Unit>>> requests;
    std::vector<Attached> attached;   // HID thread only
    int nextKey = 1;
    std::atomic<juce::uint64> slicesDone { 0 };
};
