/*
 * Builds a juce::ValueTree from untrusted bytes in two passes. A ValueTreeStreamChecker first
 * walks the whole stream without recursion, and only if it passes does BoundedTreeReader read it
 * with JUCE's own readers. The reader recurses once per child level up to maxDepth and skips
 * deeper children with another checkTree call. It drops properties whose arrays nest too deep,
 * asking varFits before each property. isWellFormedValueTreeStream is the check alone, with
 * stricter terms: nothing may follow the tree, and no level may exceed maxDepth.
 */
#include "KrValueTreeStreamReading.h"
#include "KrValueTreeStreamChecker.h"

namespace kr
{
namespace
{
    /** Builds the tree from a stream that the checker has passed, keeping children down to
        maxDepth; recursion is bounded by maxDepth. */
    class BoundedTreeReader
    {
    public:
        // The input stream keeps no copy of the data, so the bytes must outlive the reader.
        BoundedTreeReader (const void* data, size_t size, int depth)
            : maxDepth (depth), input (data, size, false), checker (data, size) {}

        juce::ValueTree read (int depth)
        {
            juce::ValueTree tree (input.readString());
            const auto numProperties = input.readCompressedInt();

            for (int i = 0; i < numProperties; ++i)
            {
                const auto name = input.readString();
                const auto varStart = (size_t) input.getPosition();

                // The array nesting allowed shrinks with the node's depth. At depth maxDepth,
                // levels is 0, so scalars are read but any array is dropped.
                if (checker.varFits (varStart, maxDepth - depth))
                {
                    input.setPosition ((juce::int64) varStart);
                    tree.setProperty (name, juce::var::readFromStream (input), nullptr);
                }
                else
                {
                    // Too deep to read: left out, as an unknown property would be.
                    input.setPosition ((juce::int64) varStart);
                    // A var's leading count is its whole byte length, so jumping by it lands on
                    // the next property name or the child count.
                    const auto numBytes = input.readCompressedInt();
                    input.setPosition (input.getPosition() + numBytes);
                }
            }

            const auto numChildren = input.readCompressedInt();

            for (int i = 0; i < numChildren; ++i)
            {
                // Children above maxDepth are built recursively, so read is entered at most
                // maxDepth + 1 times deep.
                if (depth < maxDepth)
                {
                    tree.appendChild (read (depth + 1), nullptr);
                    continue;
                }

                // Below the deepest level read: skipped whole, nothing of it is kept.
                size_t end = 0;
                int deepest = 0;
                // checkTree resets the checker's stack and starts here; only the end position it
                // finds is used.
                const auto ok = checker.checkTree ((size_t) input.getPosition(), end, deepest);
                jassert (ok);
                juce::ignoreUnused (ok);
                input.setPosition ((juce::int64) end);
            }

            return tree;
        }

    private:
        int maxDepth;
        juce::MemoryInputStream input;
        ValueTreeStreamChecker checker;
    };
}   // namespace

bool isWellFormedValueTreeStream (const void* data, size_t size, int maxDepth)
{
    if (data == nullptr || size == 0)
        return false;

    size_t end = 0;
    int deepest = 0;
    // Property values and array items count as levels too. For example, a root whose only property
    // is an array of one int reaches depth 2.
    return ValueTreeStreamChecker (data, size).checkTree (0, end, deepest) && end == size && deepest <= maxDepth;
}

juce::ValueTree readValueTreeSafely (const void* data, size_t size, int maxDepth)
{
    if (data == nullptr || size == 0 || maxDepth < 0)
        return {};

    size_t end = 0;
    int deepest = 0;

    // This check has no depth or trailing-byte condition; depth is handled by the reader.
    if (! ValueTreeStreamChecker (data, size).checkTree (0, end, deepest))
        return {};

    // The reader sees only the first end bytes, so padding after the tree is never read.
    return BoundedTreeReader (data, end, maxDepth).read (0);
}
}   // namespace kr
