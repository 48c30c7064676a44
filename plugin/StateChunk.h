#pragma once

#include "ParamsManager.h"

#include <iterator>
#include <optional>

/** The state chunk: the bytes the host stores with its project, and the content of a preset
    file. Written as a value tree with root "OLVEX_1_2_0"; chunks with root "OLVEX_1_1_0" and
    the XML of "KorrinLimiterV_1_0_2" are still read.

    Reading happens in two steps: parse checks and clamps everything the bytes hold, then apply
    changes the registry in one go. Bytes that are not a chunk change nothing at all. */
namespace OlvexStateChunk
{
/** Generous bound on a chunk's size: a real one is about 25 KB. */
constexpr size_t maxChunkBytes = 1 << 20;

/** The non-automatable values a chunk holds, in the order written. */
constexpr int savedSettings[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 29, 30 };
constexpr size_t numSavedSettings = std::size (savedSettings);

/** What a chunk is written from: a copy, taken under the registry's data lock. */
struct Saved
{
    std::array<OlvexPreset::Values, (size_t) OlvexPreset::numSnapshots> snapshots {};
    std::array<juce::var, numSavedSettings> settings;
};

juce::MemoryBlock write (const Saved& saved);

/** The same, into a block whose content it replaces. */
void write (const Saved& saved, juce::MemoryBlock& destination);

/** A chunk read, checked and clamped, ready to apply. */
struct Plan
{
    enum class Format
    {
        current,
        v110,
        xml
    };
    Format format = Format::current;

    /** Values to store, by snapshot and parameter; unset slots keep what they hold. */
    std::array<std::array<std::optional<float>, (size_t) ParamData::numAutomatableParams>, 32> slots;

    /** "SNAPSHOTS" value naming the snapshot to select (older formats); the current format
        takes it from snapshot 0's slot 18 as stored after the load. Without one, the
        current snapshot stays live. */
    std::optional<float> selection;

    /** Values of the older value-tree format that belong to no numbered snapshot: they go
        into the snapshot that is live after the load (selected, or else the current one)
        and are sent with it. Slot 18 is never set here. */
    std::array<std::optional<float>, (size_t) ParamData::numAutomatableParams> live;

    /** Non-automatable values to set, in the order the chunk gives them. */
    std::vector<std::pair<int, juce::var>> settings;
};

/** The parse step on its own: bytes in, a checked and clamped plan out, or nothing when
    the bytes hold no chunk of a known format. Touches no instance and no registry. */
std::optional<Plan> parse (const void* data, size_t size);

/** A setting as it may be applied from a chunk: clamped to what its control offers, or
    nothing for values that are the plug-in's own live state or not numbers at all. */
std::optional<juce::var> sanitiseSetting (int index, const juce::var& value);
}
