#pragma once

/** Readers of value-tree streams that come from outside (a host's project file, a preset on
    disk).

    JUCE's ValueTree::readFromStream trusts the counts it reads: a hostile count reserves memory
    or loops without bound, and deep nesting recurses without limit. These functions check the
    whole stream against the bytes actually present first (ValueTreeStreamChecker), without
    recursion, and only then build the tree, down to a bounded depth. */
namespace kr
{
/** True when the bytes are exactly one value-tree stream as ValueTree::writeToStream writes
    it (nothing after it), with every count and length inside the data and nesting no
    deeper than maxDepth. */
bool isWellFormedValueTreeStream (const void* data, size_t size, int maxDepth = 16);

/** The tree that the bytes begin with, or an invalid tree when they don't begin with a
    complete, well-formed stream (at any depth). Bytes after the tree are ignored, as JUCE's
    reader ignores them (hosts pad chunks). Children nested deeper than maxDepth below the
    root, and properties whose arrays nest deeper than that, are left out. */
juce::ValueTree readValueTreeSafely (const void* data, size_t size, int maxDepth = 16);
}   // namespace kr
