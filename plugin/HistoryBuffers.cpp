/*
 * Keeps a ring of 500 floats. append writes at the write position and wraps it to 0, and
 * copyNewest reads the newest entries in order, working back from that position. Both take the
 * same spin flag first and release it last.
 */
#include "HistoryBuffers.h"

#include <algorithm>
#include <cstring>

HistoryRing::HistoryRing (float unwrittenValue) : data (new float[(size_t) defaultCapacity])
{
    std::fill (data.get(), data.get() + defaultCapacity, unwrittenValue);
}

HistoryRing::~HistoryRing()
{
    lockFlag.store (0);
}

void HistoryRing::take() const noexcept
{
    int expected = 0;

    // On failure compare_exchange_weak writes the value it saw into expected, so expected is reset
    // to 0 before each retry; the loop ends only when the flag goes from 0 to 1.
    while (! lockFlag.compare_exchange_weak (expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
        expected = 0;
}

void HistoryRing::release() const noexcept
{
    lockFlag.store (0, std::memory_order_release);
}

void HistoryRing::append (float value) noexcept
{
    take();

    data[(size_t) writeIndex.load()] = value;

    if (writeIndex.fetch_add (1) + 1 >= capacity.load())
        writeIndex.store (0);

    release();
}

void HistoryRing::copyNewest (float* destination, int count) const noexcept
{
    // A count of 0 or less would make the start position and the block lengths below fall
    // outside the ring.
    if (destination == nullptr || count <= 0)
        return;

    take();

    const int cap = capacity.load();
    const int n = std::min (count, cap);
    int start = writeIndex.load();

    if (cap > n)
    {
        // Example with capacity 500, write position 1 and count 3: start is 1 + 497 = 498, so
        // data[498] and data[499] are copied, then data[0].
        start += cap - n;

        if (start >= cap)
            start -= cap;
    }

    const int first = cap - start;
    const int k = std::min (n, first);
    std::memcpy (destination, data.get() + start, (size_t) k * sizeof (float));

    if (first < n)
        std::memcpy (destination + k, data.get(), (size_t) (n - k) * sizeof (float));

    release();
}
