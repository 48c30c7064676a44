/*
 * Answers queries on a checked value-tree stream in place. The constructor runs a
 * ValueTreeStreamChecker with recordNodes, leaving one NodeRecord per node down to maxDepth, in
 * stream order. A Node is an index into that vector: its descendants follow it, and subtreeSize
 * lets the iterator jump from one child to the next. Each property lookup rescans the node's
 * properties from its recorded offset and matches names as juce::Identifier would. A value is
 * decoded only once found, with texts, arrays and binary left to juce::var::readFromStream.
 */
#include "KrValueTreeStreamView.h"

namespace kr
{
namespace
{
    /** A compressed int of a stream the checker has passed. */
    int compressedIntAt (const juce::uint8* data, size_t& pos) noexcept
    {
        // This relies on the checker having passed the stream: the top bit is masked off, and
        // lengths are not compared with the size.
        const auto numBytes = (size_t) (data[pos++] & 0x7f);
        juce::uint32 value = 0;

        for (size_t i = 0; i < numBytes; ++i)
            value |= (juce::uint32) data[pos + i] << (8 * i);

        pos += numBytes;
        return (int) value;
    }

    bool isAscii (const juce::uint8* bytes, size_t length) noexcept
    {
        for (size_t i = 0; i < length; ++i)
            if (bytes[i] >= 0x80)
                return false;

        return true;
    }

