#pragma once

/** Every begin, value and end that the plug-in tells the host passes through here, in order.

    Which thread tells the host depends on the host (Delivery):
    - messageThread (the default, and VST 2 practice: JUCE's own client does it): a push is
      delivered at once on the message thread. Hosts that answer an end by waiting for their own
      audio thread (MusE 4.1 in Touch) hang for good when told from inside the audio callback.
    - audioThread (Ardour and hosts built on it, which record automation only on their audio
      and GUI threads and crash when told from any other): the audio thread delivers at the
      start of each block, at most one value per parameter per block (a newer value replaces
      an older one still queued within the same gesture), a gesture's begin before its values
      and its end never dropped. An end followed by a begin of the same parameter, both still
      queued, is merged: the host sees one gesture. The message thread delivers instead only
      when the host cannot be processing: it has not resumed the plug-in or has suspended it
      (effMainsChanged), or it has not called the audio callback for a second (hosts that stop
      processing with the transport). A running host pauses its callbacks for well over the
      length of a block while it starts, stops or locates the transport (Ardour: up to about
      150 ms); a shorter limit delivered from the message thread during those pauses, while
      automation recorded.

    Nobody waits for anybody: a delivery already under way on the other thread (the host may
    hold that thread inside its callback for as long as it likes) finishes there, and the
    message thread tries again on its next timer tick. Entries that do not fit the ring wait in
    an overflow list of the message thread's, in order, and count as queued.

    Threads: push* on one producer thread at a time (the message thread); audioBlockStarted on
    the audio thread, which takes no lock, allocates nothing and never waits. setProcessing,
    setSampleRate, setDelivery and hasQueued on any thread. Everything else on the message
    thread. Time comes from kr::clock.
*/
class KrHostNotificationQueue : private juce::Timer
{
public:
    /** Where the notifications go; called on the message thread, or on the audio thread where
        the host wants them there. */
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

    enum class Delivery
    {
        messageThread,
        audioThread
    };

    KrHostNotificationQueue (int numParameters, Sink& sink, int capacity = defaultCapacity);
    ~KrHostNotificationQueue() override;

    /** Any thread, normally once, before anything is queued: which thread tells the host. What
        is queued when it changes goes out the new way. */
    void setDelivery (Delivery newDelivery) noexcept;
    Delivery getDelivery() const noexcept { return delivery.load (std::memory_order_relaxed); }

    //==============================================================================
    /** Producer side (message thread). Delivered at once when the message thread delivers, or
        when the audio thread has stalled, after everything queued before it. */
    void pushValue (int index, float value);
    void pushGesture (int index, bool starting);

    /** A value counted as queued (hasQueued) before it is pushed: reserve, store the value
        where the host reads it, then push. A host write racing with the store then sees the
        parameter queued, and one made after the host was told (or from inside the host call
        that tells it) does not. Every reserve is followed by exactly one pushReservedValue. */
    void reserveValue (int index) noexcept;
    void pushReservedValue (int index, float value);

    //==============================================================================
    /** Audio thread: at the start of each block. Lock-free, allocation-free; it delivers only
        in audioThread mode. */
    void audioBlockStarted (int numSamples) noexcept;

    /** Any thread, normally before processing starts: sets the block length used for the
        stall limit. */
    void setSampleRate (double newSampleRate) noexcept;

    /** Any thread: the host resumed (true) or suspended (false) the plug-in. While suspended,
        the message thread delivers at once. An audio block counts as resumed too. */
    void setProcessing (bool isProcessing) noexcept;

    /** Any thread: true while something for this parameter waits to be delivered or is being
        told. A host write of the parameter meanwhile was made before the host heard of it; one
        from inside the host call that tells it (on the telling thread) counts only what follows. */
    bool hasQueued (int index) const noexcept;

    //==============================================================================
    /** Message thread: delivers everything queued if the message thread may tell the host now
        (messageThread mode, or the host is not processing: suspended, or no block for the stall
        limit). True if it delivered everything. */
    bool deliverIfAudioStalled();

    /** Message thread: delivers everything queued now, whatever the mode, unless a delivery is
        under way on the audio thread: that one finishes there and this returns false (the
        timer tries again). Never waits. True if the queue is empty afterwards. */
    bool deliverAllNow();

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
    bool messageThreadMayDeliver();
    void moveOverflowIntoRing();
    bool tryDeliverBlock() noexcept;
    template <typename Call>
    void told (const Entry& e, Call&& call) noexcept;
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

    // The parameter being told right now, and the thread telling it (one delivers at a time).
    std::atomic<int> tellingIndex { -1 };
    std::atomic<std::thread::id> tellingThread {};

    // When the last block started or the host last resumed: either shows a host that processes.
    std::atomic<juce::int64> lastActivityAt { 0 };
    std::atomic<int> lastBlockSamples { 0 };
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<bool> processing { false };
    std::atomic<Delivery> delivery { Delivery::messageThread };

    // Message thread: entries that found the ring full, oldest first (they follow everything
    // in the ring), and whether a delivery of the message thread's is running.
    std::deque<Entry> overflow;
    std::atomic<int> numOverflowing { 0 };
    bool deliveringNow = false;

    JUCE_DECLARE_NON_COPYABLE (KrHostNotificationQueue)
};
