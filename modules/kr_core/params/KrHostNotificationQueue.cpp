KrHostNotificationQueue::KrHostNotificationQueue (int numParametersToUse, Sink& sinkToUse, int capacityToUse)
    : sink (sinkToUse),
      numParameters (juce::jmax (0, numParametersToUse)),
      capacity ((std::uint64_t) juce::jmax (16, capacityToUse)),
      ring ((size_t) capacity),
      seenValue ((size_t) numParameters, 0),
      deliveredValue ((size_t) numParameters, 0),
      lastKind ((size_t) numParameters, 0),
      skipNextBegin ((size_t) numParameters, 0),
      lastPos ((size_t) numParameters, 0),
      queuedPerParameter (std::make_unique<std::atomic<int>[]> ((size_t) numParameters)),
      held (std::make_unique<std::atomic<std::uint64_t>[]> ((size_t) numParameters)),
      ringEndOf ((size_t) numParameters, 0)
{
    for (size_t i = 0; i < (size_t) numParameters; ++i)
    {
        queuedPerParameter[i].store (0, std::memory_order_relaxed);
        held[i].store (0, std::memory_order_relaxed);
    }
}

KrHostNotificationQueue::~KrHostNotificationQueue()
{
    stopTimer();
}

//==============================================================================
void KrHostNotificationQueue::pushValue (int index, float value)
{
    push ({ Entry::value, false, false, index, value }, false);
}

void KrHostNotificationQueue::reserveValue (int index) noexcept
{
    if (index >= 0 && index < numParameters)
        queuedPerParameter[(size_t) index].fetch_add (1, std::memory_order_relaxed);
}

void KrHostNotificationQueue::pushReservedValue (int index, float value)
{
    push ({ Entry::value, false, false, index, value }, true);
}

void KrHostNotificationQueue::pushGesture (int index, bool starting)
{
    push ({ starting ? Entry::begin : Entry::end, false, false, index, 0.0f }, false);
}

void KrHostNotificationQueue::push (Entry e, bool reserved)
{
    if (e.index < 0 || e.index >= numParameters)
        return;

    const auto i = (size_t) e.index;

    // Counted before it is published, so the consumer never takes away more than was added.
    if (! reserved)
        queuedPerParameter[i].fetch_add (1, std::memory_order_relaxed);

    // Held rather than queued where the ring would grow stale or is full (the audio thread may
    // be held inside the host): the parameter's held changes stay coalesced, and nothing (an
    // end least of all) is dropped.
    const auto w = writePos.load (std::memory_order_relaxed);
    const bool ringFull = w - readPos.load (std::memory_order_acquire) >= capacity;
    const bool holdAny = ringFull || (delivery.load (std::memory_order_relaxed) == Delivery::audioThread && ! hostIsProcessing());
    auto& word = held[i];
    auto current = word.load (std::memory_order_acquire);

    for (;;)
    {
        // Once a parameter holds something, what follows of it is held behind it.
        if (current == 0 && ! holdAny)
        {
            ring[(size_t) (w % capacity)] = e;
            ringEndOf[i] = w + 1;
            writePos.store (w + 1, std::memory_order_release);
            break;
        }

        const auto next = Held::add (current, e);

        if (word.compare_exchange_weak (current, next, std::memory_order_acq_rel, std::memory_order_acquire))
        {
            // Counted once above; coalescing may have told fewer. Adjusted only now, so the
            // count never drops below what still waits.
            if (const auto delta = Held::numEntries (next) - Held::numEntries (current) - 1; delta != 0)
                queuedPerParameter[i].fetch_add (delta, std::memory_order_release);

            break;
        }
    }

    // From inside a delivery of the message thread's, the loop already running takes it.
    if (deliveringNow || delivery.load (std::memory_order_relaxed) != Delivery::messageThread)
        return;

    // A delivery that can't finish now starts the timer itself.
    deliverAllNow();
}

std::uint64_t KrHostNotificationQueue::Held::add (std::uint64_t word, const Entry& e) noexcept
{
    word |= heldBit;

    switch (e.kind)
    {
        case Entry::value:
        {
            std::uint32_t bits;
            std::memcpy (&bits, &e.v, sizeof (bits));
            return (word & ~(std::uint64_t) 0xffffffffu) | hasValueBit | bits;
        }

        case Entry::begin:
            // An end still held followed by a begin: the gesture simply goes on.
            if (ends (word) > 0)
                return word - (1ull << endsShift);

            // More nested begins than this would need a producer that never ends them.
            jassert ((std::uint64_t) begins (word) < countMask);
            return (std::uint64_t) begins (word) < countMask ? word + (1ull << beginsShift) : word;

        case Entry::end:
        default:
            jassert ((std::uint64_t) ends (word) < countMask);
            return (std::uint64_t) ends (word) < countMask ? word + (1ull << endsShift) : word;
    }
}

int KrHostNotificationQueue::Held::numEntries (std::uint64_t word) noexcept
{
    return begins (word) + ends (word) + (hasValue (word) ? 1 : 0);
}

