#pragma once

/** Every begin, value and end that the plug-in tells the host passes through here, and reaches
    the host from inside the audio callback.

    Some hosts (Ardour 7.3) record automation only on their audio and GUI threads and crash when
    told from any other thread, the host's own idle thread included. So the message thread only
    queues, and the audio thread delivers at the start of each block: in order, at most one value
    per parameter per block (a newer value replaces an older one still queued within the same
    gesture), a gesture's begin before its values and its end never dropped. An end followed by
    a begin of the same parameter, both still queued, is merged: the host sees one gesture.

    The message thread delivers instead only when the host cannot be processing: it has not
    resumed the plug-in or has suspended it (effMainsChanged), or it has not called the audio
    callback for a second (hosts that stop processing with the transport). A running host pauses
    its callbacks for well over the length of a block while it starts, stops or locates the
    transport (Ardour: up to about 150 ms); a shorter limit delivered from the message thread
    during those pauses, while automation recorded.

    Threads: push* on one producer thread at a time (the message thread); audioBlockStarted on
    the audio thread, which takes no lock, allocates nothing and never waits: a delivery already
    under way on the message thread makes it skip that block. setProcessing, setSampleRate and
    hasQueued on any thread. Everything else on the message thread. Time comes from kr::clock.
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

    static constexpr int defaultCapacity = 4096;
    /** While the plug-in is resumed, the message thread takes over when no block has started
        for max (this, two blocks). */
    static constexpr double minStallMs = 1000.0;
    static constexpr int watchIntervalMs = 10;

    KrHostNotificationQueue (int numParameters, Sink& sink, int capacity = defaultCapacity);
    ~KrHostNotificationQueue() override;

    //==============================================================================
    /** Producer side (message thread). A push while the audio thread has stalled is delivered
        at once, after everything queued before it. */
    void pushValue (int index, float value);
    void pushGesture (int index, bool starting);

    /** A value counted as queued (hasQueued) before it is pushed: reserve, store the value
        where the host reads it, then push. A host write racing with the store then sees the
        parameter queued, and one made after the host was told (even from inside the delivery)
        does not. Every reserve is followed by exactly one pushReservedValue. */
    void reserveValue (int index) noexcept;
    void pushReservedValue (int index, float value);

    //==============================================================================
    /** Audio thread: at the start of each block. Lock-free, allocation-free. */
    void audioBlockStarted (int numSamples) noexcept;

    /** Any thread, normally before processing starts: sets the block length used for the
        stall limit. */
    void setSampleRate (double newSampleRate) noexcept;

    /** Any thread: the host resumed (true) or suspended (false) the plug-in. While suspended,
        the message thread delivers at once. An audio block counts as resumed too. */
    void setProcessing (bool isProcessing) noexcept;

    /** Any thread: true while something for this parameter waits to be delivered. A host write
        of the parameter meanwhile was made before the host heard of the queued change. */
    bool hasQueued (int index) const noexcept;

    //==============================================================================
    /** Message thread: delivers everything queued if the host is not processing (suspended,
        or no block for the stall limit); the watch timer calls it. True if it delivered. */
    bool deliverIfAudioStalled();

    /** Message thread: delivers everything queued now, whatever the audio thread does (it
        waits for a block being delivered on the audio thread to finish). */
    void deliverAllNow();

    bool isEmpty() const noexcept;
    int getNumQueued() const noexcept;
    double getStallLimitMs() const noexcept;

private:
    struct Entry
    {
        enum Kind : std::uint8_t
        {
            value,
            begin,
            end
        };
        Kind kind = value;
        bool superseded = false;   // consumer's mark: a newer value of the same gesture follows
        bool merged = false;       // consumer's mark: an end and the begin right after it
        int index = 0;
        float v = 0.0f;
    };

    void push (Entry e, bool reserved);
    bool tryDeliverBlock() noexcept;
    void deliverBlock() noexcept;
    bool audioHasStalled();
    void timerCallback() override;

    Sink& sink;
    const int numParameters;
    const std::uint64_t capacity;
    std::vector<Entry> ring;

    // Consumer-owned scratch, sized once.
    std::vector<char> seenValue, deliveredValue, lastKind;

    // Consumer-owned (one delivers at a time): a merged end was skipped, so skip the next begin.
    std::vector<char> skipNextBegin;
    std::vector<std::uint64_t> lastPos;

    // Entries queued per parameter: the producer adds, the consumer takes away.
    std::unique_ptr<std::atomic<int>[]> queuedPerParameter;

    std::atomic<std::uint64_t> writePos { 0 }, readPos { 0 };
    std::atomic<bool> delivering { false };

    // When the last block started or the host last resumed: either shows a host that processes.
    std::atomic<juce::int64> lastActivityAt { 0 };
    std::atomic<int> lastBlockSamples { 0 };
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<bool> processing { false };

    bool deliveringNow = false;

    JUCE_DECLARE_NON_COPYABLE (KrHostNotificationQueue)
};
