// Arbitrary bytes as a state chunk, read in place as the plug-in reads it: it must read as the
// tree JUCE would build from the same bytes. Kept apart from plugin_chunk_parse_fuzzer because
// building the tree for comparison costs far more than the reading itself.

#include "modules/kr_core/tests/ValueTreeStreamViewCheck.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (krtest::describeViewDifference (data, size).isNotEmpty())
        __builtin_trap();

    return 0;
}
