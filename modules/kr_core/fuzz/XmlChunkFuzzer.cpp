// Arbitrary text in JUCE's XML-in-binary wrapper, read by the XML chunk reader: no crash, no
// hang, nothing nested deeper than the limit, no more elements or attributes than its bounds. Every text it takes is one JUCE's own parser
// takes too, with the same elements and attributes, so no chunk that the plug-in refused
// before is taken now and none is read differently.

#include <kr_core/kr_core.h>

#include <vector>

namespace
{
void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}

constexpr int maxDepth = 8;

// Expat turns a tab or a line end in an attribute value into a space, as XML asks; JUCE's
// parser kept them. Values are compared without any of them.
juce::String withoutWhiteSpace (const juce::String& s)
{
    return s.removeCharacters (" \t\r\n");
}

// The elements and attributes of read, against those of parsed (whose text elements the reader
// does not keep); the depth of read and its counts within the bounds.
void checkSame (const juce::XmlElement& read, const juce::XmlElement& parsed)
{
    using Limits = kr::XmlChunkLimits;
    std::vector<std::pair<const juce::XmlElement*, const juce::XmlElement*>> pending { { &read, &parsed } };
    std::vector<int> depths { 1 };
    int elements = 0, attributes = 0;

    while (! pending.empty())
    {
        const auto [ours, theirs] = pending.back();
        const auto depth = depths.back();
        pending.pop_back();
        depths.pop_back();

        check (depth <= maxDepth);
        check (ours->getTagName() == theirs->getTagName());
        check (ours->getNumAttributes() == theirs->getNumAttributes());
        check (ours->getNumAttributes() <= Limits::attributesOnOneElement);
        check (++elements <= Limits::elements);
        check ((attributes += ours->getNumAttributes()) <= Limits::attributes);

        for (int i = 0; i < ours->getNumAttributes(); ++i)
        {
            check (ours->getAttributeName (i) == theirs->getAttributeName (i));
            check (withoutWhiteSpace (ours->getAttributeValue (i)) == withoutWhiteSpace (theirs->getAttributeValue (i)));
        }

        std::vector<const juce::XmlElement*> theirChildren;

        for (const auto* child : theirs->getChildIterator())
            if (! child->isTextElement())
                theirChildren.push_back (child);

        check ((size_t) ours->getNumChildElements() == theirChildren.size());
        size_t i = 0;

        for (const auto* child : ours->getChildIterator())
        {
            check (! child->isTextElement());
            pending.emplace_back (child, theirChildren[i++]);
            depths.push_back (depth + 1);
        }
    }
}
}   // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryBlock block;
    const juce::uint32 header[2] = { 0x21324356, (juce::uint32) size };
    block.append (header, sizeof (header));
    block.append (data, size);

    const auto xml = kr::readXmlFromBinarySafely (block.getData(), block.getSize(), maxDepth);

    if (xml == nullptr)
        return 0;

    // Safe for JUCE's parser, being taken: bounded nesting, valid UTF-8, no processing
    // instruction inside, no entity of its own.
    const auto parsed = juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));
    check (parsed != nullptr);
    checkSame (*xml, *parsed);
    return 0;
}
