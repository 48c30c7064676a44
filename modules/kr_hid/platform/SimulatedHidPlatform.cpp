// Compiled on its own, never as part of the module: only the tests, the fuzz targets and the
// simulated-units build of the plug-in contain the simulated units, the product does not.
#include <kr_hid/kr_hid.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The main frame starts with frame type 0x00, then the low 16 bits of unitNumber, high byte first:
// unitNumber 0x0102 gives bytes 0x00, 0x01, 0x02. The rest of the frame stays zero.
SimulatedHidPlatform::Unit::Unit (int unitNumber)
{
    mainFrame[0] = 0x00;
    mainFrame[1] = (std::uint8_t) ((unitNumber >> 8) & 0xFF);
    mainFrame[2] = (std::uint8_t) (unitNumber & 0xFF);
    // The meter frame keeps frame type 1 in the low nibble of byte 0, and its frame number in the
    // high nibble starts at 0.
    meterFrame[0] = 0x01;
}

SimulatedHidPlatform::Unit::~Unit()
{
    // Closing the unit's end of the socket pair means an open transport end sees the peer gone.
    // Nothing is sent after this.
    closeLink();
}

void SimulatedHidPlatform::Unit::setReportSizes (std::optional<std::int32_t> input, std::optional<std::int32_t> output)
{
    const std::lock_guard<std::mutex> sl (lock);
    inputSize = input;
    outputSize = output;
}

void SimulatedHidPlatform::Unit::setEchoMode (EchoMode mode)
{
    const std::lock_guard<std::mutex> sl (lock);
    echoMode = mode;
}

void SimulatedHidPlatform::Unit::setWriteStallMs (int ms)
{
    const std::lock_guard<std::mutex> sl (lock);
    writeStallMs = ms;
}

int SimulatedHidPlatform::Unit::getNumWritesBegun() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return writesBegun;
}

SimulatedHidPlatform::Unit::Frame SimulatedHidPlatform::Unit::getMainFrame() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return mainFrame;
}

void SimulatedHidPlatform::Unit::setMainFrame (const Frame& frame)
{
    const std::lock_guard<std::mutex> sl (lock);
    mainFrame = frame;
}

SimulatedHidPlatform::Unit::Frame SimulatedHidPlatform::Unit::getMeterFrame() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return meterFrame;
}

void SimulatedHidPlatform::Unit::setMeterFrame (const Frame& frame)
{
    const std::lock_guard<std::mutex> sl (lock);
    meterFrame = frame;
}

bool SimulatedHidPlatform::Unit::sendLocked (const void* data, int length)
{
    // A unit nobody has open has linkFd -1, so sending fails quietly and the report is lost. The
    // caller must already hold lock.
    if (linkFd < 0 || data == nullptr || length < 0)
        return false;

    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. MSG_DONTWAIT makes a full socket fail
    // at once instead of blocking while lock is held. A short or failed send counts as false.
    return ::send (linkFd, data, (size_t) length, MSG_NOSIGNAL | MSG_DONTWAIT) == length;
}

bool SimulatedHidPlatform::Unit::sendMainFrame()
{
    const std::lock_guard<std::mutex> sl (lock);
    const auto sent = sendLocked (mainFrame.data(), (int) mainFrame.size());

    // A late echo shows from the frame after the one just sent.
    if (sent && ! lateReport.empty())
    {
        // The late report is applied only after a send succeeds, so the frame just sent still
        // shows the old values. If the send fails, the late report waits for the next main frame.
        applyReport (lateReport);
        lateReport.clear();
    }

    return sent;
}

bool SimulatedHidPlatform::Unit::sendMeterFrame()
{
    const std::lock_guard<std::mutex> sl (lock);
    // Adds 1 to the high nibble with wrap, and forces the low nibble to 1. For example, 0x01
    // becomes 0x11, 0xF1 wraps to 0x01, and 0x05 becomes 0x11.
    meterFrame[0] = (std::uint8_t) (((meterFrame[0] + 0x10) & 0xF0) | 0x01);
    return sendLocked (meterFrame.data(), (int) meterFrame.size());
}

bool SimulatedHidPlatform::Unit::sendReport (const void* data, int length)
{
    const std::lock_guard<std::mutex> sl (lock);
    return sendLocked (data, length);
}

void SimulatedHidPlatform::Unit::setMainFramePeriodMs (int periodMs)
{
    const std::lock_guard<std::mutex> sl (lock);
    // A negative period is clamped to 0, which stops the frames. Setting the due time to now makes
    // the first frame go out at the next afterSlice.
    mainPeriodMs = juce::jmax (0, periodMs);
    nextMainDue = juce::Time::getMillisecondCounter();
}

void SimulatedHidPlatform::Unit::setMeterFramePeriodMs (int periodMs)
{
    const std::lock_guard<std::mutex> sl (lock);
    meterPeriodMs = juce::jmax (0, periodMs);
    nextMeterDue = juce::Time::getMillisecondCounter();
}

bool SimulatedHidPlatform::Unit::isOpen() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return linkFd >= 0;
}

