#pragma once

// The unit manager as its tests reach it: its rows copied out, and a claim made as an
// instance's connect timer makes it.

#include <gtest/gtest.h>
#include "hardware/HidManager.h"

#include <vector>

namespace managertest
{
using Status = OlvexHidManager::ConnectionStatus;

inline std::vector<Status> rowsOf (OlvexHidManager& manager)
{
    std::vector<Status> copy;
    const auto list = manager.getConnectionList();

    for (auto* row : *list)
        copy.push_back (*row);

    return copy;
}

/** Claims the listed unit for bridge: its device opens on the HID thread. */
inline void claimRow (OlvexHidManager& manager, int row, HidDevice::Listener* bridge)
{
    const juce::ScopedLock sl (manager.deviceLock);
    auto* entry = manager.connections[row];
    auto* device = manager.findDevice (entry->hidDevice);
    ASSERT_NE (device, nullptr);
    device->addListener (bridge);
    device->setState (HidDevice::openRequested);
    manager.requestPass();
    entry->user = bridge;
    manager.triggerAsyncUpdate();
}
}
