#pragma once

#include <atomic>
#include <memory>

/** One meter history: a ring of the last readings, always full (unwritten entries hold the
    value given at construction).

    Each append and each copy runs under the ring's own spin flag, held for a few instructions
    only, so a reader always sees whole entries and a consistent write position. Nothing is
    allocated after construction.
*/
class HistoryRing
{
public:
    static constexpr int defaultCapacity = 500;

    /** What the level histories hold before their first frames: silence, -144 dBFS, stored
        negated like every level. */
    static constexpr float silentLevel = 144.0f;

    explicit HistoryRing (float unwrittenValue = 0.0f);
    ~HistoryRing();

    /** Overwrites the oldest entry with value. */
    void append (float value) noexcept;

    /** Copies the newest min (count, capacity) entries, oldest first, to destination[0] on.
        Entries of destination beyond those are left alone; a count of 0 or less, or a null
        destination, copies nothing. */
    void copyNewest (float* destination, int count) const noexcept;

    int getWriteIndex() const noexcept { return writeIndex.load(); }

private:
    void take() const noexcept;
    void release() const noexcept;

    std::unique_ptr<float[]> data;
    std::atomic<int> writeIndex { 0 };
    mutable std::atomic<int> lockFlag { 0 };
    std::atomic<int> capacity { defaultCapacity };

    HistoryRing (const HistoryRing&) = delete;
    HistoryRing& operator= (const HistoryRing&) = delete;
};
