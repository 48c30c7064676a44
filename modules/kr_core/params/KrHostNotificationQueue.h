#pragma once

/** Every begin, value and end that the plug-in tells the host passes through here, in order
    per parameter.

    Which thread tells the host depends on the host (Delivery):
    - messageThread (the default, and VST 2 practice: JUCE's own client does it): a push is
      delivered at once on the message thread. Hosts that answer an end by waiting for their own
      audio thread (MusE 4.1 in Touch) hang for good when told from inside the audio callback.
    - audioThread (Ardour and hosts built on it, which record automation only on their audio
      and GUI threads and crash when told from any other): only the audio thread tells the
      host, at the start of a block, whatever happens meanwhile. It delivers at most one value
      per parameter per block (a newer value replaces an older one still queued within the same
      gesture), a gesture's begin before its values and its end never dropped. An end followed
      by a begin of the same parameter, both still queued, is merged: the host sees one gesture.

    Held changes: while the host is not processing (it has not resumed the plug-in, has
    suspended it, or has not started a block for getStallLimitMs, counted from the last block or
    the resume) a push in audioThread mode is held instead of queued in the ring, and so is one
    that finds the ring full (any mode). Held changes are coalesced per parameter into begins,
    the latest value and ends (an end followed by a begin cancels out: the gesture goes on), so
    memory stays fixed however long the host stops; once a parameter holds something, its later
    pushes are held behind it. The thread that delivers takes a parameter's held changes, whole,
    once everything of that parameter queued in the ring before them has been told: in
    audioThread mode the first block after processing resumes.

    Nobody waits for anybody: a delivery already under way on the other thread (the host may
    hold that thread inside its callback for as long as it likes) finishes there, and the
    message thread tries again on its next timer tick.

    Threads: push* on one producer thread at a time (the message thread); audioBlockStarted on
    the audio thread, which takes no lock, allocates nothing and never waits. setProcessing,
    setSampleRate, setDelivery, hasQueued, isEmpty and getNumQueued on any thread. Everything
    else on the message thread. Time comes from kr::clock.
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
    /** While the plug-in is resumed, pushes in audioThread mode are held once no block has
        started for max (this, two blocks): a running host pauses its calls for well over a
        block while it starts, stops or locates the transport. */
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
    /** Producer side (message thread). Delivered at once when the message thread delivers,
        after everything queued before it; otherwise queued for the audio thread, or held. */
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
        in audioThread mode: what the ring holds, then what is held. */
    void audioBlockStarted (int numSamples) noexcept;

    /** Any thread, normally before processing starts: sets the block length used for the
        stall limit. */
    void setSampleRate (double newSampleRate) noexcept;

    /** Any thread: the host resumed (true) or suspended (false) the plug-in. While suspended,
        pushes in audioThread mode are held. An audio block counts as resumed too. */
    void setProcessing (bool isProcessing) noexcept;

    /** Any thread: true while something for this parameter waits to be delivered (queued or
        held) or is being told. A host write of the parameter meanwhile was made before the host
        heard of it; one from inside the host call that tells it (on the telling thread) counts
        only what follows. */
    bool hasQueued (int index) const noexcept;

    //==============================================================================
    /** Message thread: in messageThread mode, delivers everything waiting now (true if it
        delivered everything). In audioThread mode it never tells the host (false): what waits
        is for the audio thread, or for nobody if the host never processes again. */
    bool deliverFromMessageThread();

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

    /** A parameter's held changes in one word, so that the producer adds to them and the
        consumer takes them with one atomic operation each: the value's bits (low 32), whether
        there is a value, the begins and the ends to tell (begins, value, ends, in this order),
        and a mark that something is held at all (the word is 0 only when nothing is). Only the
        consumer empties a word. */
    struct Held
    {
        static constexpr std::uint64_t hasValueBit = 1ull << 32, heldBit = 1ull << 63;
        static constexpr int beginsShift = 33, endsShift = 48;
        static constexpr std::uint64_t countMask = 0x7fff;

        static std::uint64_t add (std::uint64_t word, const Entry& e) noexcept;
        static int numEntries (std::uint64_t word) noexcept;
        static int begins (std::uint64_t word) noexcept { return (int) ((word >> beginsShift) & countMask); }
        static int ends (std::uint64_t word) noexcept { return (int) ((word >> endsShift) & countMask); }
        static bool hasValue (std::uint64_t word) noexcept { return (word & hasValueBit) != 0; }
        static float value (std::uint64_t word) noexcept;
    };

    void push (Entry e, bool reserved);
    bool hostIsProcessing() const noexcept;
    bool tryDeliverBlock() noexcept;
    template <typename Call>
    void told (int index, Call&& call) noexcept;
    void deliverBlock() noexcept;
    void deliverHeld (std::uint64_t firstUntold) noexcept;
    bool deliverAllNow();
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

    // Entries queued or held per parameter: the producer adds, the consumer takes away.
    std::unique_ptr<std::atomic<int>[]> queuedPerParameter;

    // Held changes per parameter (Held).
    std::unique_ptr<std::atomic<std::uint64_t>[]> held;

    // Producer-owned: the ring position after the last entry of each parameter it queued. Held
    // changes are told once the ring is read past it. The producer writes it only while the
    // parameter's word is empty, and the consumer reads it only after it has seen the word hold
    // something, so the word's atomics order the two.
    std::vector<std::uint64_t> ringEndOf;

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

    // Message thread: whether a delivery of the message thread's is running.
    bool deliveringNow = false;

    JUCE_DECLARE_NON_COPYABLE (KrHostNotificationQueue)
};