int SimulatedHidPlatform::Unit::getOpenCount() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return openCount;
}

std::vector<std::vector<std::uint8_t>> SimulatedHidPlatform::Unit::getOutputReports() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return outputReports;
}

int SimulatedHidPlatform::Unit::getNumOutputReports() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return (int) outputReports.size();
}

void SimulatedHidPlatform::Unit::clearOutputReports()
{
    const std::lock_guard<std::mutex> sl (lock);
    outputReports.clear();
}

void SimulatedHidPlatform::Unit::applyReport (const std::vector<std::uint8_t>& report)
{
    // report[0] is the report ID and report[1] the output report's byte 0; the unit keeps its own
    // frame type and takes the rest.
    for (size_t i = 2; i < report.size() && i - 1 < mainFrame.size(); ++i)
        mainFrame[i - 1] = report[i];
}

void SimulatedHidPlatform::Unit::takeOutputReport (const std::uint8_t* data, int length)
{
    const std::lock_guard<std::mutex> sl (lock);
    // Every report is recorded, whatever the echo mode.
    outputReports.emplace_back (data, data + length);

    switch (echoMode)
    {
        case EchoMode::apply: applyReport (outputReports.back()); break;
        // Only one late report is held: a second one before the next main frame replaces the
        // first.
        case EchoMode::applyLate: lateReport = outputReports.back(); break;
        case EchoMode::ignore: break;
    }
}

void SimulatedHidPlatform::Unit::closeLink()
{
    const std::lock_guard<std::mutex> sl (lock);

    // Closing twice is harmless, because the fd is reset to -1 after the first close.
    if (linkFd >= 0)
    {
        ::close (linkFd);
        linkFd = -1;
    }
}

//==============================================================================
SimulatedHidPlatform::SimulatedHidPlatform() = default;

SimulatedHidPlatform::~SimulatedHidPlatform()
{
    // The units are shared and may outlive the platform, so only their links are closed here.
    for (auto& a : attached)
        a.unit->closeLink();
}

void SimulatedHidPlatform::attach (std::shared_ptr<Unit> unit)
{
    {
        const std::lock_guard<std::mutex> sl (requestLock);
        // Only the request queue is touched off the HID thread. takeRequests applies the queue on
        // the HID thread.
        requests.emplace_back (true, std::move (unit));
    }

    wake();
}

void SimulatedHidPlatform::detach (const std::shared_ptr<Unit>& unit)
{
    {
        const std::lock_guard<std::mutex> sl (requestLock);
        requests.emplace_back (false, unit);
    }

    wake();
}

void SimulatedHidPlatform::takeRequests()
{
    std::vector<std::pair<bool, std::shared_ptr<Unit>>> taken;

    {
        const std::lock_guard<std::mutex> sl (requestLock);
        // The queue is swapped out so requestLock is held only briefly. addDevice and removeDevice
        // then run without it.
        taken.swap (requests);
    }

    for (auto& request : taken)
    {
        const bool attach = request.first;
        const auto unit = request.second;
        // Requests apply in queue order. Attaching a unit twice, or detaching one that is not
        // attached, does nothing.
        auto it = std::find_if (attached.begin(), attached.end(), [&] (const Attached& a) { return a.unit == unit; });

        if (attach && it == attached.end())
        {
            // Keys are sim1, sim2 and so on, and they are never reused. A unit detached and
            // attached again gets a new key.
            attached.push_back ({ "sim" + std::to_string (nextKey++), unit });
            addDevice (attached.back().key);
        }
        else if (! attach && it != attached.end())
        {
            const auto key = it->key;
            attached.erase (it);
            removeDevice (key);
            // After this the unit's own sends fail until it is attached and opened again.
            unit->closeLink();
        }
    }
}

// Linear search that returns null for a key no longer attached, so every caller checks the result.
SimulatedHidPlatform::Unit* SimulatedHidPlatform::findUnit (const std::string& key) const
{
    for (auto& a : attached)
        if (a.key == key)
            return a.unit.get();

    return nullptr;
}

bool SimulatedHidPlatform::startDiscovery()
{
    // Requests queued before discovery starts take effect here, before the first slice.
    takeRequests();
    return true;
}

void SimulatedHidPlatform::stopDiscovery()
{
    // Units stay attached; only their links close.
    for (auto& a : attached)
        a.unit->closeLink();
}