float KrHostNotificationQueue::Held::value (std::uint64_t word) noexcept
{
    const auto bits = (std::uint32_t) (word & 0xffffffffu);
    float v;
    std::memcpy (&v, &bits, sizeof (v));
    return v;
}

void KrHostNotificationQueue::setDelivery (Delivery newDelivery) noexcept
{
    delivery.store (newDelivery, std::memory_order_relaxed);
}

//==============================================================================
void KrHostNotificationQueue::setSampleRate (double newSampleRate) noexcept
{
    sampleRate.store (newSampleRate > 0.0 ? newSampleRate : 0.0, std::memory_order_relaxed);
}

void KrHostNotificationQueue::setProcessing (bool isProcessing) noexcept
{
    // A resume starts the stall limit afresh: the first block may take a moment. Stored before
    // the flag, so whoever sees the flag sees the time.
    if (isProcessing)
        lastActivityAt.store (kr::clock::nowMs(), std::memory_order_relaxed);

    processing.store (isProcessing, std::memory_order_release);
}

bool KrHostNotificationQueue::hasQueued (int index) const noexcept
{
    if (index < 0 || index >= numParameters)
        return false;

    auto n = queuedPerParameter[(size_t) index].load (std::memory_order_acquire);

    // Asked from inside the host call that tells this parameter: that entry is heard already.
    if (n > 0 && tellingIndex.load (std::memory_order_acquire) == index
        && tellingThread.load (std::memory_order_relaxed) == std::this_thread::get_id())
        --n;

    return n > 0;
}

template <typename Call>
void KrHostNotificationQueue::told (int index, Call&& call) noexcept
{
    tellingThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    tellingIndex.store (index, std::memory_order_release);
    call();
    tellingIndex.store (-1, std::memory_order_release);
}

void KrHostNotificationQueue::audioBlockStarted (int numSamples) noexcept
{
    lastBlockSamples.store (numSamples, std::memory_order_relaxed);

    // The time of each block, so a stall is measured from the last one, however long ago
    // (reading the clock neither locks nor allocates).
    lastActivityAt.store (kr::clock::nowMs(), std::memory_order_relaxed);

    // A host that processes without resuming first (JUCE's client resumes for it anyway).
    if (! processing.load (std::memory_order_relaxed))
        processing.store (true, std::memory_order_release);

    if (delivery.load (std::memory_order_relaxed) == Delivery::audioThread)
        tryDeliverBlock();
}

bool KrHostNotificationQueue::tryDeliverBlock() noexcept
{
    bool expected = false;

    // Never waits: a delivery on the message thread at this moment leaves the block to it.
    if (! delivering.compare_exchange_strong (expected, true, std::memory_order_acquire))
        return false;

    deliverBlock();
    delivering.store (false, std::memory_order_release);
    return true;
}

void KrHostNotificationQueue::deliverBlock() noexcept
{
    const auto r = readPos.load (std::memory_order_relaxed);
    const auto w = writePos.load (std::memory_order_acquire);
    std::fill (deliveredValue.begin(), deliveredValue.end(), 0);

    if (r == w)
    {
        deliverHeld (r);
        return;
    }

    // Forwards: an end followed by a begin of the same parameter with nothing of that parameter
    // in between is merged away (the gesture simply continues), so separate gestures arriving
    // faster than blocks do not pile up at one gesture per block. Marks are recomputed each pass.
    std::fill (lastKind.begin(), lastKind.end(), (char) 0);

    for (auto pos = r; pos < w; ++pos)
    {
        auto& e = ring[(size_t) (pos % capacity)];
        const auto i = (size_t) e.index;
        e.merged = false;

        if (e.kind == Entry::begin && lastKind[i] == Entry::end + 1)
        {
            ring[(size_t) (lastPos[i] % capacity)].merged = true;
            e.merged = true;
        }

        lastKind[i] = (char) (e.kind + 1);
        lastPos[i] = pos;
    }

    // Backwards: a value followed by a newer value of the same parameter, with no begin or end
    // of that parameter in between (merged ones aside), is superseded.
    std::fill (seenValue.begin(), seenValue.end(), 0);

    for (auto pos = w; pos-- > r;)
    {
        auto& e = ring[(size_t) (pos % capacity)];
        auto& seen = seenValue[(size_t) e.index];

        if (e.kind == Entry::value)
        {
            e.superseded = seen != 0;
            seen = 1;
        }
        else if (! e.merged)
        {
            seen = 0;
        }
    }

    // Forwards, in order; a second value of one parameter waits for the next block.
    auto pos = r;

    for (; pos < w; ++pos)
    {
        const auto& e = ring[(size_t) (pos % capacity)];
        const auto i = (size_t) e.index;

        if (e.kind == Entry::value && ! e.superseded)
        {
            auto& delivered = deliveredValue[i];

            if (delivered != 0)
                break;

            delivered = 1;
        }

        // Counted until the host has been told: a write on another thread meanwhile was made
        // before the host heard. A write from inside the call, on this thread, comes after it
        // heard, and the entry being told does not count for it (told ()). An end counts only
        // until its call starts: the host has heard the values before it, so what it writes
        // from then on (a host thread that saw the end begin, say) is its own and is taken.
        const bool countedUntilTold = e.kind != Entry::end;

        if (! countedUntilTold)
            queuedPerParameter[i].fetch_sub (1, std::memory_order_release);

        if (e.kind == Entry::value)
        {
            if (! e.superseded)
                told (e.index, [&] { sink.hostValueChanged (e.index, e.v); });
        }
        else if (e.kind == Entry::end && e.merged)
        {
            // The loop may stop before the begin that follows: a later pass no longer sees
            // this end, so the begin is remembered as one to skip.
            skipNextBegin[i] = 1;
        }
        else if (e.kind == Entry::begin && (e.merged || skipNextBegin[i] != 0))
        {
            skipNextBegin[i] = 0;
        }
        else
        {
            told (e.index, [&] { sink.hostGestureChanged (e.index, e.kind == Entry::begin); });
        }

        if (countedUntilTold)
            queuedPerParameter[i].fetch_sub (1, std::memory_order_release);
    }

    readPos.store (pos, std::memory_order_release);
    deliverHeld (pos);
}

