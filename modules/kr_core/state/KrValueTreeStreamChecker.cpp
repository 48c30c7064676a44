/*
 * Checks a binary value-tree stream without recursion. checkTree walks the stream with an explicit
 * stack of frames, and each frame counts the properties, children or array items still to read at
 * one level. openTree and openVar consume a node header or a var and push a frame for what
 * follows. When a frame's count reaches zero it is popped, and a finished properties frame reads
 * the child count and pushes a children frame. Every read goes through count, string and skip,
 * which advance the shared pos and fail when the bytes run out. After recordNodes, each node down
 * to its depth is also appended to the caller's vector.
 */
#include "KrValueTreeStreamChecker.h"

namespace kr
{
// Negative levels reserve nothing. Reserving only sizes the frame stack up front; deeper input
// still grows it and sets no limit.
void ValueTreeStreamChecker::reserveLevels (int levels)
{
    // Each level takes two frames at most: a node's properties or children, and a value.
    stack.reserve ((size_t) std::max (levels, 0) * 2);
}

void ValueTreeStreamChecker::recordNodes (std::vector<NodeRecord>& destination, int maxDepth)
{
    // Only a pointer is kept, so destination must outlive every later checkTree call. Records are
    // appended and never cleared here.
    records = &destination;
    recordDepth = maxDepth;
}

bool ValueTreeStreamChecker::checkTree (size_t start, size_t& end, int& deepest)
{
    // pos, deepestSeen and the stack are reset, so one checker can check several trees in turn;
    // the records vector is not reset.
    pos = start;
    deepestSeen = 0;
    stack.clear();

    // The root is read at depth 0, and its properties frame seeds the loop below.
    if (! openTree (0))
        return false;

    while (! stack.empty())
    {
        auto& top = stack.back();

        // A frame with nothing left to read is done. It is copied before pop_back, because the
        // reference dies with the element.
        if (top.remaining == 0)
        {
            const auto finished = top;
            stack.pop_back();

            // In the stream the child count comes after the last property, including any arrays
            // nested in it, so the children frame can only be pushed once the properties frame
            // empties.
            if (finished.kind == Frame::properties)
            {
                int numChildren = 0;

                // Every child takes at least three bytes, so a larger count cannot be real.
                if (! count (numChildren) || (size_t) numChildren > remaining() / 3)
                    return false;

                // Nodes at exactly recordDepth are recorded but store zero children, because their
                // children are never recorded. For example, with recordDepth 2, a node at depth 2
                // with 5 children stores 0.
                if (finished.node >= 0)
                    (*records)[(size_t) finished.node].numChildren = finished.depth < recordDepth ? numChildren : 0;

                stack.push_back ({ Frame::children, numChildren, 0, finished.depth, finished.node });
            }
            else if (finished.kind == Frame::children && finished.node >= 0)
            {
                // Every node of the subtree was recorded after this one, so the records added
                // since give its size, itself included. For example, a node at index 4 with two
                // childless children leaves the size at 7, giving subtreeSize 3.
                auto& record = (*records)[(size_t) finished.node];
                record.subtreeSize = (int) records->size() - finished.node;
            }
            else if (finished.kind == Frame::items && pos != finished.end)
            {
                // An array's items must end exactly at the byte its length declared; either a
                // shorter or a longer run of items is refused.
                return false;
            }

            continue;
        }

        // The count drops before the item is read, so any frame pushed on top by openTree or
        // openVar finishes first and this one resumes after it.
        --top.remaining;
        const auto kind = top.kind;
        const auto depth = top.depth;   // top may move once something is pushed

        if (kind == Frame::properties)
        {
            bool emptyName = false;

            // A property is a non-empty name followed by a var one level below its node.
            if (! string (emptyName) || emptyName || ! openVar (depth + 1))
                return false;
        }
        else if (kind == Frame::items)
        {
            if (! openVar (depth + 1))
                return false;
        }
        else if (! openTree (depth + 1))
        {
            // A children frame: each child is a whole tree one level down.
            return false;
        }
    }

    // Reached only after the root's children frame pops, so pos is just past the whole tree.
    end = pos;
    deepest = deepestSeen;
    return true;
}

bool ValueTreeStreamChecker::varFits (size_t p, int levels) const
{
    // pos is mutable, so this const check reuses the same cursor. It relies on the var at p having
    // passed checkTree, because varFitsHere skips payloads without comparing them to size.
    pos = p;
    return varFitsHere (levels);
}

bool ValueTreeStreamChecker::skip (size_t n) const
{
    // Comparing n with remaining() instead of adding it to pos cannot overflow for any n.
    if (n > remaining())
        return false;

    pos += n;
    return true;
}

/** A non-negative compressed int, as OutputStream::writeCompressedInt writes it. */
bool ValueTreeStreamChecker::count (int& result) const
{
    if (remaining() < 1)
        return false;

    // The first byte gives how many little-endian bytes follow; zero encodes the value 0 with no
    // bytes after it.
    const auto sizeByte = data[pos++];

    if (sizeByte == 0)
    {
        result = 0;
        return true;
    }

    const auto numBytes = (size_t) (sizeByte & 0x7f);

    // A set top bit is refused, and more than four bytes cannot fit an int. For example, the bytes
    // 02 10 27 give 0x2710, which is 10000.
    if ((sizeByte & 0x80) != 0 || numBytes > 4 || numBytes > remaining())
        return false;

    juce::uint32 value = 0;

    for (size_t i = 0; i < numBytes; ++i)
        value |= (juce::uint32) data[pos + i] << (8 * i);

    pos += numBytes;

    // Four bytes can reach 0xFFFFFFFF, and anything above INT_MAX would turn negative when cast.
    if (value > (juce::uint32) std::numeric_limits<int>::max())
        return false;

    result = (int) value;
    return true;
}

/** A NUL-terminated string; empty ones are refused where the reader would stop. */
bool ValueTreeStreamChecker::string (bool& isEmpty) const
{
    const auto* start = data + pos;
    // The search is bounded by remaining(), so a text with no NUL before the end of the data
    // fails.
    const auto* stop = static_cast<const juce::uint8*> (std::memchr (start, 0, remaining()));

    if (stop == nullptr)
        return false;

    isEmpty = (stop == start);
    // pos moves past the terminating NUL as well.
    pos += (size_t) (stop - start) + 1;
    return true;
}

bool ValueTreeStreamChecker::openTree (int depth)
{
    // The node's own depth counts toward deepestSeen even when it has no properties or children.
    deepestSeen = std::max (deepestSeen, depth);
    const auto typeStart = pos;
    bool emptyType = false;

    if (! string (emptyType) || emptyType)
        return false;

    // This is the text's length without its NUL; typeStart is where the text begins.
    const auto typeLength = pos - typeStart - 1;
    int numProperties = 0;

    // Every property takes at least two bytes, so a larger count cannot be real.
    if (! count (numProperties) || (size_t) numProperties > remaining() / 2)
        return false;

    int node = -1;

    // Nodes are recorded only after recordNodes. numChildren and subtreeSize start at 0 and 1 and
    // are filled in when this node's frames finish.
    if (records != nullptr && depth <= recordDepth)
    {
        node = (int) records->size();
        // properties is pos just after the property count, where the first property name begins.
        records->push_back ({ typeStart, typeLength, pos, numProperties, 0, 1, depth });
    }

    stack.push_back ({ Frame::properties, numProperties, 0, depth, node });
    return true;
}

bool ValueTreeStreamChecker::openVar (int depth)
{
    deepestSeen = std::max (deepestSeen, depth);
    int numBytes = 0;

    // Every var starts with a byte count covering its kind marker and payload; a count of zero is
    // a void var with no marker.
    if (! count (numBytes))
        return false;

    if (numBytes == 0)
        return true;

    // The count includes the marker byte, so the payload below is numBytes - 1, which is at least
    // 0.
    if ((size_t) numBytes > remaining())
        return false;

    const auto marker = data[pos++];
    const auto payload = (size_t) numBytes - 1;

    switch (marker)
    {
        // Fixed-size kinds must declare exactly their size; for example, an int var counts 5
        // bytes, the marker plus 4.
        case 1: return payload == 4 && skip (4);   // int
        case 2:
        case 3: return payload == 0;                                               // bool
        case 4: return payload == 8 && skip (8);                                   // double
        case 6: return payload == 8 && skip (8);                                   // int64
        case 5: return isWellFormedUtf8 (data + pos, payload) && skip (payload);   // string
        case 8: return skip (payload);                                             // binary
        case 7:                                                                    // array
        {
            // end is where the array's bytes stop. The items themselves are read by the main loop,
            // and the items frame compares pos with end when they are done.
            const auto end = pos + payload;
            int numItems = 0;

            // Each item takes at least one byte, so more items than bytes remaining is refused.
            if (! count (numItems) || (size_t) numItems > remaining())
                return false;

            stack.push_back ({ Frame::items, numItems, end, depth, -1 });
            return true;
        }
        // The payload is skipped whole, and skip refuses it if it runs past the data.
        default: return skip (payload);   // undefined and unknown kinds
    }
}

// Recursion happens only through array items, one level per nested array. A non-array var fits at
// any levels, even 0. With levels 1, an array of scalars fits but an array of arrays does not.
bool ValueTreeStreamChecker::varFitsHere (int levels) const
{
    int numBytes = 0;

    // A count that cannot be read, or a void var, counts as fitting, because the stream was
    // checked before.
    if (! count (numBytes) || numBytes == 0)
        return true;

    const auto marker = data[pos++];

    if (marker != 7)
    {
        pos += (size_t) numBytes - 1;
        return true;
    }

    int numItems = 0;

    if (levels <= 0 || ! count (numItems))
        return false;

    for (int i = 0; i < numItems; ++i)
        if (! varFitsHere (levels - 1))
            return false;

    return true;
}
}   // namespace kr