int SimulatedHidPlatform::openDeviceFd (const std::string& key)
{
    auto* unit = findUnit (key);

    if (unit == nullptr)
        return -1;

    int ends[2];

    // SOCK_SEQPACKET keeps report boundaries, so each recv yields exactly one report, as a read
    // from a hidraw device does.
    if (::socketpair (AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
        return -1;

    const std::lock_guard<std::mutex> sl (unit->lock);

    // A second open replaces the first link. Closing the old unit end makes the earlier transport
    // fd see a hang-up.
    if (unit->linkFd >= 0)
        ::close (unit->linkFd);

    // The unit keeps ends[1] and the transport gets ends[0]. openCount lets tests count reopens.
    unit->linkFd = ends[1];
    ++unit->openCount;
    return ends[0];
}

void SimulatedHidPlatform::deviceFdClosed (const std::string& key)
{
    // Reports the unit sends while nobody has it open are lost, as with a real unit.
    if (auto* unit = findUnit (key))
        unit->closeLink();
}

std::optional<std::int32_t> SimulatedHidPlatform::readReportSize (const std::string& key, bool input)
{
    if (auto* unit = findUnit (key))
    {
        const std::lock_guard<std::mutex> sl (unit->lock);
        // This gives an empty optional for an unknown key, or whatever the test set, which may
        // itself be empty.
        return input ? unit->inputSize : unit->outputSize;
    }

    return {};
}

bool SimulatedHidPlatform::setOutputReport (DeviceRef device, std::uint8_t reportId, const std::uint8_t* data, int length)
{
    int stallMs = 0;

    if (auto* unit = findUnit (keyOf (device)))
    {
        const std::lock_guard<std::mutex> sl (unit->lock);
        stallMs = unit->writeStallMs;
        // writesBegun is counted before the stall, so another thread can see a write in progress.
        // The sleep runs outside lock, so the getters are not blocked by it.
        ++unit->writesBegun;
    }

    if (stallMs > 0)
        juce::Thread::sleep (stallMs);

    return PollingHidPlatform::setOutputReport (device, reportId, data, length);
}

void SimulatedHidPlatform::addPollFds (std::vector<pollfd>& fds)
{
    for (auto& a : attached)
    {
        const std::lock_guard<std::mutex> sl (a.unit->lock);

        // Only open units are polled.
        if (a.unit->linkFd >= 0)
            fds.push_back ({ a.unit->linkFd, POLLIN, 0 });
    }
}

void SimulatedHidPlatform::handlePollFd (const pollfd& pfd)
{
    for (auto& a : attached)
    {
        auto& unit = *a.unit;
        // One byte more than maxReportSize leaves room for the report ID byte that leads each
        // written report.
        std::uint8_t report[maxReportSize + 1];

        // A call reads at most maxReadsPerSlice reports; the rest stay queued in the socket for
        // later slices.
        for (int i = 0; i < maxReadsPerSlice; ++i)
        {
            ssize_t got;

            {
                const std::lock_guard<std::mutex> sl (unit.lock);

                // The fd is compared under lock because another thread may close or replace the
                // link meanwhile.
                if (unit.linkFd != pfd.fd)
                    break;

                got = ::recv (unit.linkFd, report, sizeof (report), MSG_DONTWAIT);
            }

            // Zero or an error such as EAGAIN ends the reads for this unit.
            if (got <= 0)
                break;

            // The unit's lock is released before this call because takeOutputReport takes it
            // again, and std::mutex is not recursive.
            unit.takeOutputReport (report, (int) got);
        }
    }
}

int SimulatedHidPlatform::maxSliceWaitMs()
{
    const auto now = juce::Time::getMillisecondCounter();
    std::optional<int> untilDue;

    for (auto& a : attached)
    {
        const std::lock_guard<std::mutex> sl (a.unit->lock);

        if (a.unit->linkFd < 0)
            continue;

        for (const auto& [period, due] : { std::pair (a.unit->mainPeriodMs, a.unit->nextMainDue), std::pair (a.unit->meterPeriodMs, a.unit->nextMeterDue) })
            if (period > 0)
                untilDue = juce::jmin (untilDue.value_or (period), juce::jmax (0, (int) (due - now)));
    }

    // With no open unit sending periodic frames, the wait is idleSliceMs.
    return untilDue.value_or (idleSliceMs);
}

void SimulatedHidPlatform::afterSlice()
{
    takeRequests();

    const auto now = juce::Time::getMillisecondCounter();

    for (auto& a : attached)
    {
        bool mainDue = false, meterDue = false;

        {
            const std::lock_guard<std::mutex> sl (a.unit->lock);

            if (a.unit->linkFd < 0)
                continue;

            // The signed difference survives wrap of the millisecond counter. Due 0xFFFFFFF0 at
            // now 0x00000010 gives 0x20, which is at least 0, so the frame is due.
            if (a.unit->mainPeriodMs > 0 && (int) (now - a.unit->nextMainDue) >= 0)
            {
                // The next due time counts from now, not from the old due time, so a late slice
                // sends one frame rather than a burst.
                a.unit->nextMainDue = now + (juce::uint32) a.unit->mainPeriodMs;
                mainDue = true;
            }

            if (a.unit->meterPeriodMs > 0 && (int) (now - a.unit->nextMeterDue) >= 0)
            {
                a.unit->nextMeterDue = now + (juce::uint32) a.unit->meterPeriodMs;
                meterDue = true;
            }
        }

        // The frames are chosen under lock but sent after it is released, because sendMainFrame
        // and sendMeterFrame lock it themselves.
        if (mainDue)
            a.unit->sendMainFrame();

        if (meterDue)
            a.unit->sendMeterFrame();
    }

    // Counted last, so a rise seen by a test means this slice's requests and sends are done.
    ++slicesDone;
}
