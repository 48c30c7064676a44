// Runs a thread that opens the platform, then alternates passes over the unit list with platform
// run slices until asked to exit, and finally closes every unit and the platform. Platform
// callbacks add units on a match, remove them on detach, and hand input reports to listeners.
// Holders ask for opens and closes by setting a unit's state and calling requestPass; the next
// pass acts on them under deviceLock. Each attach or detach restarts a timer whose callback on the
// message thread reports the changed list.
HidManager::HidManager (const juce::String& threadName, std::uint16_t vendor, std::uint16_t product,
                        std::unique_ptr<HidPlatform> platformToUse)
    : juce::Thread (threadName),
      vendorId (vendor),
      productId (product),
      platform (std::move (platformToUse))
{
}

HidManager::~HidManager()
{
    // The thread has fully ended when this returns, so no pass or report is running over the units
    // deleted below.
    stopHidThread();
    stopTimer();

    {
        const juce::ScopedLock sl (deviceLock);

        for (int i = devices.size(); --i >= 0;)
            devices.remove (i);
    }

    // The thread closes the platform on its way out; close it here when the thread never got there.
    if (platformOpen.exchange (false) && platform != nullptr)
        platform->close();

    platform.reset();
}

void HidManager::startHidThread()
{
    if (! isThreadRunning())
        startThread();
}

void HidManager::stopHidThread()
{
    if (! isThreadRunning())
        return;

    // wake lets a thread that is waiting out a run slice see the exit flag without waiting for the
    // slice to end.
    signalThreadShouldExit();

    if (platform != nullptr)
        platform->wake();

    // A second, unbounded wait follows a timed-out one, so this returns only once run has
    // finished.
    if (! waitForThreadToExit (stopTimeoutMs))
        waitForThreadToExit (-1);
}

void HidManager::requestPass()
{
    if (platform != nullptr)
        platform->wake();
}

bool HidManager::passesWanted() const
{
    const juce::ScopedLock sl (deviceLock);

    for (auto* device : devices)
        if (device->getState() == HidDevice::openRequested || device->getState() == HidDevice::closeRequested)
            return true;

    return wantsPasses();
}

HidDevice* HidManager::findDevice (juce::uint64 identity) const
{
    // Identities are never reused, so a stale identity matches nothing rather than a new unit at
    // the same address.
    const juce::ScopedLock sl (deviceLock);

    for (auto* device : devices)
        if (device->identity == identity)
            return device;

    return nullptr;
}

template <typename Call>
void HidManager::callListeners (HidDevice& device, Call&& call)
{
    // A listener may add or remove listeners while it is called: walk a copy, in list order, and
    // skip any that has left the list in the meantime. Small lists need no allocation.
    constexpr int inPlace = 8;
    // Example: with 3 listeners the pointers are copied into fixed; with 10, the whole list is
    // copied into spill and walked from its buffer.
    HidDevice::Listener* fixed[inPlace];
    juce::Array<HidDevice::Listener*> spill;
    const auto count = device.listeners.size();
    HidDevice::Listener** copy = fixed;

    if (count > inPlace)
    {
        spill = device.listeners;
        copy = spill.getRawDataPointer();
    }
    else
    {
        for (int i = 0; i < count; ++i)
            fixed[i] = device.listeners.getUnchecked (i);
    }

    // A listener added during the walk is not called this time, because count was fixed before the
    // walk began.
    for (int i = 0; i < count; ++i)
        if (device.listeners.contains (copy[i]))
            call (*copy[i]);
}

