/*
 * Runs the HID transport on file descriptors: each runSlice builds one poll() set from an eventfd
 * used by wake(), the subclass's own descriptors and each open device with a registered buffer.
 * Devices live in entries, keyed by the subclass's name and handed to callers as a DeviceRef that
 * is never reused. open() must set the callbacks before startDiscovery, because discovery calls
 * addDevice, which reports through them. A read failure or hang-up removes the device, and the
 * removal is reported through deviceRemoved.
 */
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

PollingHidPlatform::PollingHidPlatform()
{
    // Lives as long as the platform, so wake() from another thread never meets a closed descriptor.
    wakeFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
}

PollingHidPlatform::~PollingHidPlatform()
{
    // Closes descriptors directly, with no deviceFdClosed or deviceRemoved callbacks.
    for (auto& entry : entries)
        if (entry.fd >= 0)
            ::close (entry.fd);

    if (wakeFd >= 0)
        ::close (wakeFd);
}

bool PollingHidPlatform::isWouldBlock (int error) noexcept
{
    // EINTR counts here too, so an interrupted read ends the device's reads for this slice instead
    // of removing it.
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

bool PollingHidPlatform::open (std::uint16_t vendorId, std::uint16_t productId, Callbacks& callbacksToUse)
{
    if (wakeFd < 0)
        return false;

    matchVendorId = vendorId;
    matchProductId = productId;
    callbacks = &callbacksToUse;
    pollFds.reserve (16);
    pollRefs.reserve (16);

    // Callbacks are set first because discovery calls addDevice, which reports each device at
    // once.
    if (startDiscovery())
        return true;

    callbacks = nullptr;
    return false;
}

void PollingHidPlatform::close()
{
    stopDiscovery();

    // Devices are dropped without deviceRemoved callbacks.
    for (auto& entry : entries)
        closeFd (entry);

    entries.clear();
    callbacks = nullptr;
}

void PollingHidPlatform::wake()
{
    const std::uint64_t one = 1;

    // Each write adds to the eventfd counter, so several wakes before a slice give one readable
    // event.
    if (wakeFd >= 0)
        [[maybe_unused]]
        auto written = ::write (wakeFd, &one, sizeof (one));
}

PollingHidPlatform::Entry* PollingHidPlatform::find (DeviceRef device)
{
    for (auto& entry : entries)
        if (entry.ref == device)
            return &entry;

    return nullptr;
}

void PollingHidPlatform::closeFd (Entry& entry)
{
    entry.registered = false;

    if (entry.fd >= 0)
    {
        ::close (entry.fd);
        entry.fd = -1;
        // Called only when a descriptor was really open, so a second close of the same entry
        // reports nothing.
        deviceFdClosed (entry.key);
    }
}

void PollingHidPlatform::addDevice (const std::string& key)
{
    if (hasDevice (key) || callbacks == nullptr)
        return;

    Entry entry;
    // Refs only grow, so a reattached unit gets a new ref even under the same key.
    entry.ref = nextRef++;
    entry.key = key;
    entries.push_back (entry);
    // Reported after the entry is listed, so the callback can already open the device.
    callbacks->deviceMatched (entry.ref);
}

void PollingHidPlatform::removeDevice (const std::string& key)
{
    for (auto it = entries.begin(); it != entries.end(); ++it)
    {
        if (it->key == key)
        {
            const auto ref = it->ref;
            closeFd (*it);
            // Erased before the callback, so during deviceRemoved the ref is already invalid.
            entries.erase (it);

            if (callbacks != nullptr)
                callbacks->deviceRemoved (ref);

            return;
        }
    }
}

bool PollingHidPlatform::hasDevice (const std::string& key) const
{
    for (auto& entry : entries)
        if (entry.key == key)
            return true;

    return false;
}

std::string PollingHidPlatform::keyOf (DeviceRef device) const
{
    for (auto& entry : entries)
        if (entry.ref == device)
            return entry.key;

    return {};
}

bool PollingHidPlatform::isDeviceValid (DeviceRef device)
{
    return find (device) != nullptr;
}

HidPlatform::OpenResult PollingHidPlatform::openDevice (DeviceRef device)
{
    auto* entry = find (device);

    if (entry == nullptr)
        return OpenResult::gone;

    if (entry->fd >= 0)
        return OpenResult::opened;

    // Cleared so the switch below reads the open's own errno.
    errno = 0;
    entry->fd = openDeviceFd (entry->key);

    if (entry->fd >= 0)
        return OpenResult::opened;

    const auto error = errno;
    // Copied because removeDevice erases the entry that holds it.
    const auto key = entry->key;

    switch (error)
    {
        // Without hot-plug events (no udev daemon, containers) this is how an unplugged device
        // shows: it is forgotten, as on a hang-up.
        case ENOENT:
        case ENODEV:
        case ENXIO:
            removeDevice (key);
            return OpenResult::gone;

        case EACCES:
        case EPERM:
            accessDenied (key);
            return OpenResult::denied;

        default:
            return OpenResult::failed;
    }
}

void PollingHidPlatform::closeDevice (DeviceRef device)
{
    if (auto* entry = find (device))
        closeFd (*entry);
}

std::optional<std::int32_t> PollingHidPlatform::getMaxInputReportSize (DeviceRef device)
{
    if (auto* entry = find (device))
        return readReportSize (entry->key, true);

    return {};
}

std::optional<std::int32_t> PollingHidPlatform::getMaxOutputReportSize (DeviceRef device)
{
    if (auto* entry = find (device))
        return readReportSize (entry->key, false);

    return {};
}

void PollingHidPlatform::registerInputReportCallback (DeviceRef device, std::uint8_t* buffer, int bufferSize,
                                                      bool registered, void* context)
{
    if (auto* entry = find (device))
    {
        // Reads happen only with a real buffer; bufferSize is clamped to 0..64, so a read can
        // never overrun it.
        entry->registered = registered && buffer != nullptr && bufferSize > 0;
        entry->buffer = buffer;
        entry->bufferSize = juce::jlimit (0, maxReportSize, bufferSize);
        entry->context = context;
    }
}

bool PollingHidPlatform::setOutputReport (DeviceRef device, std::uint8_t reportId, const std::uint8_t* data, int length)
{
    auto* entry = find (device);

    if (entry == nullptr || entry->fd < 0 || data == nullptr || length <= 0 || length > maxReportSize)
        return false;

    // The report ID goes first; the unit numbers no reports, so it is always 0 here.
    std::uint8_t report[maxReportSize + 1];
    report[0] = reportId;
    std::memcpy (report + 1, data, (size_t) length);

    const auto written = ::write (entry->fd, report, (size_t) length + 1);
    // A short write counts as a failure.
    return written == length + 1;
}

void PollingHidPlatform::hangUp (DeviceRef device)
{
    if (auto* entry = find (device))
    {
        // Copied before removeDevice erases the entry that the key lives in.
        const auto key = entry->key;
        removeDevice (key);
    }
}

void PollingHidPlatform::readReports (DeviceRef device, short revents)
{
    for (int i = 0; i < maxReadsPerSlice; ++i)
    {
        // Looked up again on each pass because the input callback may close or remove the device.
        auto* entry = find (device);

        if (entry == nullptr || entry->fd < 0 || ! entry->registered)
            return;

        // One read returns one report; the buffer is the one registered for the device.
        const auto got = ::read (entry->fd, entry->buffer, (size_t) entry->bufferSize);

        if (got > 0)
        {
            callbacks->inputReportReceived (entry->context, device, entry->buffer, (int) got);
            continue;
        }

        if (got < 0 && isWouldBlock (errno))
        {
            // Nothing left; a hang-up without data means the device has gone.
            if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && i == 0)
                hangUp (device);

            return;
        }

        // End of file, EIO, ENODEV: the device has gone. Stop polling it, or the loop would spin.
        hangUp (device);
        return;
    }
}

