// Arbitrary bytes as a state chunk, read only: no crash, no hang, no unbounded allocation, and
// whatever a chunk is read into stays within what the plug-in can apply. Nothing is applied here
// (plugin_chunk_apply_fuzzer does that) and the in-place reading is compared with JUCE's tree by
// plugin_chunk_view_fuzzer, so this target runs thousands of inputs a second.

#include "plugin/StateChunk.h"

#include <cmath>

namespace
{
void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto plan = OlvexStateChunk::parse (data, size);

    if (! plan.has_value())
        return 0;

    for (auto& slots : plan->slots)
        for (auto& v : slots)
            if (v.has_value())
                check (std::isfinite (*v) && *v >= 0.0f && *v <= 1.0f);

    if (plan->selection.has_value())
        check (std::isfinite (*plan->selection) && *plan->selection >= 0.0f && *plan->selection <= 1.0f);

    for (auto& [index, value] : plan->settings)
    {
        check (index >= 0 && index < ParamData::numNonAutomatableParams);

        // No value: the setting's current value is set again.
        if (value.isVoid())
            continue;

        // A setting in the plan is one that may be applied as it stands.
        const auto again = OlvexStateChunk::sanitiseSetting (index, value);
        check (again.has_value() && *again == value);
    }

    return 0;
}