void KrHostNotificationQueue::deliverHeld (std::uint64_t firstUntold) noexcept
{
    for (int index = 0; index < numParameters; ++index)
    {
        const auto i = (size_t) index;

        // The word is loaded first: while it holds something, the producer leaves ringEndOf as
        // it was when the holding began. Not yet while the ring still holds something of the
        // parameter before it, nor a second value of it in one block; a word that grew since it
        // was looked at waits for the next block too.
        auto word = held[i].load (std::memory_order_acquire);

        if (word == 0 || ringEndOf[i] > firstUntold || (Held::hasValue (word) && deliveredValue[i] != 0))
            continue;

        if (! held[i].compare_exchange_strong (word, 0, std::memory_order_acq_rel, std::memory_order_relaxed))
            continue;

        // Counted as in the ring: begins and the value until told, ends until their call starts.
        for (int n = Held::begins (word); --n >= 0;)
        {
            told (index, [&] { sink.hostGestureChanged (index, true); });
            queuedPerParameter[i].fetch_sub (1, std::memory_order_release);
        }

        if (Held::hasValue (word))
        {
            told (index, [&] { sink.hostValueChanged (index, Held::value (word)); });
            queuedPerParameter[i].fetch_sub (1, std::memory_order_release);
        }

        for (int n = Held::ends (word); --n >= 0;)
        {
            queuedPerParameter[i].fetch_sub (1, std::memory_order_release);
            told (index, [&] { sink.hostGestureChanged (index, false); });
        }
    }
}

//==============================================================================
double KrHostNotificationQueue::getStallLimitMs() const noexcept
{
    const auto rate = sampleRate.load (std::memory_order_relaxed);
    const auto samples = lastBlockSamples.load (std::memory_order_relaxed);
    const auto twoBlocksMs = rate > 0.0 ? 2000.0 * (double) samples / rate : 0.0;
    return juce::jmax (minStallMs, twoBlocksMs);
}

bool KrHostNotificationQueue::hostIsProcessing() const noexcept
{
    if (! processing.load (std::memory_order_acquire))
        return false;

    const auto last = lastActivityAt.load (std::memory_order_relaxed);
    return (double) (kr::clock::nowMs() - last) < getStallLimitMs();
}

bool KrHostNotificationQueue::deliverAllNow()
{
    // A notification queued from inside a delivery (a host that reacts in its callback) is
    // delivered by the loop already running.
    if (deliveringNow)
        return false;

    const juce::ScopedValueSetter<bool> svs (deliveringNow, true);

    while (! isEmpty())
    {
        // The audio thread is delivering a block right now (the mode changed), and the host may
        // hold it there for as long as it likes: that block finishes there, and the timer tries
        // again.
        if (! tryDeliverBlock())
        {
            if (! isTimerRunning())
                startTimer (watchIntervalMs);

            return false;
        }
    }

    return true;
}

bool KrHostNotificationQueue::deliverFromMessageThread()
{
    if (delivery.load (std::memory_order_relaxed) != Delivery::messageThread)
        return false;

    return deliverAllNow();
}

void KrHostNotificationQueue::timerCallback()
{
    if (deliveringNow)
        return;

    if (delivery.load (std::memory_order_relaxed) != Delivery::messageThread || deliverAllNow())
        stopTimer();
}

bool KrHostNotificationQueue::isEmpty() const noexcept
{
    return getNumQueued() == 0;
}

int KrHostNotificationQueue::getNumQueued() const noexcept
{
    auto n = (int) (writePos.load (std::memory_order_acquire) - readPos.load (std::memory_order_acquire));

    for (size_t i = 0; i < (size_t) numParameters; ++i)
        n += Held::numEntries (held[i].load (std::memory_order_acquire));

    return n;
}
