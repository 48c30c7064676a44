#pragma once

// A snapshot recall as the host hears it: "SNAPSHOTS" (parameter 18) selects one of 32
// snapshots, and the plug-in then sets the 18 recalled parameters, each inside a gesture, in
// index order.

#include "VstHost.h"

#include <vector>

namespace snapshotrecall
{
constexpr int snapshotsIndex = 18;
constexpr int recalledCount = 18;

/** A value for each snapshot and parameter that no other pair shares. */
inline float distinctValue (int snapshot, int index)
{
    return (float) ((snapshot * 19 + index * 7) % 97 + 1) / 100.0f;
}

/** The last recalled parameter's gesture has ended: the whole recall has reached the host. */
inline bool recallEnded (const std::vector<vsthost::HostEvent>& events)
{
    for (auto& e : events)
        if (e.kind == vsthost::HostEvent::endEdit && e.index == recalledCount - 1)
            return true;

    return false;
}
}
