/*
 * Gives each unit a process-wide identity from a counter starting at 1, and keeps its listener
 * list free of nulls and duplicates.
 */
namespace
{
std::atomic<juce::uint64> nextDeviceIdentity { 1 };
}

HidDevice::HidDevice (HidPlatform::DeviceRef device)
    : devStruct (device), identity (nextDeviceIdentity.fetch_add (1))
{
}

void HidDevice::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void HidDevice::removeListener (Listener* listener)
{
    listeners.removeAllInstancesOf (listener);
}
