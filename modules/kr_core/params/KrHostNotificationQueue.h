#pragma once

/** Every begin, value and end that the plug-in tells the host passes through here, and reaches
    the host from inside the audio callback.

    Some hosts (Ardour 7.3) record automation only on their audio and GUI threads and crash when
    told from any other thread, the host's own idle thread included. So the message thread only
    queues, and the audio thread delivers at the start of each block: in order, at most one value
    per parameter per block (a newer value replaces an older one still queued within the same
    gesture), a gesture's begin before its values and its end never dropped. When the host has
    stopped calling the audio callback for a while (hosts that stop processing with the
    transport), the message thread delivers instead.

    Threads: push* on one producer thread at a time (the message thread); audioBlockStarted on
    the audio thread, which takes no lock, allocates nothing and never waits: a delivery already
    under way on the message thread makes it skip that block. Everything else on the message
    thread.
*/
class KrHostNotificationQueue : private juce::Timer
{
public:
    /** Where the notifications go; called on the audio thread, or on the message thread after a
        stall. */
    struct Sink
    {
        virtual ~Sink() = default;
        virtual void hostValueChanged (int index, float value) = 0;
        virtual void hostGestureChanged (int index, bool starting) = 0;
    };

    /** Milliseconds, monotonic; replaceable so tests need not wait. */
    using Clock = std::function<double()>;

    static constexpr int defaultCapacity = 4096;
    /** The message thread takes over when no block has started for max (this, two blocks). */
    static constexpr double minStallMs = 50.0;
    static constexpr int watchIntervalMs = 10;

    KrHostNotificationQueue (int numParameters, Sink& sink, int capacity = defaultCapacity);
    ~KrHostNotificationQueue() override;

    //==============================================================================
    /** Producer side (message thread). A push while the audio thread has stalled is delivered
        at once, after everything queued before it. */
    void pushValue (int index, float value);
    void pushGesture (int index, bool starting);

    //==============================================================================
    /** Audio thread: at the start of each block. Lock-free, allocation-free. */
    void audioBlockStarted (int numSamples) noexcept;

    /** Any thread, normally before processing starts: sets the block length used for the
        stall limit. */
    void setSampleRate (double newSampleRate) noexcept;

    //==============================================================================
    /** Message thread: delivers everything queued if the audio thread has stalled; the watch
        timer calls it. True if it delivered. */
    bool deliverIfAudioStalled();

    /** Message thread: delivers everything queued now, whatever the audio thread does (it
        waits for a block being delivered on the audio thread to finish). */
    void deliverAllNow();

    bool isEmpty() const noexcept;
    int getNumQueued() const noexcept;
    double getStallLimitMs() const noexcept;

    Clock clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

private:
    struct Entry
    {
        enum Kind : std::uint8_t { value, begin, end };
        Kind kind = value;
        bool superseded = false;    // consumer's mark: a newer value of the same gesture follows
        int index = 0;
        float v = 0.0f;
    };

    void push (Entry e);
    bool tryDeliverBlock() noexcept;
    void deliverBlock() noexcept;
    bool audioHasStalled();
    void timerCallback() override;

    Sink& sink;
    const int numParameters;
    const std::uint64_t capacity;
    std::vector<Entry> ring;

    // Consumer-owned scratch, sized once.
    std::vector<char> seenValue, deliveredValue;

    std::atomic<std::uint64_t> writePos { 0 }, readPos { 0 };
    std::atomic<bool> delivering { false };

    std::atomic<std::uint64_t> blocksStarted { 0 };
    std::atomic<int> lastBlockSamples { 0 };
    std::atomic<double> sampleRate { 0.0 };

    // Message thread: the last block count seen, and when it was seen to change.
    std::uint64_t seenBlocks = 0;
    double seenBlocksAt = -1.0e12;

    JUCE_DECLARE_NON_COPYABLE (KrHostNotificationQueue)
};