void HidManager::run()
{
    if (platform == nullptr)
        return;

    if (! platform->open (vendorId, productId, *this))
        return;

    // Set only after a successful open, so the destructor closes the platform only when it was
    // opened and run did not close it.
    platformOpen = true;
    auto lastPass = juce::Time::getMillisecondCounter();

    while (! threadShouldExit())
    {
        // Unsigned subtraction keeps the interval right across a counter wrap: lastPass 0xFFFFFFF0
        // and a counter of 5 give 21, which is at least 11.
        if (juce::Time::getMillisecondCounter() - lastPass >= (juce::uint32) passIntervalMs)
        {
            passOverDevices();
            lastPass = juce::Time::getMillisecondCounter();
        }

        // With nothing pending, a pass can come up to idleSliceMs late unless something wakes the
        // platform.
        platform->runSlice (passesWanted() ? runLoopSliceMs : idleSliceMs);
    }

    {
        const juce::ScopedLock sl (deviceLock);

        // Whatever its state, each listed unit is reported disconnected, unregistered and closed
        // before the platform is closed.
        for (int i = devices.size(); --i >= 0;)
        {
            if (i >= devices.size())
                continue;

            auto& device = *devices.getUnchecked (i);
            callListeners (device, [] (HidDevice::Listener& l) { l.hidConnectionCallback (false); });
            platform->registerInputReportCallback (device.devStruct.device, nullptr, 0, false, &device);
            platform->closeDevice (device.devStruct.device);
            device.setState (HidDevice::closed);
        }
    }

    // The exchange ensures that only one of run and the destructor closes the platform.
    if (platformOpen.exchange (false))
        platform->close();
}

void HidManager::passOverDevices()
{
    const juce::ScopedLock sl (deviceLock);

    for (int i = devices.size(); --i >= 0;)
    {
        // An open request may find its unit gone, which removes units from the list.
        if (i >= devices.size())
            continue;

        auto& device = *devices.getUnchecked (i);

        switch (device.getState())
        {
            case HidDevice::closeRequested: closeDevice (device); break;
            case HidDevice::openRequested: handleOpenRequest (device); break;
            default: break;
        }
    }

    afterPass();
}

void HidManager::closeDevice (HidDevice& device)
{
    // Listeners are told while the state is still closeRequested; it becomes closed only after the
    // platform close.
    callListeners (device, [] (HidDevice::Listener& l) { l.hidConnectionCallback (false); });
    platform->registerInputReportCallback (device.devStruct.device, nullptr, 0, false, &device);
    platform->closeDevice (device.devStruct.device);
    device.setState (HidDevice::closed);
}

void HidManager::handleOpenRequest (HidDevice& device)
{
    const auto ref = device.devStruct.device;

    // An invalid reference is handled as a detach: listeners are told, and the unit is removed.
    if (! platform->isDeviceValid (ref))
    {
        removeDevicesWith (ref);
        return;
    }

    // After removeDevicesWith, device must not be touched, since it may have been deleted.
    switch (platform->openDevice (ref))
    {
        case HidPlatform::OpenResult::opened:
            break;

        case HidPlatform::OpenResult::gone:
            // The platform has reported the removal, which may have deleted device already.
            removeDevicesWith (ref);
            return;

        case HidPlatform::OpenResult::failed:
        case HidPlatform::OpenResult::denied:
            giveUpOpenRequest (device);
            return;
    }

    const auto inputSize = platform->getMaxInputReportSize (ref);
    const auto outputSize = platform->getMaxOutputReportSize (ref);
    // A size the platform cannot give is stored as -1, which never equals reportSize, so such a
    // unit is given up.
    device.devStruct.maxInputReportSize = inputSize.has_value() ? *inputSize : -1;
    device.devStruct.maxOutputReportSize = outputSize.has_value() ? *outputSize : -1;

    // Example, with reportSize 64: a unit with 64-byte input and 32-byte output reports is closed
    // again and given up.
    if (device.devStruct.maxInputReportSize != reportSize || device.devStruct.maxOutputReportSize != reportSize)
    {
        platform->closeDevice (ref);
        giveUpOpenRequest (device);
        return;
    }

    // The device pointer comes back as context in inputReportReceived.
    platform->registerInputReportCallback (ref, device.devStruct.inputBuffer.data(),
                                           (int) device.devStruct.inputBuffer.size(), true, &device);

    device.unreachable = false;
    callListeners (device, [] (HidDevice::Listener& l) { l.hidConnectionCallback (true); });
    device.setState (HidDevice::open);
}

