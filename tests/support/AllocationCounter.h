#pragma once

// Counts every allocation through operator new, per thread, in a program that compiles
// AllocationCounter.cpp (one such file a program: it replaces the global operator new).
// Sanitizer builds bring an allocator of their own; there nothing is counted.

#if defined(__has_feature)
# if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#  define KR_SANITIZER_ALLOCATOR 1
# endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(KR_SANITIZER_ALLOCATOR)
# define KR_COUNTS_ALLOCATIONS 0
#else
# define KR_COUNTS_ALLOCATIONS 1
#endif

namespace krtest
{
/** Allocations made on the calling thread so far; other threads' do not count here. */
long allocationsOnThisThread() noexcept;
}
