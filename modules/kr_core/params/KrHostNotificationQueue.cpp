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
      queuedPerParameter (std::make_unique<std::atomic<int>[]> ((size_t) numParameters))
{
    for (int i = 0; i < numParameters; ++i)
        queuedPerParameter[(size_t) i].store (0, std::memory_order_relaxed);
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

    // Counted before it is published, so the consumer never takes away more than was added.
    if (! reserved)
        queuedPerParameter[(size_t) e.index].fetch_add (1, std::memory_order_relaxed);

    // Full only when the audio thread has not delivered for thousands of notifications (it may
    // be held inside the host): the entry waits behind the ring, in order, and nothing (an end
    // least of all) is dropped.
    moveOverflowIntoRing();
    const auto w = writePos.load (std::memory_order_relaxed);

    if (overflow.empty() && w - readPos.load (std::memory_order_acquire) < capacity)
    {
        ring[(size_t) (w % capacity)] = e;
        writePos.store (w + 1, std::memory_order_release);
    }
    else
    {
        overflow.push_back (e);
        numOverflowing.store ((int) overflow.size(), std::memory_order_release);
    }

    // From inside a delivery of the message thread's, the loop already running takes it.
    if (deliveringNow)
        return;

    if (! (messageThreadMayDeliver() && deliverAllNow()) && ! isTimerRunning())
        startTimer (watchIntervalMs);
}

void KrHostNotificationQueue::moveOverflowIntoRing()
{
    if (overflow.empty())
        return;

    auto w = writePos.load (std::memory_order_relaxed);

    while (! overflow.empty() && w - readPos.load (std::memory_order_acquire) < capacity)
    {
        ring[(size_t) (w % capacity)] = overflow.front();
        overflow.pop_front();
        writePos.store (++w, std::memory_order_release);
    }

    numOverflowing.store ((int) overflow.size(), std::memory_order_release);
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
void KrHostNotificationQueue::told (const Entry& e, Call&& call) noexcept
{
    tellingThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    tellingIndex.store (e.index, std::memory_order_release);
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

    if (r == w)
        return;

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
    std::fill (deliveredValue.begin(), deliveredValue.end(), 0);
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
                told (e, [&] { sink.hostValueChanged (e.index, e.v); });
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
            told (e, [&] { sink.hostGestureChanged (e.index, e.kind == Entry::begin); });
        }

        if (countedUntilTold)
            queuedPerParameter[i].fetch_sub (1, std::memory_order_release);
    }

    readPos.store (pos, std::memory_order_release);
}

//==============================================================================
double KrHostNotificationQueue::getStallLimitMs() const noexcept
{
    const auto rate = sampleRate.load (std::memory_order_relaxed);
    const auto samples = lastBlockSamples.load (std::memory_order_relaxed);
    const auto twoBlocksMs = rate > 0.0 ? 2000.0 * (double) samples / rate : 0.0;
    return juce::jmax (minStallMs, twoBlocksMs);
}

bool KrHostNotificationQueue::audioHasStalled()
{
    if (! processing.load (std::memory_order_acquire))
        return true;

    const auto last = lastActivityAt.load (std::memory_order_relaxed);
    return (double) (kr::clock::nowMs() - last) >= getStallLimitMs();
}

bool KrHostNotificationQueue::messageThreadMayDeliver()
{
    return delivery.load (std::memory_order_relaxed) == Delivery::messageThread || audioHasStalled();
}

bool KrHostNotificationQueue::deliverAllNow()
{
    // A notification queued from inside a delivery (a host that reacts in its callback) is
    // delivered by the loop already running.
    if (deliveringNow)
        return false;

    const juce::ScopedValueSetter<bool> svs (deliveringNow, true);

    for (;;)
    {
        moveOverflowIntoRing();

        if (isEmpty())
            return true;

        // The audio thread is delivering a block right now, and the host may hold it there for
        // as long as it likes: that block finishes there, and the timer tries again.
        if (! tryDeliverBlock())
        {
            if (! isTimerRunning())
                startTimer (watchIntervalMs);

            return false;
        }
    }
}

bool KrHostNotificationQueue::deliverIfAudioStalled()
{
    if (isEmpty() || ! messageThreadMayDeliver())
        return false;

    return deliverAllNow();
}

void KrHostNotificationQueue::timerCallback()
{
    if (deliveringNow)
        return;

    // Room the audio thread has made takes what waits behind the ring.
    moveOverflowIntoRing();

    if (isEmpty() || (messageThreadMayDeliver() && deliverAllNow()))
        stopTimer();
}

bool KrHostNotificationQueue::isEmpty() const noexcept
{
    return getNumQueued() == 0;
}

int KrHostNotificationQueue::getNumQueued() const noexcept
{
    return (int) (writePos.load (std::memory_order_acquire) - readPos.load (std::memory_order_acquire))
        + numOverflowing.load (std::memory_order_acquire);
}
