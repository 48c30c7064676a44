#pragma once

#include "ParamData.h"

#include <array>
#include <atomic>

class OlvexParamsManager;

/** The 32 snapshots of the automatable values, the "COLORS ENABLE" value kept with each, the
    clipboard and the number of the current snapshot. Plain data: the registry applies the
    rules (see OlvexParamsManager), and the state chunk reads and fills these fields.

    Threading: the message thread's, except that a state call on the host's thread reads and
    writes the snapshots and the current number under the registry's data lock; so the message
    thread changes them under that lock too, and reads them under it where a load could be
    writing (see OlvexParamsManager).
*/
class OlvexPreset
{
public:
    static constexpr int numSnapshots = 32;
    static constexpr int numValues = ParamData::numAutomatableParams;

    using Values = std::array<float, (size_t) numValues>;

    explicit OlvexPreset (OlvexParamsManager& ownerToUse) : owner (ownerToUse) {}

    /** Writes a value into one slot of every snapshot. */
    void setInAllSnapshots (int index, float value) noexcept
    {
        if (index >= 0 && index < numValues)
            for (auto& s : snapshots)
                s[(size_t) index] = value;
    }

    Values& getCurrent() noexcept { return snapshots[(size_t) currentSnapshot.load()]; }

    OlvexParamsManager& owner;
    Values clipboard {};
    std::array<Values, (size_t) numSnapshots> snapshots {};
    std::array<juce::var, (size_t) numSnapshots> snapshotColorsEnable;
    bool clipboardValid = false;
    std::atomic<int> currentSnapshot { 0 };

private:
    JUCE_DECLARE_NON_COPYABLE (OlvexPreset)
};
