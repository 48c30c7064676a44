#pragma once

/** Readers for bytes that come from outside (a host's project file, a preset on disk).

    JUCE's ValueTree::readFromStream trusts the counts it reads: a hostile count reserves memory
    or loops without bound, and deep nesting recurses without limit. These functions check the
    whole stream against the bytes actually present first, and only then let JUCE read it. */
namespace kr
{
    /** True when the bytes are exactly one value-tree stream as ValueTree::writeToStream writes
        it (nothing after it), with every count and length inside the data and nesting no
        deeper than maxDepth. */
    bool isWellFormedValueTreeStream (const void* data, size_t size, int maxDepth = 16);

    /** The tree, or an invalid tree when the bytes are not a well-formed stream. */
    juce::ValueTree readValueTreeSafely (const void* data, size_t size, int maxDepth = 16);

    /** The XML of JUCE's XML-in-binary wrapper (magic number, byte count, UTF-8 text), or
        nullptr; text that is not valid UTF-8, or nested deeper than maxDepth elements, is
        refused before it is parsed. */
    std::unique_ptr<juce::XmlElement> readXmlFromBinarySafely (const void* data, size_t size, int maxDepth = 64);
}
