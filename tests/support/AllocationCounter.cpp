/*
 * Replaces the global operator new so that, when KR_COUNTS_ALLOCATIONS is set, each allocation
 * bumps a per-thread counter that allocationsOnThisThread reads; without it, only the counter and
 * its reader remain, always reading zero. Array new goes through scalar new, and every delete form
 * frees with free.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local long allocations = 0;
}

long krtest::allocationsOnThisThread() noexcept { return allocations; }

#if KR_COUNTS_ALLOCATIONS
// new and delete below pair malloc with free.
# if defined(__GNUC__) && ! defined(__clang__)
#  pragma GCC diagnostic ignored "-Wmismatched-new-delete"
# endif

void* operator new (std::size_t size)
{
    ++allocations;

    // A zero-byte request asks malloc for one byte, so a non-null pointer comes back; a failed
    // malloc still counts before it throws.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#endif