    /** The length of a NUL-terminated text of a checked stream, and whether it is plain ASCII. */
    size_t textLength (const juce::uint8* text, bool& ascii) noexcept
    {
        // OR-ing every byte together shows whether any byte is 0x80 or above, in a single pass.
        juce::uint8 any = 0;
        size_t n = 0;

        for (; text[n] != 0; ++n)
            any |= text[n];

        ascii = (any & 0x80) == 0;
        return n;
    }
}

ValueTreeStreamView::ValueTreeStreamView (const void* d, size_t s, int depth)
    : data (static_cast<const juce::uint8*> (d)), size (s), maxDepth (depth)
{
    // Invalid input leaves nodes empty, so getRoot returns an invalid Node.
    if (data == nullptr || size == 0 || maxDepth < 0)
        return;

    // A chunk of this plug-in has some 650 nodes; one allocation covers them.
    nodes.reserve (std::min<size_t> (size / 8 + 1, 1024));

    ValueTreeStreamChecker checker (data, size);
    // This only reserves frame storage; it sets no limit on depth.
    checker.reserveLevels (maxDepth + 2);
    // Nodes below maxDepth are still checked but not recorded, matching what readValueTreeSafely
    // builds.
    checker.recordNodes (nodes, maxDepth);
    size_t end = 0;
    int deepest = 0;

    // On failure, nodes may hold records of the part read so far; clearing them leaves the whole
    // view invalid rather than partial.
    if (! checker.checkTree (0, end, deepest))
        nodes.clear();
}

ValueTreeStreamView::Node ValueTreeStreamView::getRoot() const noexcept
{
    return nodes.empty() ? Node() : Node (this, 0);
}

inline bool ValueTreeStreamView::nameMatches (size_t position, size_t length, bool ascii,
                                              const char* name, size_t nameLength, bool nameAscii) const
{
    // The fast path: identical byte runs always name the same Identifier.
    if (length == nameLength && std::memcmp (data + position, name, length) == 0)
        return true;

    // Texts in plain ASCII are equal only byte for byte; others are compared as JUCE reads them.
    if (ascii && nameAscii)
        return false;

    // Equal as juce::Identifier finds names equal, without adding the text to the string pool.
    // Both texts are copied with their lengths given: JUCE sizes a copy of malformed UTF-8 made
    // without one too small.
    juce::MemoryInputStream in (data + position, length + 1, false);
    // length + 1 includes the NUL, so readString stops at the end of the stored text.
    return in.readString() == juce::String::fromUTF8 (name, (int) nameLength);
}

juce::var ValueTreeStreamView::valueAt (size_t position) const
{
    auto pos = position;
    // position is the var's leading byte count; the marker byte follows it, then the payload.
    const auto numBytes = compressedIntAt (data, pos);

    // A count of zero is a void var.
    if (numBytes == 0)
        return {};

    const auto* payload = data + pos + 1;

    switch (data[pos])
    {
        // Fixed-size kinds are decoded directly from their little-endian payload, whose exact size
        // the checker has verified.
        case 1: return juce::var ((int) juce::ByteOrder::littleEndianInt (payload));
        case 2: return juce::var (true);
        case 3: return juce::var (false);
        case 4:
        {
            const auto bits = juce::ByteOrder::littleEndianInt64 (payload);
            double d;
            // memcpy reinterprets the 64 bits as a double without breaking aliasing rules.
            std::memcpy (&d, &bits, sizeof (d));
            return juce::var (d);
        }
        case 6: return juce::var ((juce::int64) juce::ByteOrder::littleEndianInt64 (payload));
        default: break;
    }

    // Texts, arrays, binary and unknown kinds, read by JUCE itself.
    juce::MemoryInputStream in (data + position, size - position, false);
    return juce::var::readFromStream (in);
}

bool ValueTreeStreamView::Node::hasType (const char* type) const
{
    const auto& record = view->nodes[(size_t) index];
    bool typeAscii = true;
    // With the ASCII flags of both sides, nameMatches can refuse unequal plain-ASCII names without
    // building any juce::String.
    const auto typeLength = textLength (reinterpret_cast<const juce::uint8*> (type), typeAscii);

    return view->nameMatches (record.type, record.typeLength, isAscii (view->data + record.type, record.typeLength),
                              type, typeLength, typeAscii);
}

juce::Identifier ValueTreeStreamView::Node::getType() const
{
    const auto& record = view->nodes[(size_t) index];
    // length + 1 includes the NUL, so the read ends inside the given bytes.
    juce::MemoryInputStream in (view->data + record.type, record.typeLength + 1, false);
    return juce::Identifier (in.readString());
}

int ValueTreeStreamView::Node::getNumChildren() const noexcept
{
    // Nodes at maxDepth report zero, because their children were not recorded and cannot be
    // iterated.
    return view != nullptr ? view->nodes[(size_t) index].numChildren : 0;
}

ValueTreeStreamView::Node::Iterator& ValueTreeStreamView::Node::Iterator::operator++() noexcept
{
    // Adding subtreeSize skips this child and all its recorded descendants, landing on its next
    // sibling. For example, from a child at index 1 with size 3, the next sibling is at index 4.
    index += view->nodes[(size_t) index].subtreeSize;
    // Iterators compare only by remaining, so end() matches any iterator with no children left.
    --remaining;
    return *this;
}

size_t ValueTreeStreamView::Node::find (const char* name) const
{
    auto position = npos;
    find (&name, 1, &position);
    return position;
}

void ValueTreeStreamView::Node::find (const char* const* names, size_t numNames, size_t* positions) const
{
    constexpr size_t maxNames = 8;
    jassert (numNames <= maxNames);
    // Past the limit, extra names are dropped and their positions are left unwritten.
    numNames = std::min (numNames, maxNames);

    // Each position stays npos when the node is invalid or the name is absent.
    std::fill (positions, positions + numNames, npos);

    if (view == nullptr)
        return;

    const auto& record = view->nodes[(size_t) index];
    const auto* data = view->data;
    std::array<size_t, maxNames> wantedLength {};
    std::array<bool, maxNames> wantedAscii {};

    for (size_t n = 0; n < numNames; ++n)
    {
        bool ascii = true;
        wantedLength[n] = textLength (reinterpret_cast<const juce::uint8*> (names[n]), ascii);
        wantedAscii[n] = ascii;
    }

    // Properties begin just after the node's property count, at the offset openTree recorded.
    auto pos = record.properties;

    for (int i = 0; i < record.numProperties; ++i)
    {
        const auto nameStart = pos;
        bool ascii = true;
        const auto nameLength = textLength (data + pos, ascii);
        pos += nameLength + 1;

        const auto valueStart = pos;
        // The leading count covers marker and payload, so adding it moves pos to the next property
        // name; only the marker is looked at, to spot arrays.
        const auto numBytes = (size_t) compressedIntAt (data, pos);
        // numBytes > 0 guards the peek, because a void var has no marker byte.
        const bool isArray = numBytes > 0 && data[pos] == 7;
        pos += numBytes;

        // A later value of the same name replaces an earlier one; an array nested too deep is
        // left out, as the built tree leaves it out.
        for (size_t n = 0; n < numNames; ++n)
            if (view->nameMatches (nameStart, nameLength, ascii, names[n], wantedLength[n], wantedAscii[n])
                && (! isArray || ValueTreeStreamChecker (data, view->size).varFits (valueStart, view->maxDepth - record.depth)))
                positions[n] = valueStart;
    }
}

void ValueTreeStreamView::Node::getProperties (std::initializer_list<const char*> names, std::optional<juce::var>* values) const
{
    std::array<size_t, 8> positions;
    jassert (names.size() <= positions.size());
    // Only the first numNames entries of values are written, so the caller's array must hold that
    // many.
    const auto numNames = std::min (names.size(), positions.size());
    find (names.begin(), numNames, positions.data());

    for (size_t n = 0; n < numNames; ++n)
        values[n] = positions[n] != npos ? std::optional<juce::var> (view->valueAt (positions[n])) : std::nullopt;
}

bool ValueTreeStreamView::Node::hasProperty (const char* name) const
{
    return find (name) != npos;
}

juce::var ValueTreeStreamView::Node::getProperty (const char* name, const juce::var& fallback) const
{
    const auto position = find (name);
    return position != npos ? view->valueAt (position) : fallback;
}

std::optional<juce::var> ValueTreeStreamView::Node::getPropertyIfPresent (const char* name) const
{
    const auto position = find (name);
    return position != npos ? std::optional<juce::var> (view->valueAt (position)) : std::nullopt;
}

void ValueTreeStreamView::Node::forEachProperty (const std::function<void (const juce::Identifier&, const juce::var&)>& visit) const
{
    if (view == nullptr)
        return;

    const auto& record = view->nodes[(size_t) index];
    const auto* data = view->data;
    auto pos = record.properties;

    for (int i = 0; i < record.numProperties; ++i)
    {
        // The name is read through JUCE, so the Identifier is the one the built tree would hold.
        // The stream's position afterwards, NUL included, gives the number of bytes to skip.
        juce::MemoryInputStream in (data + pos, view->size - pos, false);
        const juce::Identifier name (in.readString());
        pos += (size_t) in.getPosition();

        const auto valueStart = pos;
        const auto numBytes = (size_t) compressedIntAt (data, pos);
        const bool isArray = numBytes > 0 && data[pos] == 7;
        pos += numBytes;

        // This uses the same depth rule as find: an array nested too deep for this node's level is
        // not visited.
        if (! isArray || ValueTreeStreamChecker (data, view->size).varFits (valueStart, view->maxDepth - record.depth))
            visit (name, view->valueAt (valueStart));
    }
}
}   // namespace kr