void PollingHidPlatform::runSlice (int maxWaitMs)
{
    if (callbacks == nullptr)
    {
        // Not open: the slice just waits out its time so the caller's loop keeps its pace.
        juce::Thread::sleep (juce::jmax (0, maxWaitMs));
        return;
    }

    pollFds.clear();
    pollRefs.clear();
    // The wake descriptor is always index 0; pollRefs runs parallel to pollFds, with 0 for every
    // entry that is not a device.
    pollFds.push_back ({ wakeFd, POLLIN, 0 });
    pollRefs.push_back (0);

    const auto firstExtra = pollFds.size();
    addPollFds (pollFds);
    pollRefs.resize (pollFds.size(), 0);
    const auto firstDevice = pollFds.size();

    for (auto& entry : entries)
    {
        if (entry.fd >= 0 && entry.registered)
        {
            pollFds.push_back ({ entry.fd, POLLIN, 0 });
            pollRefs.push_back (entry.ref);
        }
    }

    // The wait is clamped to 0..maxSliceWaitMs, so a negative maxWaitMs polls without waiting
    // instead of blocking forever.
    const auto ready = ::poll (pollFds.data(), (nfds_t) pollFds.size(), juce::jlimit (0, maxSliceWaitMs(), maxWaitMs));

    if (ready > 0)
    {
        if ((pollFds[0].revents & POLLIN) != 0)
        {
            std::uint64_t count;
            // Reading the counter resets it, so the next poll waits again.
            [[maybe_unused]] auto got = ::read (wakeFd, &count, sizeof (count));
        }

        for (auto i = firstExtra; i < firstDevice; ++i)
            if (pollFds[i].revents != 0)
                handlePollFd (pollFds[i]);

        for (auto i = firstDevice; i < pollFds.size(); ++i)
            if (pollFds[i].revents != 0)
                readReports (pollRefs[i], pollFds[i].revents);
    }

    // Runs after every slice that had callbacks, whether or not poll reported events.
    afterSlice();
}
