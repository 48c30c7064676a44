#pragma once

namespace kr
{
/** Walks a value-tree stream the way JUCE's reader does, refusing anything it would misread or
    over-allocate for. Nesting is followed on a stack of its own, so no depth of input can
    exhaust the thread's stack. The readers of value-tree streams check with it first. */
class ValueTreeStreamChecker
{
public:
    /** Where a node's bytes are, as recordNodes notes them. */
    struct NodeRecord
    {
        size_t type = 0, typeLength = 0, properties = 0;
        int numProperties = 0, numChildren = 0, subtreeSize = 1, depth = 0;
    };

    ValueTreeStreamChecker (const void* d, size_t s) : data (static_cast<const juce::uint8*> (d)), size (s) {}

    void reserveLevels (int levels);

    /** Also notes where each node down to maxDepth lies, in the order of the stream. */
    void recordNodes (std::vector<NodeRecord>& destination, int maxDepth);

    /** Checks the tree that starts at start; on success, end is the position after it and
        deepest the deepest level reached (the root is 0, each property value and array item
        one below its holder). */
    bool checkTree (size_t start, size_t& end, int& deepest);

    /** The stream holds a well-formed var at position p (checked before): true when its arrays
        nest no more than levels deep. Recurses at most levels times. */
    bool varFits (size_t p, int levels) const;

private:
    struct Frame
    {
        enum Kind
        {
            properties,
            children,
            items
        };
        Kind kind;
        int remaining;
        size_t end;
        int depth;
        int node = -1;   // its record, when nodes are recorded
    };

    size_t remaining() const noexcept { return size - pos; }
    bool skip (size_t n) const;
    bool count (int& result) const;
    bool string (bool& isEmpty) const;
    bool openTree (int depth);
    bool openVar (int depth);
    bool varFitsHere (int levels) const;

    const juce::uint8* data;
    size_t size;
    mutable size_t pos = 0;
    int deepestSeen = 0;
    std::vector<Frame> stack;
    std::vector<NodeRecord>* records = nullptr;
    int recordDepth = 0;
};
}   // namespace kr