void HidManager::giveUpOpenRequest (HidDevice& device)
{
    // Retrying at every pass would hold the unit's holder (and a probe, every other unit) for
    // ever: the request ends here, and the holder decides when to ask again.
    device.unreachable = true;
    // The state is set to closed before listeners hear, so a listener that sets openRequested
    // again from its callback is not overwritten.
    device.setState (HidDevice::closed);
    callListeners (device, [] (HidDevice::Listener& l) { l.hidConnectionCallback (false); });
}

void HidManager::removeDevicesWith (HidPlatform::DeviceRef ref)
{
    // Locks itself because deviceRemoved calls it without deviceLock; the lock is reentrant for
    // calls made during a pass.
    const juce::ScopedLock sl (deviceLock);

    for (int i = devices.size(); --i >= 0;)
    {
        if (i >= devices.size() || devices.getUnchecked (i)->devStruct.device != ref)
            continue;

        // The device is gone: it is neither closed nor unregistered.
        callListeners (*devices.getUnchecked (i), [] (HidDevice::Listener& l) { l.hidConnectionCallback (false); });
        // remove deletes the HidDevice, so its identity no longer matches in findDevice and its
        // pointer fails the contains check in inputReportReceived.
        devices.remove (i);
        // Each removal restarts the timer, so changes that come close together give one
        // onDeviceListChanged call.
        startTimer (refreshDelayMs);
    }
}

void HidManager::deviceMatched (HidPlatform::DeviceRef ref)
{
    const juce::ScopedLock sl (deviceLock);

    // An already-listed reference is ignored, so a repeated match neither adds a second unit nor
    // restarts the timer.
    for (auto* device : devices)
        if (device->devStruct.device == ref)
            return;

    devices.add (new HidDevice (ref));
    startTimer (refreshDelayMs);
}

void HidManager::deviceRemoved (HidPlatform::DeviceRef ref)
{
    removeDevicesWith (ref);
}

void HidManager::inputReportReceived (void* context, HidPlatform::DeviceRef ref, const std::uint8_t* report, int length)
{
    // The answer lives on this thread's stack; it is sent after deviceLock is released, so a
    // unit slow to take it holds up no other thread.
    std::uint8_t answer[reportSize];
    int answerLength = -1;
    juce::int64 answerCapacity = 0;

    {
        const juce::ScopedLock sl (deviceLock);
        auto* device = static_cast<HidDevice*> (context);

        // context is dereferenced only after contains confirms the unit is still listed; a report
        // for a removed unit is dropped.
        if (! devices.contains (device) || device->devStruct.device != ref)
            return;

        // Only reports of exactly the size read at open are passed on: with both sizes at 64, a
        // 63-byte report is dropped.
        if (length != device->devStruct.maxInputReportSize || length > reportSize)
            return;

        answerCapacity = juce::jmin ((juce::int64) reportSize, device->devStruct.maxOutputReportSize);
        auto* in = reinterpret_cast<char*> (const_cast<std::uint8_t*> (report));

        // All listeners share one answer buffer and answerLength, so a later listener may
        // overwrite an earlier one's answer.
        callListeners (*device, [&] (HidDevice::Listener& l) {
            auto* out = reinterpret_cast<char*> (answer);
            l.hidDeviceReceiveCallback (in, length, out, answerLength);
        });
    }

    // answerLength stays -1 when no listener answers; a listener that sets 100 still sends at most
    // answerCapacity bytes.
    if (answerLength > 0)
        platform->setOutputReport (ref, 0, answer, (int) juce::jmin ((juce::int64) answerLength, answerCapacity));
}

void HidManager::timerCallback()
{
    // Stopping here makes the timer fire once per burst of changes.
    stopTimer();

    if (onDeviceListChanged)
        onDeviceListChanged();
}
